/*
 * Plays the machine's end of a TCP connection with plain blocking sockets. The constructor listens
 * on loopback, accept() takes the connection that the send and read methods then use, and received
 * bytes pass through parser_, which cuts them into packets. Waiting is done with poll() before the
 * blocking call, which is how the time-outs are kept. The destructor closes the sockets, fillers
 * included.
 */
#include "support/FakeMachine.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quorvel::testing {

namespace {

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool readable(int socket, std::chrono::milliseconds timeout)
{
    pollfd entry{socket, POLLIN, 0};
    return ::poll(&entry, 1, int(timeout.count())) > 0;
}

} // namespace

FakeMachine::FakeMachine(int backlog)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener_, backlog) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    // Binding to port 0 let the kernel choose a free port, so the real number has to be asked for.
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

FakeMachine::~FakeMachine()
{
    for (const int socket : fillers_) {
        ::close(socket);
    }
    if (connection_ >= 0) {
        ::close(connection_);
    }
    ::close(listener_);
}

Machine FakeMachine::machine() const
{
    return Machine{QStringLiteral("Fake"), std::nullopt, QStringLiteral("127.0.0.1"), port_, {}};
}

// Makes up to 8 connections that are never accepted, and stops at the first whose handshake is not
// done within 100 ms. The sockets stay open in fillers_ until the destructor.
void FakeMachine::fillBacklog()
{
    // The kernel completes handshakes into the accept queue; once it is full it drops SYNs.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        ::fcntl(socket, F_SETFL, O_NONBLOCK);
        sockaddr_in address = loopback(port_);
        ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers_.push_back(socket);
        // A non-blocking connect() reports its completion as writability, hence POLLOUT.
        pollfd entry{socket, POLLOUT, 0};
        if (::poll(&entry, 1, 100) <= 0) {
            return;
        }
    }
}

bool FakeMachine::accept(Milliseconds timeout)
{
    if (!readable(listener_, timeout)) {
        return false;
    }
    connection_ = ::accept(listener_, nullptr, nullptr);
    return connection_ >= 0;
}

void FakeMachine::send(const CncPacket& packet)
{
    sendRaw(packet.encoded());
}

void FakeMachine::sendRaw(const QByteArray& bytes)
{
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        // send() may take only part of the bytes, so the loop goes on from offset. Without
        // MSG_NOSIGNAL, writing to a connection the computer has closed would raise SIGPIPE and
        // end the test process.
        const ssize_t written
            = ::send(connection_, bytes.constData() + offset, size_t(bytes.size() - offset), MSG_NOSIGNAL);
        if (written <= 0) {
            return;
        }
        offset += written;
    }
}

// Only the sending direction ends; readPacket() can still receive what the computer sends
// afterwards.
void FakeMachine::closeConnection()
{
    ::shutdown(connection_, SHUT_WR);
}

std::optional<CncPacket> FakeMachine::readPacket(Milliseconds timeout)
{
    // One deadline covers the whole packet, so bytes that dribble in do not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The parser is asked first, because one recv() may have brought several packets; those
        // left over are returned even after the computer has closed.
        if (auto packet = parser_.next()) {
            return packet;
        }
        if (peerClosed_) {
            return std::nullopt;
        }
        const auto left = std::chrono::duration_cast<Milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !readable(connection_, left)) {
            return std::nullopt;
        }
        char bytes[65536];
        const ssize_t count = ::recv(connection_, bytes, sizeof bytes, 0);
        if (count <= 0) {
            // Zero is an orderly close; an error such as a reset counts as closed too.
            peerClosed_ = true;
        } else {
            parser_.append(QByteArrayView(bytes, count));
        }
    }
}

std::vector<CncPacket> FakeMachine::readUntilClosed(bool& closed, Milliseconds timeout)
{
    std::vector<CncPacket> packets;
    // The time-out starts anew for each packet: with 2000 ms, three packets 1500 ms apart are all
    // collected.
    while (auto packet = readPacket(timeout)) {
        packets.push_back(std::move(*packet));
    }
    closed = peerClosed_;
    return packets;
}

} // namespace quorvel::testing
