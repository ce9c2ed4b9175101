#pragma once

#include "discovery/ConnectionStatus.h"

#include <QLabel>

namespace quorvel {

// A machine's state as a small coloured capsule with its text.
class StatusBadge final : public QLabel {
    Q_OBJECT

public:
    explicit StatusBadge(ConnectionStatus status, QWidget* parent = nullptr);

    void setStatus(ConnectionStatus status);
    [[nodiscard]] ConnectionStatus status() const { return status_; }
    [[nodiscard]] QColor color() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ConnectionStatus status_;
};

} // namespace quorvel
