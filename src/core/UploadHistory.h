#pragma once

#include "core/AppPersistence.h"
#include "values/FailedUpload.h"
#include "values/JobFile.h"
#include "values/Machine.h"
#include "values/UploadRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace quorvel {

// One line of the history: an upload that arrived, or one that failed and why.
struct HistoryEntry {
    UploadRecord upload;
    std::optional<QString> failure;

    bool operator==(const HistoryEntry&) const = default;
};

// The stored records of the files that arrived, and the duplicate rule over them; beside them the
// uploads that failed, which the rule never reads. Reads the store on every call, so that what
// another window wrote counts too.
class UploadHistory {
public:
    using Clock = std::function<QDateTime()>;

    static constexpr int recordLimit = 50;
    static constexpr int failureLimit = 50;

    UploadHistory(AppPersistence& persistence, Clock clock) : persistence_(persistence), clock_(std::move(clock)) { }

    [[nodiscard]] QDateTime now() const { return clock_(); }
    [[nodiscard]] QList<UploadRecord> records() const;
    // The file (path and size) went to the machine within the last uploadDuplicateWindowSeconds.
    [[nodiscard]] bool isRecentDuplicate(const JobFile& file, const Machine& machine) const;
    // Stores that the file arrived now, the newest first, keeping recordLimit records.
    void record(const JobFile& file, const Machine& machine);
    // Stores that the file did not arrive now, and why, keeping failureLimit failures.
    void recordFailure(const JobFile& file, const Machine& machine, const QString& reason);

    // Arrivals and failures together, the newest first (an arrival before a failure of the same
    // moment).
    [[nodiscard]] static QList<HistoryEntry> entries(const AppPersistence& persistence);

private:
    [[nodiscard]] UploadRecord recordNow(const JobFile& file, const Machine& machine) const;

    AppPersistence& persistence_;
    Clock clock_;
};

} // namespace quorvel
