#pragma once

#include <cstdint>

namespace quorvel::bench {

// The best a request-response transfer can do over loopback: one thread sends 4-byte requests on
// a blocking TCP socket, the other answers each with `answerSize` bytes. Returns bytes per second.
[[nodiscard]] double loopbackBaselineRate(std::int64_t totalBytes, int answerSize);

} // namespace quorvel::bench
