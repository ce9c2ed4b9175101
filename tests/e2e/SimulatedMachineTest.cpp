#include "support/CliProcess.h"
#include "support/FrameBytes.h"
#include "support/JobFileFolder.h"
#include "support/QtPrinters.h"
#include "support/SimulatorProcess.h"

#include "protocol/ByteReaders.h"
#include "protocol/CncFrameParser.h"
#include "protocol/CncPacket.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <optional>
#include <set>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvel::testing {
namespace {

constexpr int waitMs = 10000;

// A peer on a plain blocking socket, for what quorvel-cli never sends.
class RawPeer {
public:
    explicit RawPeer(quint16 port) : socket_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;
    ~RawPeer() { ::close(socket_); }

    [[nodiscard]] bool connected() const { return connected_; }
    void send(CncPacketType type, const QByteArray& payload)
    {
        const QByteArray frame = CncPacket{type, payload}.encoded();
        ASSERT_EQ(
            ::send(socket_, frame.constData(), static_cast<std::size_t>(frame.size()), MSG_NOSIGNAL), frame.size());
    }
    // The machine's next packet; nothing when it closed the connection or said nothing for a while.
    [[nodiscard]] std::optional<CncPacket> next()
    {
        while (true) {
            if (std::optional<CncPacket> packet = parser_.next()) {
                return packet;
            }
            pollfd readable{socket_, POLLIN, 0};
            std::array<char, 65536> buffer{};
            if (::poll(&readable, 1, waitMs) != 1) {
                return std::nullopt;
            }
            const ssize_t count = ::recv(socket_, buffer.data(), buffer.size(), 0);
            if (count <= 0) {
                return std::nullopt;
            }
            parser_.append(QByteArrayView(buffer.data(), count));
        }
    }

private:
    int socket_;
    bool connected_ = false;
    CncFrameParser parser_;
};

QByteArray md5Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// Uploads `file` to the machine as the uploader does, announcing `digest`, answering each request
// for a chunk from `file` the first time and from `repeated` when the machine asks for it again.
// Returns the packet that ended the transfer: fileEnd or fileCancel.
std::optional<CncPacketType> upload(
    RawPeer& peer, const QByteArray& file, const QByteArray& repeated, const QByteArray& digest, quint16 chunkSize)
{
    peer.send(CncPacketType::fileStart, QByteArrayLiteral("upload /sd/gcodes/part.nc\n"));
    peer.send(CncPacketType::fileMD5, digest);
    const auto chunkCount = static_cast<quint32>((file.size() + chunkSize - 1) / chunkSize);
    std::set<quint32> sent;
    while (const std::optional<CncPacket> packet = peer.next()) {
        if (packet->type == CncPacketType::fileView) {
            peer.send(CncPacketType::fileView,
                bytes({int(chunkCount >> 24), int((chunkCount >> 16) & 0xFF), int((chunkCount >> 8) & 0xFF),
                    int(chunkCount & 0xFF), chunkSize >> 8, chunkSize & 0xFF}));
        } else if (packet->type == CncPacketType::fileData) {
            const quint32 chunk = readUInt32(packet->payload, 0);
            const QByteArray& source = sent.insert(chunk).second ? file : repeated;
            peer.send(
                CncPacketType::fileData, packet->payload + source.mid(qsizetype(chunk - 1) * chunkSize, chunkSize));
        } else if (packet->type == CncPacketType::fileEnd || packet->type == CncPacketType::fileCancel) {
            return packet->type;
        }
    }
    return std::nullopt;
}

struct DigestCase {
    const char* label;
    QStringList machineOptions;
    // A repeated chunk brings other bytes than the first time.
    bool repeatDiffers;
    // The peer announces the digest of what the machine ends up with, else of something else.
    bool digestMatches;
};

class DigestTest : public ::testing::TestWithParam<DigestCase> { };

// Enough chunks that the machine hashes ahead of the last one, and a short last chunk.
TEST_P(DigestTest, MachineStoresExactlyWhatItReceivedWhenTheDigestMatchesAndRefusesItOtherwise)
{
    const DigestCase& digestCase = GetParam();
    constexpr quint16 chunkSize = 1024;
    const QByteArray file = filler(700 * chunkSize + 321);
    const QByteArray repeated = digestCase.repeatDiffers ? filler(file.size(), 5) : file;
    SimulatorProcess machine(digestCase.machineOptions);
    ASSERT_NE(machine.port(), 0);
    RawPeer peer(machine.port());
    ASSERT_TRUE(peer.connected());

    // With a differing repeat (--repeat-every 1 asks for every chunk twice) the machine keeps the
    // repeated bytes, as a write over the chunk does.
    const QByteArray expected = digestCase.repeatDiffers ? repeated : file;
    const QByteArray digest = md5Hex(digestCase.digestMatches ? expected : QByteArrayLiteral("something else"));

    const std::optional<CncPacketType> end = upload(peer, file, repeated, digest, chunkSize);

    QFile stored(QDir(machine.folder()).filePath(QStringLiteral("part.nc")));
    if (digestCase.digestMatches) {
        EXPECT_EQ(end, CncPacketType::fileEnd);
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        EXPECT_EQ(stored.readAll(), expected);
    } else {
        EXPECT_EQ(end, CncPacketType::fileCancel);
        EXPECT_FALSE(stored.exists());
        machine.signal(SIGTERM);
        ASSERT_TRUE(machine.exitStatus(std::chrono::milliseconds(waitMs)).has_value());
        EXPECT_TRUE(machine.errorOutput().contains(
            QStringLiteral("MD5 mismatch: announced %1, received %2")
                .arg(QString::fromLatin1(digest), QString::fromLatin1(md5Hex(expected)))));
    }
}

INSTANTIATE_TEST_SUITE_P(ChunkOrders, DigestTest,
    ::testing::Values(DigestCase{"ascending", {}, false, true},
        DigestCase{"shuffled_with_repeats", {"--order", "shuffled", "--repeat-every", "3"}, false, true},
        DigestCase{"descending_wrong_digest", {"--order", "descending"}, false, false},
        DigestCase{"ascending_wrong_digest", {}, false, false},
        DigestCase{"every_repeat_differs", {"--repeat-every", "1"}, true, true},
        DigestCase{"every_repeat_differs_wrong_digest", {"--repeat-every", "1"}, true, false}),
    [](const ::testing::TestParamInfo<DigestCase>& info) { return std::string(info.param.label); });

struct StopCase {
    const char* label;
    QStringList machineOptions;
    int signalNumber;
};

class StopTest : public ::testing::TestWithParam<StopCase> { };

// Two connections whose queries the machine has received: it waits for more, or waits out the
// latency before it answers.
TEST_P(StopTest, SignalEndsTheMachineAtOnceWhileItsConnectionsWait)
{
    const StopCase& stopCase = GetParam();
    SimulatorProcess machine(stopCase.machineOptions);
    ASSERT_NE(machine.port(), 0);
    RawPeer first(machine.port());
    RawPeer second(machine.port());
    ASSERT_TRUE(first.connected() && second.connected());
    first.send(CncPacketType::controlMulti, QByteArrayLiteral("ftype"));
    second.send(CncPacketType::controlMulti, QByteArrayLiteral("ftype"));
    ASSERT_TRUE(machine.waitForPacket(QStringLiteral("controlMulti"), std::chrono::milliseconds(waitMs), 2));

    QElapsedTimer clock;
    clock.start();
    machine.signal(stopCase.signalNumber);
    const std::optional<int> status = machine.exitStatus(std::chrono::milliseconds(waitMs));

    ASSERT_TRUE(status.has_value()) << "the machine did not end";
    EXPECT_EQ(*status, 0);
    EXPECT_LT(clock.elapsed(), 5000) << "not at once: the connections held the machine";
    EXPECT_EQ(machine.errorOutput(), QString());
}

INSTANTIATE_TEST_SUITE_P(Signals, StopTest,
    ::testing::Values(StopCase{"sigterm_while_receiving", {}, SIGTERM}, StopCase{"sigint_while_receiving", {}, SIGINT},
        StopCase{"sigterm_while_waiting_out_the_latency", {"--latency", "60000"}, SIGTERM},
        StopCase{"sigterm_with_once_before_any_upload", {"--once"}, SIGTERM}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.label); });

