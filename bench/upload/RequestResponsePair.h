#pragma once

#include <chrono>
#include <cstdint>

namespace quorvel::bench {

// The best a request-response transfer can do over loopback, as two plain processes on blocking
// TCP sockets. The machine's side asks for chunk after chunk with a request of a fileData request's
// size that carries the chunk number; the uploader's side answers each with the chunk plus a frame's
// header and footer, the chunk number echoed.
struct PairTiming {
    double seconds = 0;          // from the first request to the last answer
    double meanDelaySeconds = 0; // between an answer's arrival and the next request, as it happened
};

// A listening socket on 127.0.0.1 at a free port.
[[nodiscard]] int listenOnLoopback(std::uint16_t& port);
[[nodiscard]] int connectToLoopback(std::uint16_t port);

// The machine's side: accepts one connection and asks for `chunkCount` chunks of `chunkSize`
// bytes, `delay` after each answer came in (none when zero). Throws std::runtime_error.
[[nodiscard]] PairTiming requestChunks(
    int listener, std::int64_t chunkCount, int chunkSize, std::chrono::microseconds delay);
// The uploader's side: answers every request until the machine's side closes.
void answerRequests(int socket, int chunkSize);

} // namespace quorvel::bench
