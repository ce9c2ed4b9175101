#pragma once

#include "ui/TextStyle.h"

#include <QLabel>

class QTextLayout;

namespace quorvel {

// Plain text shown whole: it wraps at word boundaries, and within a word (a long file name, a
// path) wherever the line is full, so that nothing of it is cut or shortened.
class WrappingLabel final : public QLabel {
    Q_OBJECT

public:
    explicit WrappingLabel(QWidget* parent = nullptr);

    // How many lines the text takes at the width.
    [[nodiscard]] int lineCount(int width) const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out at the width of the text area; returns its height.
    int layOut(QTextLayout& layout, int textWidth) const;
    [[nodiscard]] int horizontalExtra() const;
    [[nodiscard]] int verticalExtra() const;
};

[[nodiscard]] WrappingLabel* makeWrappingLabel(
    const QString& text, TextStyle style, const std::optional<QColor>& color = {}, QWidget* parent = nullptr);

} // namespace quorvel