struct OnceCase {
    const char* label;
    QStringList machineOptions;
    int exitStatus;
};

class OnceTest : public ::testing::TestWithParam<OnceCase> { };

// A connection that uploads nothing does not end the machine; the first upload does, though
// another connection still waits on it.
TEST_P(OnceTest, FirstUploadEndsTheMachineWithItsOutcome)
{
    const OnceCase& onceCase = GetParam();
    SimulatorProcess machine(QStringList{QStringLiteral("--once")} + onceCase.machineOptions);
    ASSERT_NE(machine.port(), 0);
    {
        RawPeer passing(machine.port());
        passing.send(CncPacketType::controlMulti, QByteArrayLiteral("ftype"));
        ASSERT_TRUE(passing.next().has_value());
    }
    RawPeer idle(machine.port());
    ASSERT_TRUE(idle.connected());
    const JobFileFolder directory;
    directory.write(QStringLiteral("part.nc"), filler(20000));

    const CliResult result = runCli({"upload", directory.filePath("part.nc"), "--to", machine.address()}, "0.1");

    EXPECT_EQ(result.exitCode, onceCase.exitStatus == 0 ? 0 : 1) << result.standardError.toStdString();
    EXPECT_EQ(machine.exitStatus(std::chrono::milliseconds(waitMs)), onceCase.exitStatus);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, OnceTest,
    ::testing::Values(OnceCase{"stored", {}, 0}, OnceCase{"cancelled", {"--cancel-after", "1"}, 1}),
    [](const ::testing::TestParamInfo<OnceCase>& info) { return std::string(info.param.label); });

} // namespace
} // namespace quorvel::testing
