#pragma once

#include "core/AppPersistence.h"
#include "values/JobFile.h"
#include "values/Machine.h"
#include "values/UploadRecord.h"

#include <QDateTime>
#include <QList>

#include <functional>

namespace quorvel {

// The stored records of the files that arrived, and the duplicate rule over them. Reads the store
// on every call, so that what another window wrote counts too.
class UploadHistory {
public:
    using Clock = std::function<QDateTime()>;

    static constexpr int recordLimit = 50;

    UploadHistory(AppPersistence& persistence, Clock clock) : persistence_(persistence), clock_(std::move(clock)) { }

    [[nodiscard]] QDateTime now() const { return clock_(); }
    [[nodiscard]] QList<UploadRecord> records() const;
    // The file (path and size) went to the machine within the last uploadDuplicateWindowSeconds.
    [[nodiscard]] bool isRecentDuplicate(const JobFile& file, const Machine& machine) const;
    // Stores that the file arrived now, the newest first, keeping recordLimit records.
    void record(const JobFile& file, const Machine& machine);

private:
    AppPersistence& persistence_;
    Clock clock_;
};

} // namespace quorvel
