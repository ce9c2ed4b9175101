#pragma once

#include "ui/TextStyle.h"

#include <QLabel>

namespace quorvel {

// One line of plain text that, when its room is too narrow, is shortened in the middle with "…"
// so that both ends (a file's extension, a path's name) stay readable. The whole text is its
// tool tip. text() is what is on show; fullText() what was given.
class ElidedLabel final : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    [[nodiscard]] const QString& fullText() const { return fullText_; }
    // The tool tip shows toolTip, or the text itself when toolTip is empty.
    void setFullText(const QString& text, const QString& toolTip = {});
    [[nodiscard]] bool isElided() const { return text() != fullText_; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    [[nodiscard]] QSize sizeFor(const QString& text) const;
    void elide();

    QString fullText_;
};

[[nodiscard]] ElidedLabel* makeElidedLabel(
    const QString& text, TextStyle style, const std::optional<QColor>& color = {}, QWidget* parent = nullptr);

} // namespace quorvel
