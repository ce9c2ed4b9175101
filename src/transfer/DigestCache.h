#pragma once

#include "transfer/PreparedJobFile.h"

#include <QString>

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

namespace quorvel {

// The MD5 digests of job files this process digested already, so that a repeated upload of an
// unchanged file skips reading it whole. A digest is looked up only under the full identity it
// was taken with (device, inode, size, modification and change time to the nanosecond), and only
// PreparedJobFile::open puts in one it trusts (see digestTrusted()). Holds the last `capacity`
// digests; safe to use from any thread.
class DigestCache {
public:
    static constexpr std::size_t defaultCapacity = 256;

    explicit DigestCache(std::size_t capacity = defaultCapacity) : capacity_(capacity) { }

    [[nodiscard]] std::optional<QString> find(const FileIdentity& identity) const;
    void remember(const FileIdentity& identity, const QString& md5);

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    // Guarded by mutex_: the digests, and their keys oldest first.
    std::map<FileIdentity, QString> digests_;
    std::deque<FileIdentity> age_;
};

} // namespace quorvel
