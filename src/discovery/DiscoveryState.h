#pragma once

#include <QSet>
#include <QString>

#include <mutex>

namespace quorvel {

// The machine ids (address:port) already reported in one discovery run.
class DiscoveryState {
public:
    // True when the id had not been seen before in this run; it is seen from now on.
    [[nodiscard]] bool insert(const QString& endpoint);

private:
    std::mutex lock_;
    QSet<QString> endpoints_;
};

} // namespace quorvel
