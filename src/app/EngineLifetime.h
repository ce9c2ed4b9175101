#pragma once

#include <memory>

namespace quorvel {

// What the UI-thread adapters keep of the engine they wrap. Adapters and their handles hold it,
// so the engine outlives them; each engine operation holds a token for as long as the engine
// keeps its callbacks, so the owner can tell when cancelled operations have wound down.
class EngineLifetime {
public:
    EngineLifetime() = default;
    EngineLifetime(const EngineLifetime&) = delete;
    EngineLifetime& operator=(const EngineLifetime&) = delete;
    virtual ~EngineLifetime() = default;

    // Safe from any thread; the token may be released on any thread.
    [[nodiscard]] virtual std::shared_ptr<void> operationToken() = 0;
};

} // namespace quorvel
