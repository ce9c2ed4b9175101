#pragma once

#include "discovery/Machine.h"

#include <QWidget>

class QLabel;

namespace quorvel {

class ElidedLabel;
class StatusDot;

// One entry of the machine list: status dot, name over address (with the port when it is not
// the usual one), and "Busy" for a busy machine. A selected row draws in the palette's
// highlighted text colour over the list's highlight.
class MachineRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr quint16 usualPort = 2222;

    explicit MachineRow(const Machine& machine, QWidget* parent = nullptr);

    [[nodiscard]] const Machine& machine() const { return machine_; }
    // "192.168.1.20", or "127.0.0.1:2223" for another port than 2222.
    [[nodiscard]] static QString addressText(const Machine& machine);

    [[nodiscard]] bool isSelected() const { return selected_; }
    void setSelected(bool selected);

private:
    void applyColors();

    Machine machine_;
    bool selected_ = false;
    StatusDot* dot_ = nullptr;
    ElidedLabel* name_ = nullptr;
    QLabel* address_ = nullptr;
    QLabel* busy_ = nullptr;
};

} // namespace quorvel
