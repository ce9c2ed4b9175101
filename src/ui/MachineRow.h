#pragma once

#include "discovery/Machine.h"

#include <QWidget>

namespace quorvel {

// One entry of the machine list: status dot, name over address, and "Busy" for a busy machine.
class MachineRow final : public QWidget {
    Q_OBJECT

public:
    explicit MachineRow(const Machine& machine, QWidget* parent = nullptr);

    [[nodiscard]] const Machine& machine() const { return machine_; }

private:
    Machine machine_;
};

} // namespace quorvel
