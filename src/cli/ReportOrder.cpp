/*
 * Sorts file ends that arrive in any mix of machines. Each report is stored under its machine,
 * then every file that no machine still owes is written, lowest file first and machines in order
 * within it.
 */
#include "cli/ReportOrder.h"

#include <algorithm>

namespace quorvel {

ReportOrder::ReportOrder(qsizetype machines, Write write)
    : write_(std::move(write)), files_(static_cast<std::size_t>(machines)), ends_(static_cast<std::size_t>(machines))
{ }

void ReportOrder::take(MachineReport report)
{
    const auto machine = static_cast<std::size_t>(report.machine);
    if (auto* end = std::get_if<BatchEnd>(&report.report)) {
        ends_.at(machine) = std::move(*end);
    } else {
        files_.at(machine).push_back(std::get<BatchFileEnd>(std::move(report.report)));
    }
    writeWhatIsComplete();
}

bool ReportOrder::allEnded() const
{
    return std::ranges::all_of(ends_, [](const std::optional<BatchEnd>& end) { return end.has_value(); });
}

void ReportOrder::writeWhatIsComplete()
{
    for (;;) {
        bool anyReported = false;
        for (std::size_t machine = 0; machine < files_.size(); ++machine) {
            // If machine 0 has reported two files and machine 1 one, the first file goes out and
            // the second waits here.
            if (files_[machine].size() <= written_ && !ends_[machine]) {
                return;
            }
            anyReported = anyReported || files_[machine].size() > written_;
        }
        // All machines have ended and none has a further file; without this the loop would never
        // stop.
        if (!anyReported) {
            return;
        }
        for (std::size_t machine = 0; machine < files_.size(); ++machine) {
            if (files_[machine].size() > written_) {
                write_(static_cast<qsizetype>(machine), files_[machine][written_]);
            }
        }
        ++written_;
    }
}

} // namespace quorvel
