#pragma once

#include <cstddef>
#include <mutex>

namespace quorvel::sim {

// A connected TCP socket that one thread uses with blocking calls, and another may shut down to end
// a receive or send that is waiting. Closed when it goes away.
class ConnectionSocket {
public:
    // Takes over the descriptor and puts it in blocking mode, answers going out at once.
    explicit ConnectionSocket(int descriptor);
    ConnectionSocket(const ConnectionSocket&) = delete;
    ConnectionSocket& operator=(const ConnectionSocket&) = delete;
    ~ConnectionSocket();

    // One receive into the buffer: the bytes received, 0 once the peer closed the connection, the
    // socket was shut down or the receive failed.
    [[nodiscard]] std::size_t receiveSome(char* buffer, std::size_t size) const;
    // All of the bytes, in as few sends as the socket takes; throws std::system_error when it fails.
    void sendAll(const char* data, std::size_t size) const;
    void close();
    // Safe from any thread, also after or during close().
    void shutdown();

private:
    // Guards the descriptor's closing against a shutdown from another thread, which must never reach
    // a descriptor that has been closed and reused meanwhile.
    std::mutex mutex_;
    int descriptor_;
};

} // namespace quorvel::sim
