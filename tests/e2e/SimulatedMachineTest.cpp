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
#include <QFileInfo>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <limits>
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
// for a chunk from `file` the first time and from `repeated` when the machine asks for it again,
// for at most `answerLimit` chunk requests. Returns the packet that ended the answering: fileEnd,
// fileCancel or the request beyond the limit; nothing once the machine closed the connection.
std::optional<CncPacket> uploadUntil(RawPeer& peer, const QByteArray& file, const QByteArray& repeated,
    const QByteArray& digest, quint16 chunkSize, int answerLimit)
{
    peer.send(CncPacketType::fileStart, QByteArrayLiteral("upload /sd/gcodes/part.nc\n"));
    peer.send(CncPacketType::fileMD5, digest);
    const auto chunkCount = static_cast<quint32>((file.size() + chunkSize - 1) / chunkSize);
    std::set<quint32> sent;
    int answered = 0;
    while (std::optional<CncPacket> packet = peer.next()) {
        if (packet->type == CncPacketType::fileView) {
            peer.send(CncPacketType::fileView,
                bytes({int(chunkCount >> 24), int((chunkCount >> 16) & 0xFF), int((chunkCount >> 8) & 0xFF),
                    int(chunkCount & 0xFF), chunkSize >> 8, chunkSize & 0xFF}));
        } else if (packet->type == CncPacketType::fileData && answered < answerLimit) {
            const quint32 chunk = readUInt32(packet->payload, 0);
            const QByteArray& source = sent.insert(chunk).second ? file : repeated;
            peer.send(
                CncPacketType::fileData, packet->payload + source.mid(qsizetype(chunk - 1) * chunkSize, chunkSize));
            ++answered;
        } else if (packet->type == CncPacketType::fileData || packet->type == CncPacketType::fileEnd
            || packet->type == CncPacketType::fileCancel) {
            return packet;
        }
    }
    return std::nullopt;
}

// The whole upload: the type of the packet that ended the transfer, fileEnd or fileCancel.
std::optional<CncPacketType> upload(
    RawPeer& peer, const QByteArray& file, const QByteArray& repeated, const QByteArray& digest, quint16 chunkSize)
{
    const std::optional<CncPacket> end
        = uploadUntil(peer, file, repeated, digest, chunkSize, std::numeric_limits<int>::max());
    return end ? std::optional(end->type) : std::nullopt;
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
        EXPECT_EQ(machine.folderEntries(), QStringList{QStringLiteral("part.nc")});
    } else {
        EXPECT_EQ(end, CncPacketType::fileCancel);
        EXPECT_FALSE(stored.exists());
        EXPECT_EQ(machine.folderEntries(), QStringList{}) << "the arriving file was left behind";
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

// How an upload ends before the file is complete.
enum class UnfinishedEnd { peerCancels, peerCloses, machineStops, machineFault };

struct UnfinishedCase {
    const char* label;
    QStringList machineOptions;
    UnfinishedEnd end;
};

class UnfinishedUploadTest : public ::testing::TestWithParam<UnfinishedCase> { };

// The arriving file is on disk under a hidden name of its own from the first chunks on, never
// under the final one, and is gone however the upload ends.
TEST_P(UnfinishedUploadTest, ArrivingFileIsWrittenAsItComesAndRemovedWhenTheUploadEndsEarly)
{
    const UnfinishedCase& unfinished = GetParam();
    constexpr quint16 chunkSize = 1024;
    constexpr int answered = 3;
    const QByteArray file = filler(10 * chunkSize);
    SimulatorProcess machine(unfinished.machineOptions);
    ASSERT_NE(machine.port(), 0);
    auto peer = std::make_optional<RawPeer>(machine.port());
    ASSERT_TRUE(peer->connected());

    const std::optional<CncPacket> stop = uploadUntil(*peer, file, file, md5Hex(file), chunkSize, answered);

    if (unfinished.end != UnfinishedEnd::machineFault) {
        ASSERT_TRUE(stop.has_value());
        ASSERT_EQ(stop->type, CncPacketType::fileData);
        const QStringList arriving = machine.folderEntries();
        ASSERT_EQ(arriving.size(), 1) << arriving.join(u' ').toStdString();
        EXPECT_TRUE(arriving.first().startsWith(u'.')) << arriving.first().toStdString();
        // The last answer may still be on its way to the disk.
        EXPECT_GE(
            QFileInfo(QDir(machine.folder()).filePath(arriving.first())).size(), qint64(answered - 1) * chunkSize);
        // Every connection and every arriving file on the machine's one thread.
        EXPECT_EQ(machine.threadCount(), 1);
    }
    if (unfinished.end == UnfinishedEnd::peerCancels) {
        peer->send(CncPacketType::fileCancel, {});
    } else if (unfinished.end == UnfinishedEnd::peerCloses) {
        peer.reset();
    } else if (unfinished.end == UnfinishedEnd::machineStops) {
        machine.signal(SIGTERM);
        ASSERT_EQ(machine.exitStatus(std::chrono::milliseconds(waitMs)), 0);
    }

    EXPECT_TRUE(machine.waitForFolder({}, std::chrono::milliseconds(waitMs)))
        << machine.folderEntries().join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ends, UnfinishedUploadTest,
    ::testing::Values(UnfinishedCase{"peer_cancels", {}, UnfinishedEnd::peerCancels},
        UnfinishedCase{"peer_closes", {}, UnfinishedEnd::peerCloses},
        UnfinishedCase{"machine_stops", {}, UnfinishedEnd::machineStops},
        UnfinishedCase{"machine_cancels", {"--cancel-after", "3"}, UnfinishedEnd::machineFault},
        UnfinishedCase{"machine_closes", {"--close-after", "3"}, UnfinishedEnd::machineFault},
        UnfinishedCase{"machine_ends_early", {"--end-after", "3"}, UnfinishedEnd::machineFault}),
    [](const ::testing::TestParamInfo<UnfinishedCase>& info) { return std::string(info.param.label); });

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
