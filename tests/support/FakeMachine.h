#pragma once

#include "protocol/CncFrameParser.h"
#include "protocol/CncPacket.h"
#include "values/Machine.h"

#include <QByteArray>

#include <chrono>
#include <optional>
#include <vector>

namespace quorvel::testing {

// A machine played by the test on 127.0.0.1: a listening socket on a free port and at most one
// accepted connection, driven with blocking calls that each give up after a time-out.
class FakeMachine {
public:
    using Milliseconds = std::chrono::milliseconds;

    // backlog 0 plus fillBacklog() makes a listener whose handshakes never complete.
    explicit FakeMachine(int backlog = 8);
    FakeMachine(const FakeMachine&) = delete;
    FakeMachine& operator=(const FakeMachine&) = delete;
    ~FakeMachine();

    [[nodiscard]] quint16 port() const { return port_; }
    [[nodiscard]] Machine machine() const;

    // Connects to the listener from outside until it accepts no more handshakes.
    void fillBacklog();

    // False when nobody connected in time.
    [[nodiscard]] bool accept(Milliseconds timeout = Milliseconds(2000));
    void send(const CncPacket& packet);
    void sendRaw(const QByteArray& bytes);
    // Finishes the machine's side of the stream (FIN), as a machine that hangs up.
    void closeConnection();

    // Nothing when no whole packet arrived in time or the computer closed the connection.
    [[nodiscard]] std::optional<CncPacket> readPacket(Milliseconds timeout = Milliseconds(2000));
    // Every packet until the computer closes the connection; false in `closed` on a time-out.
    [[nodiscard]] std::vector<CncPacket> readUntilClosed(bool& closed, Milliseconds timeout = Milliseconds(2000));
    [[nodiscard]] bool peerClosed() const { return peerClosed_; }

private:
    int listener_ = -1;
    int connection_ = -1;
    std::vector<int> fillers_;
    quint16 port_ = 0;
    CncFrameParser parser_;
    bool peerClosed_ = false;
};

} // namespace quorvel::testing
