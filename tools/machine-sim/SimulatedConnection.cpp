/*
 * Plays the machine's side of one upload connection. serve() reads packets until the peer leaves
 * and hands the first fileStart to transfer(), which takes the digest, the layout and the chunks
 * in that order, compares the MD5 and answers with fileEnd or fileCancel. Incoming packets all
 * pass through receive(), which logs them and stamps lastArrival_; outgoing ones all pass through
 * sendAll(), which adds chatter, junk, latency counted from that stamp, and splitting. Faults are
 * tested between batches of requests, and batchSize() cuts the batches so that a fault's count is
 * met exactly.
 */
#include "SimulatedConnection.h"

#include "UploadCommandReader.h"
#include "protocol/ByteReaders.h"
#include "protocol/CRC16CCITT.h"

#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <cstdio>

namespace quorvel::sim {

namespace {

// Larger layouts are refused, as a machine with bounded storage does.
constexpr qint64 maximumFileSize = qint64(1) << 30;

CncPacket request(CncPacketType type, QByteArray payload = {})
{
    return CncPacket{type, std::move(payload)};
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    // Filled from the last byte backwards, lowest bits first: 258 becomes 00 00 01 02.
    for (int index = 3; index >= 0; --index) {
        bytes[index] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
    return bytes;
}

CncPacket chunkRequest(quint32 chunk)
{
    return request(CncPacketType::fileData, bigEndian32(chunk));
}

// Writes a chunk's answer to the file. A repeat that brings the same bytes leaves the file alone;
// one that differs overwrites the chunk, as a machine does, and the digest starts over if it had
// taken the chunk in already.
void storeChunk(ArrivingFile& file, ArrivingFileDigest& digest, quint16 chunkSize, const CncPacket& answer)
{
    // awaitAnswer() has let through only payloads of at least 4 bytes that start with the
    // requested number, so this read and the slice below stay in range.
    const quint32 chunk = readUInt32(answer.payload, 0);
    // Chunks are numbered from 1: chunk 3 of 8192-byte chunks starts at 16384. The product is
    // taken in 64 bits so that it cannot wrap.
    const qint64 offset = qint64(chunk - 1) * chunkSize;
    const QByteArrayView bytes = QByteArrayView(answer.payload).sliced(4);
    if (digest.hasArrived(chunk)) {
        // The length is compared as well as the bytes, because the last chunk may come back with a
        // different length.
        if (bytes.size() == digest.chunkLength(chunk) && file.holds(offset, bytes)) {
            return;
        }
        if (digest.hasHashed(chunk)) {
            digest.startOver();
        }
    }
    file.write(offset, bytes);
    digest.arrived(chunk, bytes);
}

} // namespace

// Options and log are kept by reference and must outlive the connection. Each id gets a repeatable
// random sequence of its own: seed 1 and connection 2 start the generator at 3.
SimulatedConnection::SimulatedConnection(const UploaderLink::Strand& strand, asio::ip::tcp::socket socket,
    const SimulatorOptions& options, PacketLog& log, int id)
    : link_(strand, std::move(socket)),
      timer_(strand),
      options_(options),
      log_(log),
      id_(id),
      random_(options.seed + static_cast<quint32>(id))
{ }

void SimulatedConnection::report(const QString& text) const
{
    std::fprintf(stderr, "quorvel-sim: connection %d: %s\n", id_, text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// noUpload also marks that no transfer has run yet. transfer() returns only stored or failed, so a
// later fileStart on the same connection is read and ignored, while the loop goes on until the
// peer closes.
asio::awaitable<ConnectionOutcome> SimulatedConnection::serve()
{
    auto outcome = ConnectionOutcome::noUpload;
    std::optional<std::string> lost;
    try {
        while (true) {
            const std::optional<CncPacket> packet = co_await receive();
            if (!packet) {
                break;
            }
            if (packet->type == CncPacketType::controlMulti && packet->payload == QByteArrayView("ftype")) {
                if (options_.fileType) {
                    co_await send(request(
                        CncPacketType::controlMulti, QByteArrayLiteral("ftype = ") + options_.fileType->toUtf8()));
                }
            } else if (packet->type == CncPacketType::fileStart && outcome == ConnectionOutcome::noUpload) {
                outcome = co_await transfer(packet->payload);
            }
        }
    } catch (const std::system_error& error) {
        lost = error.code().message();
    }
    if (lost) {
        report(QStringLiteral("connection lost: %1").arg(QString::fromStdString(*lost)));
        // A write error inside transfer() skips the assignment above, so the outcome is still
        // noUpload and becomes failed here. An error after a finished transfer leaves its outcome
        // as it was.
        if (outcome == ConnectionOutcome::noUpload) {
            outcome = ConnectionOutcome::failed;
        }
    }
    link_.close();
    co_return outcome;
}

// Only reports and sends the cancel; the caller must still return failure itself.
asio::awaitable<void> SimulatedConnection::refuse(const QString& reason)
{
    report(reason);
    co_await send(request(CncPacketType::fileCancel));
}

// The command is taken by value so that the coroutine's frame owns it across suspensions. Each
// early exit yields failed; when the peer cancelled or closed, awaitAnswer() came back empty and
// no cancel is sent in return.
asio::awaitable<ConnectionOutcome> SimulatedConnection::transfer(QByteArray command)
{
    const std::optional<QString> name = fileNameFromUploadCommand(command);
    if (!name) {
        co_await refuse(QStringLiteral("refused the upload command"));
        co_return ConnectionOutcome::failed;
    }
    // The uploader sends its digest unasked right after the command.
    const std::optional<CncPacket> digestPacket = co_await awaitAnswer(CncPacketType::fileMD5, std::nullopt);
    if (!digestPacket) {
        co_return ConnectionOutcome::failed;
    }
    // Refers into digestPacket, which lives in this coroutine's frame, so the reference holds
    // across the awaits below.
    const QByteArray& digest = digestPacket->payload;
    const std::optional<Layout> layout = co_await receiveLayout(digest);
    if (!layout) {
        co_return ConnectionOutcome::failed;
    }

    // A catch handler may not co_await, so the reason is only noted inside the try block and its
    // handler, and sent after both.
    std::optional<QString> refusal;
    try {
        // The digest is built over the file and declared after it, so it is destroyed first.
        ArrivingFile file(options_.folder, *name);
        ArrivingFileDigest arrivingDigest(file, layout->chunkCount, layout->chunkSize);
        // From the first request to the last answer: the figure the benchmarks compare.
        const auto chunksBegin = std::chrono::steady_clock::now();
        // The result first, then the test: GCC 12 miscompiles a co_await inside an if's condition.
        const bool allReceived = co_await receiveChunks(file, arrivingDigest, *layout);
        if (!allReceived) {
            co_return ConnectionOutcome::failed;
        }
        const std::chrono::duration<double> chunkPhase = std::chrono::steady_clock::now() - chunksBegin;
        // The layout does not tell the file's size; the last chunk's length does. Three chunks of
        // 8192 with 100 bytes in the last give 2 * 8192 + 100 = 16484. An empty file is handled
        // apart, since chunkCount - 1 would wrap at zero.
        const qint64 fileSize = layout->chunkCount == 0
            ? 0
            : qint64(layout->chunkCount - 1) * layout->chunkSize + arrivingDigest.chunkLength(layout->chunkCount);
        const QByteArray md5 = arrivingDigest.finish(fileSize);
        // Compared byte for byte, so the announced digest must be spelled exactly as finish()
        // spells it.
        if (md5 != digest) {
            refusal = QStringLiteral("MD5 mismatch: announced %1, received %2")
                          .arg(QString::fromLatin1(digest), QString::fromLatin1(md5));
        } else {
            file.keep(fileSize);
            report(QStringLiteral("stored %1 (%2 bytes, chunks in %3 s)")
                       .arg(*name)
                       .arg(fileSize)
                       .arg(chunkPhase.count(), 0, 'f', 6));
        }
    } catch (const StorageError& error) {
        refusal = QStringLiteral("cannot store %1: %2").arg(*name, QString::fromLocal8Bit(error.what()));
    }
    // Told once the temporary file is gone, so that the peer never sees it linger.
    if (refusal) {
        co_await refuse(*refusal);
        co_return ConnectionOutcome::failed;
    }
    if (options_.checkTime.count() > 0) {
        co_await waitUntil(std::chrono::steady_clock::now() + options_.checkTime);
    }
    co_await send(request(CncPacketType::fileEnd));
    co_return ConnectionOutcome::stored;
}

// Asks for the digest a second time if the options say so, then for the layout. An empty result
// means that the transfer is over: either refuse() has already told the peer, or the peer
// cancelled or left.
asio::awaitable<std::optional<SimulatedConnection::Layout>> SimulatedConnection::receiveLayout(const QByteArray& digest)
{
    if (options_.askDigest) {
        co_await send(request(CncPacketType::fileMD5));
        const std::optional<CncPacket> again = co_await awaitAnswer(CncPacketType::fileMD5, std::nullopt);
        if (!again) {
            co_return std::nullopt;
        }
        if (again->payload != digest) {
            co_await refuse(QStringLiteral("the digest changed when asked again"));
            co_return std::nullopt;
        }
    }

    co_await send(request(CncPacketType::fileView));
    const std::optional<CncPacket> answer = co_await awaitAnswer(CncPacketType::fileView, std::nullopt);
    if (!answer) {
        co_return std::nullopt;
    }
    // Four bytes of chunk count, then two of chunk size.
    if (answer->payload.size() != 6) {
        co_await refuse(QStringLiteral("the chunk layout is not 6 bytes long"));
        co_return std::nullopt;
    }
    const Layout layout{readUInt32(answer->payload, 0), readUInt16(answer->payload, 4)};
    // The product is taken in 64 bits, so a huge count cannot wrap past the limit. Exactly 1 GiB
    // passes: 131072 chunks of 8192 bytes are accepted, 131073 are not. The limit also bounds the
    // request plan and keeps chunkCount + 1 in faultDue() from wrapping.
    if (layout.chunkSize == 0 || qint64(layout.chunkCount) * layout.chunkSize > maximumFileSize) {
        co_await refuse(QStringLiteral("unusable chunk layout: %1 chunks of %2 bytes")
                            .arg(layout.chunkCount)
                            .arg(layout.chunkSize));
        co_return std::nullopt;
    }
    co_return layout;
}

// The first fault that is due, in the order tested here, ends the transfer as failed. `received`
// counts answers to planned requests, repeats included but retries not. A count of 0 strikes
// before the first request; one equal to the plan's length does not strike, because this is asked
// only while requests remain.
asio::awaitable<bool> SimulatedConnection::faultDue(int received, quint32 chunkCount)
{
    if (options_.silentAfter && received >= *options_.silentAfter) {
        report(QStringLiteral("falling silent after %1 chunks").arg(received));
        // Nothing is sent and the link stays open: serve() keeps reading and logging until the
        // peer leaves.
        co_return true;
    }
    if (options_.cancelAfter && received >= *options_.cancelAfter) {
        report(QStringLiteral("cancelling after %1 chunks").arg(received));
        co_await send(request(CncPacketType::fileCancel));
        co_return true;
    }
    if (options_.closeAfter && received >= *options_.closeAfter) {
        report(QStringLiteral("closing the connection after %1 chunks").arg(received));
        // With the link closed, the next receive() in serve() comes back empty and ends its loop.
        link_.close();
        co_return true;
    }
    if (options_.endAfter && received >= *options_.endAfter) {
        report(QStringLiteral("reporting the end of the file after %1 chunks").arg(received));
        co_await send(request(CncPacketType::fileEnd));
        co_return true;
    }
    if (options_.invalidChunkAfter && received >= *options_.invalidChunkAfter) {
        report(QStringLiteral("asking for chunk %1 of %2").arg(quint64(chunkCount) + 1).arg(chunkCount));
        // One past the last chunk: a file of 3 chunks is asked for chunk 4. The reply is not
        // awaited here but read by the loop in serve().
        co_await send(chunkRequest(chunkCount + 1));
        co_return true;
    }
    co_return false;
}

// Works through the plan in batches: test for a fault, send the requests in one go, then collect
// the answers in the order of the requests. awaitAnswer() drops a chunk that comes ahead of its
// turn, so the peer has to answer in that order.
asio::awaitable<bool> SimulatedConnection::receiveChunks(
    ArrivingFile& file, ArrivingFileDigest& digest, const Layout& layout)
{
    const std::vector<quint32> plan = requestPlan(layout.chunkCount);
    // The last answer of a batch waits until the machine's next request is on its way: the peer
    // then reads and answers that while the machine writes and hashes this one.
    std::optional<CncPacket> held;
    const auto storeHeld = [&] {
        if (held) {
            storeChunk(file, digest, layout.chunkSize, *held);
            held.reset();
        }
    };
    int received = 0;
    for (std::size_t next = 0; next < plan.size();) {
        const bool faulted = co_await faultDue(received, layout.chunkCount);
        if (faulted) {
            co_return false;
        }
        const std::size_t count = batchSize(received, plan.size() - next);
        std::vector<CncPacket> requests;
        requests.reserve(count);
        for (std::size_t index = next; index < next + count; ++index) {
            requests.push_back(chunkRequest(plan[index]));
        }
        co_await sendAll(std::move(requests));
        storeHeld();
        for (std::size_t index = next; index < next + count; ++index) {
            const quint32 chunk = plan[index];
            std::optional<CncPacket> answer = co_await awaitAnswer(CncPacketType::fileData, chunk);
            if (!answer) {
                co_return false;
            }
            // The payload starts with the 4-byte chunk number, which is not file data.
            const qsizetype length = answer->payload.size() - 4;
            const bool isLast = chunk == layout.chunkCount;
            // Offsets are computed from chunkSize, so only the last chunk may be shorter. With 3
            // chunks of 8192, chunk 2 must bring 8192 bytes and chunk 3 anything from 1 to 8192.
            // The test comes before the answer is held, so a chunk of the wrong length is never
            // stored.
            if (isLast ? (length < 1 || length > layout.chunkSize) : length != layout.chunkSize) {
                co_await refuse(QStringLiteral("chunk %1 holds %2 bytes").arg(chunk).arg(length));
                co_return false;
            }
            // At most one answer is held: the previous one is stored before the new one takes its
            // place.
            storeHeld();
            held = std::move(answer);
            ++received;
        }
        // The integer divisions show whether this batch reached or passed a multiple of
        // retryEvery. With retryEvery 4 and batches of 3, received goes 3, 6, 9 and the quotients
        // 0, 1, 2, so the second and third batches retry. Several multiples within one batch cause
        // a single retry.
        const bool retryDue = options_.retryEvery > 0
            && (received / options_.retryEvery) != ((received - static_cast<int>(count)) / options_.retryEvery);
        if (retryDue) {
            // A retry repeats the last answer, which belongs to the last request of the batch.
            const quint32 chunk = plan[next + count - 1];
            co_await send(request(CncPacketType::fileRetry));
            // The comparison below reads the chunk back from the file, so the held answer must be
            // stored first.
            storeHeld();
            const std::optional<CncPacket> again = co_await awaitAnswer(CncPacketType::fileData, chunk);
            if (!again) {
                co_return false;
            }
            if (!file.holds(qint64(chunk - 1) * layout.chunkSize, QByteArrayView(again->payload).sliced(4))) {
                co_await refuse(QStringLiteral("the retried chunk %1 differs").arg(chunk));
                co_return false;
            }
        }
        next += count;
    }
    // The last answer has no later request to wait for, and must be in the file before the digest
    // is finished.
    storeHeld();
    co_return true;
}

// With requestsPerWrite 8 and closeAfter 10, the batches are 8 and then 2, so faultDue() sees
// exactly 10.
std::size_t SimulatedConnection::batchSize(int received, std::size_t remaining) const
{
    std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(options_.requestsPerWrite), remaining);
    for (const std::optional<int>& fault : {options_.silentAfter, options_.cancelAfter, options_.closeAfter,
             options_.invalidChunkAfter, options_.endAfter}) {
        // Counts already reached are left out: they would make the batch empty, and the loop in
        // receiveChunks() would not advance.
        if (fault && *fault > received) {
            count = std::min<std::size_t>(count, static_cast<std::size_t>(*fault - received));
        }
    }
    return count;
}

// Repeats follow directly on the original and go by position in the order, not by chunk number:
// with repeatEvery 2, the order 1 2 3 4 5 becomes 1 2 2 3 4 4 5. A file without chunks gives an
// empty plan. Shuffling draws from the same generator as junk(), so junk sent earlier changes the
// order.
std::vector<quint32> SimulatedConnection::requestPlan(quint32 chunkCount)
{
    std::vector<quint32> order(chunkCount);
    for (quint32 index = 0; index < chunkCount; ++index) {
        order[index] = index + 1;
    }
    if (options_.order == ChunkOrder::descending) {
        std::reverse(order.begin(), order.end());
    } else if (options_.order == ChunkOrder::shuffled) {
        std::shuffle(order.begin(), order.end(), random_);
    }
    // Returning here also keeps zero out of the division and the remainder below.
    if (options_.repeatEvery == 0) {
        return order;
    }
    std::vector<quint32> plan;
    plan.reserve(order.size() + order.size() / static_cast<std::size_t>(options_.repeatEvery));
    for (std::size_t index = 0; index < order.size(); ++index) {
        plan.push_back(order[index]);
        if ((index + 1) % static_cast<std::size_t>(options_.repeatEvery) == 0) {
            plan.push_back(order[index]);
        }
    }
    return plan;
}

QByteArray SimulatedConnection::junk()
{
    // Never 0x86: a header inside the junk followed by a plausible length would make the peer
    // wait for a frame that never comes, which no machine does on purpose.
    std::uniform_int_distribution<int> byte(0, 254);
    std::uniform_int_distribution<int> length(1, 12);
    QByteArray bytes;
    for (int count = length(random_); count > 0; --count) {
        // Values from 0x86 up move one higher, so 0 to 254 covers each byte but 0x86 with equal
        // chance: 0x85 stays, 0x86 becomes 0x87 and 254 becomes 255.
        const int value = byte(random_);
        bytes += static_cast<char>(value >= 0x86 ? value + 1 : value);
    }
    // A frame whose checksum is wrong.
    QByteArray damaged = CncPacket{CncPacketType::statusResponse, QByteArrayLiteral("damaged")}.encoded();
    // The third byte from the end is the low half of the checksum. XOR with a non-zero value is
    // bound to change it.
    damaged[damaged.size() - 3] = static_cast<char>(damaged[damaged.size() - 3] ^ 0x5A);
    bytes += damaged;
    // An intact frame of a type no machine sends.
    QByteArray unknown = CncPacket{CncPacketType::statusResponse, QByteArrayLiteral("unknown")}.encoded();
    unknown[4] = 0;
    // The type byte is covered by the checksum, which must be computed anew after the change. It
    // spans what lies between the two leading bytes and the last four, which are the checksum and
    // two closing bytes.
    const quint16 checksum = CRC16CCITT::checksum(QByteArrayView(unknown).sliced(2, unknown.size() - 6));
    unknown[unknown.size() - 4] = static_cast<char>(checksum >> 8);
    unknown[unknown.size() - 3] = static_cast<char>(checksum & 0xFF);
    bytes += unknown;
    // A header with an impossible length.
    bytes += QByteArrayLiteral("\x86\x68\x00\x02");
    return bytes;
}

// Single packets take the same path as batches, so latency, chatter, junk and splitting also apply
// to cancels and the final fileEnd.
asio::awaitable<void> SimulatedConnection::send(CncPacket packet)
{
    std::vector<CncPacket> packets;
    packets.push_back(std::move(packet));
    co_await sendAll(std::move(packets));
}

asio::awaitable<void> SimulatedConnection::sendAll(std::vector<CncPacket> packets)
{
    QByteArray bytes;
    for (const CncPacket& packet : packets) {
        if (options_.chatter) {
            bytes += CncPacket{CncPacketType::statusResponse, QByteArrayLiteral("<Idle|MPos:0.000,0.000,0.000>")}
                         .encoded();
        }
        if (options_.junk) {
            bytes += junk();
        }
        bytes += packet.encoded();
    }
    // Applied once per write, not per packet or piece. With a latency of 20 ms and a packet that
    // came in 5 ms ago, 15 ms remain.
    if (options_.latency.count() > 0) {
        // Counted from the arrival of what this write answers: the machine's own work is part of
        // the latency, not added to it.
        co_await waitUntil(lastArrival_.value_or(std::chrono::steady_clock::now()) + options_.latency);
    }
    if (options_.pieceSize <= 0) {
        co_await link_.sendFrame(std::move(bytes));
        co_return;
    }
    // With pieceSize 10, 25 bytes go out as 10, 10 and 5; mid() shortens the last piece by itself.
    for (qsizetype offset = 0; offset < bytes.size(); offset += options_.pieceSize) {
        co_await link_.sendFrame(bytes.mid(offset, options_.pieceSize));
    }
}

asio::awaitable<void> SimulatedConnection::waitUntil(std::chrono::steady_clock::time_point due)
{
    // A timer wakes an idle processor tens of microseconds late, and would add that to every
    // delay: it wakes early instead, and the last stretch is waited out on the clock.
    constexpr auto wakeEarly = std::chrono::microseconds(150);
    // For a moment 1 ms away the timer covers 850 microseconds and the loop below the rest. A
    // moment already past skips both.
    if (due - std::chrono::steady_clock::now() > wakeEarly) {
        timer_.expires_at(due - wakeEarly);
        co_await timer_.async_wait(asio::use_awaitable);
    }
    // This loop does not suspend, so nothing else on the thread runs until it ends.
    while (std::chrono::steady_clock::now() < due) { }
}

asio::awaitable<std::optional<CncPacket>> SimulatedConnection::receive()
{
    std::optional<CncPacket> packet = co_await link_.nextPacket();
    if (packet) {
        // Stamped before the log is written, so the time spent logging counts towards the latency.
        lastArrival_ = std::chrono::steady_clock::now();
        log_.record(id_, *packet);
    }
    co_return packet;
}

// Has no time limit: it waits until a match, a cancel or the end of the connection. Skipped
// packets have still been logged and have moved lastArrival_.
asio::awaitable<std::optional<CncPacket>> SimulatedConnection::awaitAnswer(
    CncPacketType type, std::optional<quint32> chunk)
{
    while (true) {
        std::optional<CncPacket> packet = co_await receive();
        if (!packet || packet->type == CncPacketType::fileCancel) {
            co_return std::nullopt;
        }
        if (packet->type != type) {
            continue;
        }
        // The size is tested before the number is read. Callers that pass a chunk rely on getting
        // at least 4 bytes back.
        if (chunk && (packet->payload.size() < 4 || readUInt32(packet->payload, 0) != *chunk)) {
            continue;
        }
        co_return packet;
    }
}

} // namespace quorvel::sim
