// Throughput of the hot paths of an upload: framing 8 KiB chunks for sending, cutting a stream of
// such frames out of 64 KiB receive buffers (payloads copied out or read in place), and the CRC-16
// by each of its methods.
#include "protocol/CRC16CCITT.h"
#include "protocol/CncFrameParser.h"
#include "protocol/CncPacket.h"

#include <benchmark/benchmark.h>

namespace {

using quorvel::CncFrameParser;
using quorvel::CncPacket;
using quorvel::CncPacketType;

constexpr qsizetype chunkSize = 8192;
constexpr qsizetype appendSize = qsizetype{64} * 1024;

// The payload is four bytes plus a chunk, filled with a pattern that shifts with `number`, so
// neighbouring frames differ. For number 1 the first two bytes are 17 and 148.
CncPacket chunkPacket(int number)
{
    QByteArray payload(4 + chunkSize, Qt::Uninitialized);
    for (qsizetype index = 0; index < payload.size(); ++index) {
        payload[index] = static_cast<char>((index * 131 + qsizetype{number} * 17) & 0xFF);
    }
    return {CncPacketType::fileData, payload};
}

void encodeFileDataFrames(benchmark::State& state)
{
    // Built outside the loop, so the time is that of encoding alone. The 9 added below is what a
    // frame has beyond its payload: 4 + 8192 + 9 = 8205 bytes.
    const CncPacket packet = chunkPacket(1);
    for (auto _ : state) {
        QByteArray frame = packet.encoded();
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(state.iterations() * (packet.payload.size() + 9));
}
BENCHMARK(encodeFileDataFrames);

// 64 frames of 8205 bytes; the appends cut across frames as a socket would.
QByteArray fileDataStream()
{
    QByteArray stream;
    for (int number = 0; number < 64; ++number) {
        stream += chunkPacket(number).encoded();
    }
    return stream;
}

// Feeds the stream to a fresh parser in each iteration and calls `take` after each append until it
// returns false, so complete frames leave before more bytes arrive. The 525120 bytes make eight
// full appends and a ninth of 832.
template <typename Take> void parseStream(benchmark::State& state, Take take)
{
    const QByteArray stream = fileDataStream();
    qint64 packets = 0;
    for (auto _ : state) {
        CncFrameParser parser;
        for (qsizetype at = 0; at < stream.size(); at += appendSize) {
            parser.append(QByteArrayView(stream).sliced(at, std::min(appendSize, stream.size() - at)));
            while (take(parser)) {
                ++packets;
            }
        }
    }
    // A parser that dropped frames would look faster than it is, so the count must come to 64 per
    // iteration or the result is marked as an error.
    if (packets != state.iterations() * 64) {
        state.SkipWithError("the parser lost frames");
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}

void parseFileDataStream(benchmark::State& state)
{
    parseStream(state, [](CncFrameParser& parser) {
        auto packet = parser.next();
        benchmark::DoNotOptimize(packet);
        return packet.has_value();
    });
}
BENCHMARK(parseFileDataStream);

// Differs from parseFileDataStream only in calling nextView(), so the gap between the two rates is
// the cost of copying payloads out.
void parseFileDataStreamInPlace(benchmark::State& state)
{
    parseStream(state, [](CncFrameParser& parser) {
        auto packet = parser.nextView();
        benchmark::DoNotOptimize(packet);
        return packet.has_value();
    });
}
BENCHMARK(parseFileDataStreamInPlace);

void checksumOfAFrame(benchmark::State& state)
{
    const QByteArray frame = chunkPacket(1).encoded();
    for (auto _ : state) {
        benchmark::DoNotOptimize(quorvel::CRC16CCITT::checksum(frame));
    }
    state.SetBytesProcessed(state.iterations() * frame.size());
}
BENCHMARK(checksumOfAFrame);

} // namespace

BENCHMARK_MAIN();
