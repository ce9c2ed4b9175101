/*
 * Declares a fixed-size widget that holds one colour and paints itself with it, and exposes that
 * colour as a read-only Qt property.
 */
#pragma once

#include <QColor>
#include <QWidget>

namespace quorvel {

// A filled circle in a status colour.
class StatusDot final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color)

public:
    explicit StatusDot(const QColor& color, int diameter, QWidget* parent = nullptr);

    [[nodiscard]] QColor color() const { return color_; }
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

} // namespace quorvel
