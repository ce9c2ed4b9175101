#pragma once

#include "app/EngineLifetime.h"
#include "link/NetworkThread.h"

#include <chrono>
#include <memory>

namespace quorvel {

// The network thread of the desktop program's services. Going away, it first lets the engine
// operations still under way wind down (a cancelled upload tells the machine and closes its
// connection), for at most drainTimeout, and then stops the thread. Destroy it on the UI thread.
class EngineNetwork final : public EngineLifetime {
public:
    explicit EngineNetwork(std::chrono::milliseconds drainTimeout = std::chrono::seconds(2));
    ~EngineNetwork() override;

    [[nodiscard]] asio::io_context& context() { return thread_.context(); }
    [[nodiscard]] std::shared_ptr<void> operationToken() override;

private:
    struct Operations;

    std::chrono::milliseconds drainTimeout_;
    std::shared_ptr<Operations> operations_;
    NetworkThread thread_;
};

} // namespace quorvel
