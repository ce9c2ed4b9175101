#pragma once

#include "values/ConnectionStatus.h"

#include <QLabel>

namespace quorvel {

// A machine's state as a small coloured capsule with its text.
class StatusBadge final : public QLabel {
    Q_OBJECT

public:
    explicit StatusBadge(ConnectionStatus status, QWidget* parent = nullptr);

    void setStatus(ConnectionStatus status);
    [[nodiscard]] ConnectionStatus status() const { return status_; }
    // The status hue, which tints the capsule.
    [[nodiscard]] QColor color() const;
    // The capsule as it shows on a card, and the text colour that reads on it.
    [[nodiscard]] QColor background() const;
    [[nodiscard]] QColor textColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ConnectionStatus status_;
};

} // namespace quorvel
