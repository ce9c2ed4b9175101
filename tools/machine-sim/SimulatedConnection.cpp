/*
 * Plays the machine's side of an upload over one blocking socket. serve() reads packets until the
 * connection ends and hands the first upload command to transfer(), which asks for the digest, the
 * chunk layout and then the chunks in batches, checks the result and stores the file. Bytes pass
 * from readSome() through the parser to receive(), and awaitAnswer() picks out the packet that is
 * waited for. Replies go through sendAll(), which adds the configured noise, delay and splitting.
 * closed_ ends both directions, and a stop request shuts the socket down to wake a blocked call.
 */
#include "SimulatedConnection.h"

#include "UploadCommandReader.h"
#include "protocol/ByteReaders.h"
#include "protocol/CRC16CCITT.h"

#include <QDir>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace quorvel::sim {

namespace {

// Larger layouts are refused rather than allocated.
constexpr qint64 maximumFileSize = qint64(1) << 30;

CncPacket request(CncPacketType type, QByteArray payload = {})
{
    return CncPacket{type, std::move(payload)};
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    // Filled from the last byte backwards: 0x00000102 becomes 00 00 01 02.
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

// Maps the whole buffer in one call, in huge pages where the system offers them: a page fault
// for every other chunk would cost the machine more than the chunk's checksum.
void prefault(QByteArray& buffer)
{
#ifdef MADV_POPULATE_WRITE
    if (buffer.isEmpty()) {
        return;
    }
    char* const data = buffer.data();
    const auto size = static_cast<std::uintptr_t>(buffer.size());
    const auto address = reinterpret_cast<std::uintptr_t>(data);
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t hugePage = std::uintptr_t(2) << 20;
    // The start is rounded up and the end down, so the advice covers only whole 2 MiB pages inside
    // the buffer. 4 MiB at 0x300000 gives 0x400000 to 0x600000, one huge page; a small buffer may
    // give none, and the end is then not above the start.
    const std::uintptr_t hugeBegin = (address + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t hugeEnd = (address + size) & ~(hugePage - 1);
    if (hugeEnd > hugeBegin) {
        (void)madvise(data + (hugeBegin - address), hugeEnd - hugeBegin, MADV_HUGEPAGE);
    }
#endif
    // madvise takes only a page-aligned start, so the range is stretched back to the beginning of
    // the buffer's first page.
    const auto misalignment = address % static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // Older kernels refuse the advice; the pages then come one fault at a time.
    (void)madvise(data - misalignment, size + misalignment, MADV_POPULATE_WRITE);
#else
    (void)buffer;
#endif
}

} // namespace

// The seed plus the id gives each connection its own random sequence, which a run with the same
// seed repeats. The stop callback shuts the socket down from the thread that requests the stop, or
// right here if the stop was requested before.
SimulatedConnection::SimulatedConnection(
    int descriptor, const SimulatorOptions& options, PacketLog& log, int id, std::stop_token stop)
    : socket_(descriptor),
      options_(options),
      log_(log),
      id_(id),
      random_(options.seed + static_cast<quint32>(id)),
      stop_(stop),
      shutdownOnStop_(std::move(stop), [this] { socket_.shutdown(); })
{ }

void SimulatedConnection::report(const QString& text) const
{
    std::fprintf(stderr, "quorvel-sim: connection %d: %s\n", id_, text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Returns the outcome of the one upload this connection may carry, or noUpload when the peer left
// without starting one.
ConnectionOutcome SimulatedConnection::serve()
{
    auto outcome = ConnectionOutcome::noUpload;
    try {
        while (true) {
            const std::optional<CncPacketView> packet = receive();
            if (!packet) {
                break;
            }
            if (packet->type == CncPacketType::controlMulti && packet->payload == QByteArrayView("ftype")) {
                // Without a configured file type the question stays unanswered.
                if (options_.fileType) {
                    send(request(
                        CncPacketType::controlMulti, QByteArrayLiteral("ftype = ") + options_.fileType->toUtf8()));
                }
            } else if (packet->type == CncPacketType::fileStart && outcome == ConnectionOutcome::noUpload) {
                // transfer() never returns noUpload, so a later fileStart is read and ignored
                // while the loop goes on until the connection ends.
                outcome = transfer(packet->payload.toByteArray());
            }
        }
    } catch (const std::system_error& error) {
        // A machine told to stop shut its own socket down: nothing was lost that the report would tell.
        if (!stop_.stop_requested()) {
            report(QStringLiteral("connection lost: %1").arg(QString::fromStdString(error.code().message())));
        }
        // An exception out of transfer() leaves the outcome at noUpload and so counts as failed.
        // An outcome that was already returned is kept, even if the connection breaks afterwards.
        if (outcome == ConnectionOutcome::noUpload) {
            outcome = ConnectionOutcome::failed;
        }
    }
    socket_.close();
    return outcome;
}

void SimulatedConnection::refuse(const QString& reason)
{
    report(reason);
    send(request(CncPacketType::fileCancel));
}

// Takes one upload from its command to the stored file. Where the machine objects, refuse() tells
// the peer with a fileCancel; where awaitAnswer() comes back empty, the peer has cancelled or is
// gone and nothing more is sent. A failing send throws through to serve().
ConnectionOutcome SimulatedConnection::transfer(const QByteArray& command)
{
    const std::optional<QString> name = fileNameFromUploadCommand(command);
    if (!name) {
        refuse(QStringLiteral("refused the upload command"));
        return ConnectionOutcome::failed;
    }
    // The uploader sends its digest unasked right after the command.
    const std::optional<CncPacketView> digestPacket = awaitAnswer(CncPacketType::fileMD5, std::nullopt);
    if (!digestPacket) {
        return ConnectionOutcome::failed;
    }
    // Copied because it is compared only at the end, after many more packets have gone through the
    // parser.
    const QByteArray digest = digestPacket->payload.toByteArray();
    if (options_.askDigest) {
        send(request(CncPacketType::fileMD5));
        const std::optional<CncPacketView> again = awaitAnswer(CncPacketType::fileMD5, std::nullopt);
        if (!again) {
            return ConnectionOutcome::failed;
        }
        if (again->payload != QByteArrayView(digest)) {
            refuse(QStringLiteral("the digest changed when asked again"));
            return ConnectionOutcome::failed;
        }
    }

    send(request(CncPacketType::fileView));
    const std::optional<CncPacketView> layout = awaitAnswer(CncPacketType::fileView, std::nullopt);
    if (!layout) {
        return ConnectionOutcome::failed;
    }
    if (layout->payload.size() != 6) {
        refuse(QStringLiteral("the chunk layout is not 6 bytes long"));
        return ConnectionOutcome::failed;
    }
    const quint32 chunkCount = readUInt32(layout->payload, 0);
    const quint16 chunkSize = readUInt16(layout->payload, 4);
    // The product is taken in 64 bits, as count and size together can exceed 32. With chunks of
    // 8192 bytes, 131072 of them are exactly the limit and pass. A size of 0 must stop here
    // because the digest divides by it. A count of 0 passes and stands for an empty file.
    if (chunkSize == 0 || qint64(chunkCount) * chunkSize > maximumFileSize) {
        refuse(QStringLiteral("unusable chunk layout: %1 chunks of %2 bytes").arg(chunkCount).arg(chunkSize));
        return ConnectionOutcome::failed;
    }

    // Left uninitialized because each chunk is written before it is hashed.
    QByteArray data(qsizetype(chunkCount) * chunkSize, Qt::Uninitialized);
    prefault(data);
    // Declared after the buffer so that it is destroyed first: on an early return its thread is
    // joined before the bytes go. The buffer must not be reallocated until finish() has run.
    ArrivingFileDigest arrivingDigest(data.constData(), chunkCount, chunkSize);
    qint64 fileSize = qint64(chunkCount) * chunkSize;
    const std::vector<quint32> plan = requestPlan(chunkCount);
    // From the first request to the last answer: the figure the benchmarks compare.
    const auto chunksBegin = std::chrono::steady_clock::now();
    // Counts the answers to planned requests, repeats included, but not the answers to retries.
    int received = 0;
    // The configured faults are looked at only between batches, and batchSize() cuts the batches
    // so that one ends exactly at a fault's count. When two faults share a count, the one tested
    // first wins. A fault whose count is the plan's full length does not happen, since the loop
    // has ended by then.
    for (std::size_t next = 0; next < plan.size();) {
        if (options_.silentAfter && received >= *options_.silentAfter) {
            report(QStringLiteral("falling silent after %1 chunks").arg(received));
            // The connection stays open: serve() goes on reading what the peer sends.
            return ConnectionOutcome::failed;
        }
        if (options_.cancelAfter && received >= *options_.cancelAfter) {
            report(QStringLiteral("cancelling after %1 chunks").arg(received));
            send(request(CncPacketType::fileCancel));
            return ConnectionOutcome::failed;
        }
        if (options_.closeAfter && received >= *options_.closeAfter) {
            report(QStringLiteral("closing the connection after %1 chunks").arg(received));
            socket_.close();
            // Makes receive() report the end once the parsed packets are used up, so that serve()
            // leaves its loop too.
            closed_ = true;
            return ConnectionOutcome::failed;
        }
        if (options_.endAfter && received >= *options_.endAfter) {
            report(QStringLiteral("reporting the end of the file after %1 chunks").arg(received));
            send(request(CncPacketType::fileEnd));
            return ConnectionOutcome::failed;
        }
        if (options_.invalidChunkAfter && received >= *options_.invalidChunkAfter) {
            report(QStringLiteral("asking for chunk %1 of %2").arg(quint64(chunkCount) + 1).arg(chunkCount));
            // Cannot wrap around, as the size limit above keeps the count at 2^30 or less.
            send(chunkRequest(chunkCount + 1));
            return ConnectionOutcome::failed;
        }

        const std::size_t count = batchSize(received, plan.size() - next);
        std::vector<CncPacket> requests;
        requests.reserve(count);
        for (std::size_t index = next; index < next + count; ++index) {
            requests.push_back(chunkRequest(plan[index]));
        }
        // The whole batch goes out before its first answer is read. The answers are then awaited
        // in the order of the requests, and one that comes ahead of its turn is skipped, not kept.
        sendAll(std::move(requests));
        for (std::size_t index = next; index < next + count; ++index) {
            const quint32 chunk = plan[index];
            const std::optional<CncPacketView> answer = awaitAnswer(CncPacketType::fileData, chunk);
            if (!answer) {
                return ConnectionOutcome::failed;
            }
            // Not negative: given a chunk number, awaitAnswer() returns only payloads of at least
            // 4 bytes.
            const qsizetype length = answer->payload.size() - 4;
            const bool isLast = chunk == chunkCount;
            // With chunks of 8192 bytes, a file of 20000 has two full chunks and a last one of
            // 3616. This check also keeps storeChunk() within the chunk's place in the buffer.
            if (isLast ? (length < 1 || length > chunkSize) : length != chunkSize) {
                refuse(QStringLiteral("chunk %1 holds %2 bytes").arg(chunk).arg(length));
                return ConnectionOutcome::failed;
            }
            storeChunk(arrivingDigest, data.data() + qsizetype(chunk - 1) * chunkSize, answer->payload.sliced(4), chunk,
                isLast);
            if (isLast) {
                // Worked out from the chunk's number because the last chunk may arrive at any
                // point of the plan: 2 × 8192 + 3616 = 20000.
                fileSize = qint64(chunk - 1) * chunkSize + length;
            }
            ++received;
        }
        // Due when the batch passed a multiple of retryEvery: with 5, going from 4 to 8 received
        // turns 0 into 1. A batch that passes several multiples still causes a single retry.
        const bool retryDue = options_.retryEvery > 0
            && (received / options_.retryEvery) != ((received - static_cast<int>(count)) / options_.retryEvery);
        if (retryDue) {
            // A retry repeats the last answer, which belongs to the last request of the batch.
            const quint32 chunk = plan[next + count - 1];
            send(request(CncPacketType::fileRetry));
            const std::optional<CncPacketView> again = awaitAnswer(CncPacketType::fileData, chunk);
            if (!again) {
                return ConnectionOutcome::failed;
            }
            const qsizetype offset = qsizetype(chunk - 1) * chunkSize;
            // The length is tested first so that the comparison stays inside the buffer. The
            // repeated bytes are only compared, not stored, which leaves the digest's thread
            // undisturbed.
            if (again->payload.size() - 4 > data.size() - offset
                || std::memcmp(again->payload.data() + 4, data.constData() + offset, again->payload.size() - 4) != 0) {
                refuse(QStringLiteral("the retried chunk %1 differs").arg(chunk));
                return ConnectionOutcome::failed;
            }
        }
        next += count;
    }

    // Taken before finish(), so the hashing still left is not part of the figure.
    const std::chrono::duration<double> chunkPhase = std::chrono::steady_clock::now() - chunksBegin;
    const QByteArray md5 = arrivingDigest.finish(fileSize);
    // Only after finish(), which has joined the thread that reads this buffer.
    data.truncate(fileSize);
    // Compared byte for byte with toHex() output, so the announced digest must be in lowercase
    // hex.
    if (md5 != digest) {
        refuse(QStringLiteral("MD5 mismatch: announced %1, received %2")
                   .arg(QString::fromLatin1(digest), QString::fromLatin1(md5)));
        return ConnectionOutcome::failed;
    }
    // QSaveFile writes to a temporary file that commit() renames, so a failure leaves no
    // half-written file under the name.
    QSaveFile file(QDir(options_.folder).filePath(*name));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        refuse(QStringLiteral("cannot store %1: %2").arg(*name, file.errorString()));
        return ConnectionOutcome::failed;
    }
    report(QStringLiteral("stored %1 (%2 bytes, chunks in %3 s)")
               .arg(*name)
               .arg(data.size())
               .arg(chunkPhase.count(), 0, 'f', 6));
    if (options_.checkTime.count() > 0) {
        waitUntil(std::chrono::steady_clock::now() + options_.checkTime);
    }
    send(request(CncPacketType::fileEnd));
    return ConnectionOutcome::stored;
}

void SimulatedConnection::storeChunk(
    ArrivingFileDigest& digest, char* target, QByteArrayView bytes, quint32 chunk, bool isLast)
{
    // The digest's thread may be reading an arrived chunk: a repeat that brings the same bytes leaves
    // it alone, one that differs ends the hashing ahead before it overwrites the chunk. The last
    // chunk is never read ahead.
    if (!isLast && digest.hasArrived(chunk)) {
        // A chunk that is not the last is always chunkSize bytes long here, so this compares all
        // of it.
        if (std::memcmp(target, bytes.data(), bytes.size()) == 0) {
            return;
        }
        digest.startOver();
    }
    std::memcpy(target, bytes.data(), bytes.size());
    // Must follow the copy: arrived() releases the chunk to the hashing thread, which may read it
    // at once.
    digest.arrived(chunk);
}

// Shortens a batch so that it ends exactly at the next fault. With 8 requests per write, 5
// received and cancelAfter at 10, the batch is 5. Faults at or below `received` are left out, as
// transfer() has returned for them. requestsPerWrite must be at least 1, or transfer() would not
// advance.
std::size_t SimulatedConnection::batchSize(int received, std::size_t remaining) const
{
    std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(options_.requestsPerWrite), remaining);
    for (const std::optional<int>& fault : {options_.silentAfter, options_.cancelAfter, options_.closeAfter,
             options_.invalidChunkAfter, options_.endAfter}) {
        if (fault && *fault > received) {
            count = std::min<std::size_t>(count, static_cast<std::size_t>(*fault - received));
        }
    }
    return count;
}

// Lists the chunk numbers, counted from 1, in the order in which they are asked for.
std::vector<quint32> SimulatedConnection::requestPlan(quint32 chunkCount)
{
    std::vector<quint32> order(chunkCount);
    for (quint32 index = 0; index < chunkCount; ++index) {
        order[index] = index + 1;
    }
    if (options_.order == ChunkOrder::descending) {
        std::reverse(order.begin(), order.end());
    } else if (options_.order == ChunkOrder::shuffled) {
        // junk() draws from the same generator and may have run before, so switching junk on
        // changes the shuffled order for the same seed.
        std::shuffle(order.begin(), order.end(), random_);
    }
    // Also keeps 0 away from the division and the remainder below.
    if (options_.repeatEvery == 0) {
        return order;
    }
    std::vector<quint32> plan;
    plan.reserve(order.size() + order.size() / static_cast<std::size_t>(options_.repeatEvery));
    for (std::size_t index = 0; index < order.size(); ++index) {
        plan.push_back(order[index]);
        // Counts places in the order, not chunk numbers, and the repeat follows directly: five
        // ascending chunks with repeatEvery 2 give 1 2 2 3 4 4 5.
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
        const int value = byte(random_);
        // Spreads 0 to 254 over every byte value but 0x86: 0x85 stays, 0x86 becomes 0x87 and 254
        // becomes 255.
        bytes += static_cast<char>(value >= 0x86 ? value + 1 : value);
    }
    // A frame whose checksum is wrong.
    QByteArray damaged = CncPacket{CncPacketType::statusResponse, QByteArrayLiteral("damaged")}.encoded();
    // Flips bits in the checksum's low byte; XOR with a value other than 0 is sure to change it.
    damaged[damaged.size() - 3] = static_cast<char>(damaged[damaged.size() - 3] ^ 0x5A);
    bytes += damaged;
    // An intact frame of a type no machine sends.
    QByteArray unknown = CncPacket{CncPacketType::statusResponse, QByteArrayLiteral("unknown")}.encoded();
    unknown[4] = 0;
    // The type byte is covered by the checksum, so it is computed anew. It leaves out the first 2
    // bytes and the last 4, of which the first two are the checksum itself, high byte first.
    const quint16 checksum = CRC16CCITT::checksum(QByteArrayView(unknown).sliced(2, unknown.size() - 6));
    unknown[unknown.size() - 4] = static_cast<char>(checksum >> 8);
    unknown[unknown.size() - 3] = static_cast<char>(checksum & 0xFF);
    bytes += unknown;
    // A header with an impossible length.
    bytes += QByteArrayLiteral("\x86\x68\x00\x02");
    return bytes;
}

void SimulatedConnection::send(CncPacket packet)
{
    std::vector<CncPacket> packets;
    packets.push_back(std::move(packet));
    sendAll(std::move(packets));
}

// Joins the packets into one buffer, each with its own chatter and junk in front, so that a batch
// leaves in one write unless pieceSize splits it.
void SimulatedConnection::sendAll(std::vector<CncPacket> packets)
{
    // Once the connection is closed, packets are dropped silently instead of failing on the
    // socket.
    if (closed_) {
        return;
    }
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
    if (options_.latency.count() > 0) {
        // Counted from the arrival of what this write answers: the machine's own work is part of
        // the latency, not added to it.
        waitUntil(lastArrival_.value_or(std::chrono::steady_clock::now()) + options_.latency);
    }
    // With a pieceSize of 4, 10 bytes go out as 4, 4 and 2.
    const qsizetype piece = options_.pieceSize > 0 ? options_.pieceSize : bytes.size();
    for (qsizetype offset = 0; offset < bytes.size(); offset += piece) {
        const auto length = static_cast<std::size_t>(std::min(piece, bytes.size() - offset));
        socket_.sendAll(bytes.constData() + offset, length);
    }
}

void SimulatedConnection::waitUntil(std::chrono::steady_clock::time_point due)
{
    // A sleep wakes an idle processor tens of microseconds late, and would add that to every
    // delay: it wakes early instead, and the last stretch is waited out on the clock.
    constexpr auto wakeEarly = std::chrono::microseconds(150);
    // For a time 1 ms ahead this sleeps about 850 µs and spins for the rest; a time already past
    // returns at once.
    if (due - std::chrono::steady_clock::now() > wakeEarly) {
        std::unique_lock lock(sleepMutex_);
        (void)sleep_.wait_until(lock, stop_, due - wakeEarly, [] { return false; });
        // A stop request ends the sleep early, and the wait is given up. The spin below does not
        // look for it, but lasts 150 µs at most.
        if (stop_.stop_requested()) {
            return;
        }
    }
    while (std::chrono::steady_clock::now() < due) { }
}

std::optional<CncPacketView> SimulatedConnection::receive()
{
    while (true) {
        // The parser is emptied before the socket is read, since one arrival can hold several
        // packets. This also hands out packets that came in before the connection closed.
        const std::optional<CncPacketView> packet = parser_.nextView();
        if (packet) {
            log_.record(id_, *packet);
            return packet;
        }
        if (closed_) {
            return std::nullopt;
        }
        const bool open = readSome();
        if (!open) {
            closed_ = true;
            return std::nullopt;
        }
    }
}

bool SimulatedConnection::readSome()
{
    // Blocks until the peer's bytes are there: one system call per arrival, and no readiness to
    // re-arm between a request and its answer.
    const std::size_t count = socket_.receiveSome(readBuffer_.data(), readBuffer_.size());
    if (count == 0) {
        return false;
    }
    // Set anew by each receive, so the latency counts from the newest bytes, not from the start of
    // a packet.
    lastArrival_ = std::chrono::steady_clock::now();
    parser_.append(QByteArrayView(readBuffer_.data(), static_cast<qsizetype>(count)));
    return true;
}

// Waits for a packet of the given type and, if given, chunk number. Others are dropped, though
// receive() has logged them. An empty result means a fileCancel or the end of the connection, and
// the caller cannot tell which.
std::optional<CncPacketView> SimulatedConnection::awaitAnswer(CncPacketType type, std::optional<quint32> chunk)
{
    while (true) {
        std::optional<CncPacketView> packet = receive();
        if (!packet || packet->type == CncPacketType::fileCancel) {
            return std::nullopt;
        }
        if (packet->type != type) {
            continue;
        }
        if (chunk && (packet->payload.size() < 4 || readUInt32(packet->payload, 0) != *chunk)) {
            continue;
        }
        return packet;
    }
}

} // namespace quorvel::sim
