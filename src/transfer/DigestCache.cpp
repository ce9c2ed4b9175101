/*
 * Maps file identities to digests and evicts in order of first insertion; a lookup does not renew
 * an entry.
 */
#include "transfer/DigestCache.h"

namespace quorvel {

std::optional<QString> DigestCache::find(const FileIdentity& identity) const
{
    const std::scoped_lock guard(mutex_);
    const auto found = digests_.find(identity);
    if (found == digests_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void DigestCache::remember(const FileIdentity& identity, const QString& md5)
{
    const std::scoped_lock guard(mutex_);
    // A known identity gets the new digest but keeps its place, so age_ holds each key once.
    if (!digests_.insert_or_assign(identity, md5).second) {
        return;
    }
    age_.push_back(identity);
    if (age_.size() > capacity_) {
        digests_.erase(age_.front());
        age_.pop_front();
    }
}

} // namespace quorvel
