// Throughput of the two hot paths of an upload: framing 8 KiB chunks for sending, and cutting a
// stream of such frames out of 64 KiB receive buffers.
#include "protocol/CncFrameParser.h"
#include "protocol/CncPacket.h"

#include <benchmark/benchmark.h>

namespace {

using quorvel::CncFrameParser;
using quorvel::CncPacket;
using quorvel::CncPacketType;

constexpr qsizetype chunkSize = 8192;
constexpr qsizetype appendSize = qsizetype{64} * 1024;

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
    const CncPacket packet = chunkPacket(1);
    for (auto _ : state) {
        QByteArray frame = packet.encoded();
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(state.iterations() * (packet.payload.size() + 9));
}
BENCHMARK(encodeFileDataFrames);

void parseFileDataStream(benchmark::State& state)
{
    // 64 frames of 8205 bytes; the appends cut across frames as a socket would.
    QByteArray stream;
    for (int number = 0; number < 64; ++number) {
        stream += chunkPacket(number).encoded();
    }
    qint64 packets = 0;
    for (auto _ : state) {
        CncFrameParser parser;
        for (qsizetype at = 0; at < stream.size(); at += appendSize) {
            parser.append(QByteArrayView(stream).sliced(at, std::min(appendSize, stream.size() - at)));
            while (auto packet = parser.next()) {
                benchmark::DoNotOptimize(packet->payload.constData());
                ++packets;
            }
        }
    }
    if (packets != state.iterations() * 64) {
        state.SkipWithError("the parser lost frames");
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(parseFileDataStream);

} // namespace

BENCHMARK_MAIN();
