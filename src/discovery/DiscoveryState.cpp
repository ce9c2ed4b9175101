/*
 * Records endpoints under a lock, telling a new one by the set's growth.
 */
#include "discovery/DiscoveryState.h"

namespace quorvel {

bool DiscoveryState::insert(const QString& endpoint)
{
    const std::scoped_lock guard(lock_);
    const auto before = endpoints_.size();
    endpoints_.insert(endpoint);
    return endpoints_.size() != before;
}

} // namespace quorvel
