/*
 * Two sides of a timed chunk exchange over a loopback connection. One side calls
 * listenOnLoopback() and hands the port to the other, which calls connectToLoopback(); then
 * requestChunks() and answerRequests() run against each other with one chunk under way at a time.
 * When requestChunks() has its last answer it closes the connection, and that ends
 * answerRequests().
 */
#include "RequestResponsePair.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace quorvel::bench {

namespace {

using Clock = std::chrono::steady_clock;

// A fileData frame around a 4-byte chunk number: header, length, type, CRC-16 and footer.
constexpr int frameOverhead = 9;
// 13 bytes, which is also what an answer has beyond its chunk: for 8192 bytes of chunk it is 8205
// long.
constexpr int requestSize = frameOverhead + 4;

// Reads errno, so it has to follow the call it judges directly.
void check(bool ok, const char* what)
{
    if (!ok) {
        throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
    }
}

void sendAll(int socket, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        check(sent > 0, "send");
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

// False when the peer closed before the first byte.
bool receiveAll(int socket, char* data, std::size_t size)
{
    const std::size_t wanted = size;
    while (size > 0) {
        const ssize_t received = ::recv(socket, data, size, 0);
        // Only a close between messages is a normal end; one in the middle of a message fails the
        // check below and throws.
        if (received == 0 && size == wanted) {
            return false;
        }
        check(received > 0, "recv");
        data += received;
        size -= static_cast<std::size_t>(received);
    }
    return true;
}

void noDelay(int socket)
{
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void putChunkNumber(char* at, std::uint32_t chunk)
{
    at[0] = static_cast<char>(chunk >> 24);
    at[1] = static_cast<char>(chunk >> 16);
    at[2] = static_cast<char>(chunk >> 8);
    at[3] = static_cast<char>(chunk);
}

// Sleeps most of the way and waits out the rest on the clock, as the simulator does.
void waitUntil(Clock::time_point due)
{
    // A sleep tends to end late, so it aims 150 microseconds before the due time and the loop at
    // the end spins through the rest. A wait of 100 microseconds is spun entirely.
    constexpr auto wakeEarly = std::chrono::microseconds(150);
    if (due - Clock::now() > wakeEarly) {
        // The clock has moved on since the test above, so the remainder can be negative; the
        // unsigned useconds_t would turn that into a very long sleep.
        const auto sleep = std::chrono::duration_cast<std::chrono::microseconds>(due - wakeEarly - Clock::now());
        ::usleep(static_cast<useconds_t>(std::max<std::int64_t>(sleep.count(), 0)));
    }
    while (Clock::now() < due) { }
}

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

} // namespace

// The caller owns the returned socket; requestChunks() closes only the connection it accepts.
int listenOnLoopback(std::uint16_t& port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    check(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
    check(::listen(listener, 1) == 0, "listen");
    check(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0, "getsockname");
    port = ntohs(address.sin_port);
    return listener;
}

int connectToLoopback(std::uint16_t port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(port);
    check(::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0, "connect");
    noDelay(socket);
    return socket;
}

PairTiming requestChunks(int listener, std::int64_t chunkCount, int chunkSize, std::chrono::microseconds delay)
{
    const int socket = ::accept(listener, nullptr, nullptr);
    check(socket >= 0, "accept");
    noDelay(socket);
    // Only the chunk number is ever written into the request. The other bytes stay zero, as
    // answerRequests() looks at nothing but the size and the 4 bytes at offset 5.
    std::vector<char> request(requestSize, '\0');
    std::vector<char> answer(static_cast<std::size_t>(chunkSize + requestSize));
    Clock::duration delays{};
    const auto start = Clock::now();
    // No answer has arrived before the first request, so its delay runs from the start.
    auto arrival = start;
    for (std::int64_t chunk = 1; chunk <= chunkCount; ++chunk) {
        if (delay.count() > 0) {
            waitUntil(arrival + delay);
            // Adds the delay as it turned out, including any overshoot, not the one asked for.
            delays += Clock::now() - arrival;
        }
        putChunkNumber(request.data() + 5, static_cast<std::uint32_t>(chunk));
        sendAll(socket, request.data(), request.size());
        check(receiveAll(socket, answer.data(), answer.size()), "recv");
        arrival = Clock::now();
        // The echoed number shows that this answer belongs to this request and the two sides have
        // not slipped apart.
        check(std::memcmp(answer.data() + 5, request.data() + 5, 4) == 0, "answer to another chunk");
    }
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    ::close(socket);
    const std::chrono::duration<double> delayed = delays;
    // The lower bound of 1 avoids dividing by zero when no chunks were asked for; the mean is then
    // 0.
    return PairTiming{elapsed.count(), delayed.count() / static_cast<double>(std::max<std::int64_t>(chunkCount, 1))};
}

// Takes over the socket and closes it at the end. The answer is filled once and only its chunk
// number changes, so preparing a reply costs next to nothing.
void answerRequests(int socket, int chunkSize)
{
    std::vector<char> request(requestSize);
    std::vector<char> answer(static_cast<std::size_t>(chunkSize + requestSize), 'x');
    while (receiveAll(socket, request.data(), request.size())) {
        std::memcpy(answer.data() + 5, request.data() + 5, 4);
        sendAll(socket, answer.data(), answer.size());
    }
    ::close(socket);
}

} // namespace quorvel::bench
