#pragma once

#include "batch/BatchRunner.h"

#include <QtGlobal>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace quorvel {

// What one machine's batch told the command: a file's end, or the batch's.
struct MachineReport {
    qsizetype machine = 0;
    std::variant<BatchFileEnd, BatchEnd> report;
};

// Hands on the file ends of several machines' batches in the order of the files, and for each
// file in the order of the machines, whichever machine got there first: a file's ends go once
// every machine has reported that file or ended without it.
class ReportOrder {
public:
    using Write = std::function<void(qsizetype machine, const BatchFileEnd& end)>;

    ReportOrder(qsizetype machines, Write write);

    // The reports of each machine in the order it sent them, a batch's end after its files'.
    void take(MachineReport report);

    [[nodiscard]] bool allEnded() const;
    // Once the machine's batch has ended.
    [[nodiscard]] const BatchEnd& end(qsizetype machine) const { return *ends_.at(static_cast<std::size_t>(machine)); }

private:
    void writeWhatIsComplete();

    Write write_;
    std::vector<std::vector<BatchFileEnd>> files_;
    std::vector<std::optional<BatchEnd>> ends_;
    // How many files' ends went out.
    std::size_t written_ = 0;
};

} // namespace quorvel
