/*
 * Feeds hand-built request packets to an upload session and checks the event each one yields, with
 * neither a connection nor a file on disk involved. The session itself answers layout and digest
 * requests with a reply packet, but for a chunk it merely names the number, and its owner builds
 * the packet. What the owner then records through setLastPacket or setLastChunk decides how a
 * retry is answered, so the order of those calls matters. The remaining tests cover the upload
 * command's escaping and refusal of filenames, and how a file type is picked out of text.
 */
#include "transfer/CncUploadSession.h"
#include "protocol/CncPacketError.h"
#include "support/QtPrinters.h"
#include "transfer/CncCapability.h"
#include "values/CncFilename.h"
#include "values/UploadError.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using Session = CncUploadSession;

const QString digest = QStringLiteral("0123456789abcdef0123456789abcdef");

// Because 251 is prime, the pattern holds 251 different values before it repeats. As 8192 is no
// multiple of 251, chunks cut at different multiples of 8192 start with different bytes: offset
// 8192 gives 160 * 7 % 251 = 116, offset 16384 gives 69 * 7 % 251 = 232.
QByteArray numbered(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype index = 0; index < size; ++index) {
        bytes[index] = char(index * 7 % 251);
    }
    return bytes;
}

// The payload is written as hex digits, two per byte, so "00000003" becomes four bytes. Without
// the argument the payload is empty.
CncPacket request(CncPacketType type, const char* hex = "")
{
    return CncPacket{type, QByteArray::fromHex(hex)};
}

CncPacket replyTo(Session& session, const CncPacket& packet)
{
    const auto event = session.receive(packet);
    EXPECT_TRUE(event && std::holds_alternative<Session::Reply>(*event));
    return std::get<Session::Reply>(*event).packet;
}

// The chunk the session asks its owner to send.
quint32 chunkWanted(Session& session, const CncPacket& packet)
{
    const auto event = session.receive(packet);
    EXPECT_TRUE(event && std::holds_alternative<Session::SendChunk>(*event));
    return std::get<Session::SendChunk>(*event).number;
}

// Answers a request as the uploader does, whatever it asks for.
void answer(Session& session, const CncPacket& packet)
{
    if (packet.type == CncPacketType::fileData) {
        (void)chunkWanted(session, packet);
    } else {
        (void)replyTo(session, packet);
    }
}

// Returns the error so that the caller can compare its message or kind. An exception of another
// type is not caught here and fails the test by itself.
template <typename Error> Error failureOf(Session& session, const CncPacket& packet)
{
    // The copy is compared after the throw: a refused request must leave no trace, for instance in
    // the highest sequence or the last packet.
    const Session before = session;
    try {
        (void)session.receive(packet);
    } catch (const Error& error) {
        EXPECT_EQ(session, before) << "a refused request changed the session";
        return error;
    }
    ADD_FAILURE() << "request was answered";
    // ADD_FAILURE does not leave the function, and there is no Error to return, so this throw ends
    // the test.
    throw std::logic_error("no error");
}

TEST(CncUploadSession, ChunkCountRoundsUp)
{
    struct Case {
        qint64 size;
        qint64 chunks;
    };
    // The sizes sit on both sides of a chunk border: 8192 bytes fill one chunk exactly, 8193 need
    // a second. 20000 is two full chunks plus 3616 bytes, hence 3, and an empty file has none.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{8192, 1}, Case{8193, 2}, Case{20000, 3}}) {
        EXPECT_EQ(Session(c.size, "f.nc", 8192, digest).chunkCount(), c.chunks) << c.size;
    }
}

TEST(CncUploadSession, AnswersLayoutAndDigestAndNamesTheChunksToSend)
{
    Session session(20000, "f.nc", 8192, digest);

    // The layout reply is the chunk count in four bytes, high byte first, then the chunk size in
    // two: 00000003 is 3 and 2000 is 8192 in hex.
    EXPECT_EQ(replyTo(session, request(CncPacketType::fileView)), request(CncPacketType::fileView, "000000032000"));
    EXPECT_EQ(chunkWanted(session, request(CncPacketType::fileData, "00000003")), 3U);
    // Bytes after the chunk number are ignored.
    EXPECT_EQ(chunkWanted(session, request(CncPacketType::fileData, "00000001ffffffff")), 1U);
    // The digest travels as its 32 hex characters in Latin-1, not as 16 raw bytes.
    EXPECT_EQ(
        replyTo(session, request(CncPacketType::fileMD5)), (CncPacket{CncPacketType::fileMD5, digest.toLatin1()}));

    const QByteArray file = numbered(20000);
    // Chunks are numbered from 1, so chunk 3 starts at 2 * 8192 = 16384 and holds the last 3616
    // bytes. The payload repeats the four-byte number in front of the data.
    EXPECT_EQ(Session::chunkPacket(3, QByteArrayView(file).sliced(16384)),
        (CncPacket{CncPacketType::fileData, QByteArray::fromHex("00000003") + file.mid(16384)}));
    // The last chunk of an 8193-byte file carries one byte.
    EXPECT_EQ(Session::chunkPacket(2, QByteArrayView(file).sliced(8192, 1)).payload.size(), 5);
}

TEST(CncUploadSession, HighestSequenceFollowsChunksAndFallsBackAtEveryLayoutRequest)
{
    Session session(20000, "f.nc", 8192, digest);
    answer(session, request(CncPacketType::fileData, "00000001"));
    answer(session, request(CncPacketType::fileData, "00000002"));
    // Asking for chunk 1 again after chunk 2 must not lower the highest sequence, which stays at
    // 2.
    answer(session, request(CncPacketType::fileData, "00000001"));
    EXPECT_EQ(session.highestSequence(), 2);
    answer(session, request(CncPacketType::fileMD5));
    EXPECT_EQ(session.highestSequence(), 2);
    // A layout request starts the sequence over at 0, whereas the digest request above left it
    // alone.
    answer(session, request(CncPacketType::fileView));
    EXPECT_EQ(session.highestSequence(), 0);
}

TEST(CncUploadSession, RetryRepeatsTheLastAnswerOrTheOwnersDigestOrChunk)
{
    Session session(20000, "f.nc", 8192, digest);
    EXPECT_EQ(failureOf<UploadError>(session, request(CncPacketType::fileRetry)),
        UploadError::invalidResponse("Retry arrived before any transfer packet."));

    // No request has been answered yet, so this packet can come back on a retry only because the
    // owner stored it.
    const CncPacket digestPacket{CncPacketType::fileMD5, session.md5().toUtf8()};
    session.setLastPacket(digestPacket);
    EXPECT_EQ(replyTo(session, request(CncPacketType::fileRetry)), digestPacket);

    // The session's answer carries just the chunk number. For a retry to repeat the data, the
    // owner has to build the packet and hand it back through setLastPacket.
    const quint32 number = chunkWanted(session, request(CncPacketType::fileData, "00000002"));
    const CncPacket chunk = Session::chunkPacket(number, numbered(8192));
    session.setLastPacket(chunk);
    EXPECT_EQ(replyTo(session, request(CncPacketType::fileRetry)), chunk);
    // A reply made by the session is recorded without the owner's help and takes the place of the
    // stored chunk.
    const CncPacket layout = replyTo(session, request(CncPacketType::fileView));
    EXPECT_EQ(replyTo(session, request(CncPacketType::fileRetry)), layout);

    // An owner that keeps the chunk's frame is asked for a repeat of it, until another answer.
    session.setLastChunk(2);
    // After setLastChunk the session has a number but no bytes, so the retry becomes another
    // SendChunk. Its second field is true to mark a repeat of the kept frame.
    EXPECT_EQ(session.receive(request(CncPacketType::fileRetry)), Session::Event(Session::SendChunk{2, true}));
    EXPECT_EQ(replyTo(session, request(CncPacketType::fileView)), layout);
    EXPECT_EQ(replyTo(session, request(CncPacketType::fileRetry)), layout);
}

TEST(CncUploadSession, RefusesChunksOutsideTheFileAndShortRequests)
{
    struct Case {
        qint64 size;
        const char* number;
        const char* message;
    };
    // With 20000 bytes the valid numbers are 1 to 3, so 0 and 4 are the nearest misses. The
    // largest value must print as unsigned, not as -1. An empty file has the range 1...0, which no
    // number satisfies.
    for (const Case& c : {Case{20000, "00000000", "Requested chunk 0 is outside 1...3."},
             Case{20000, "00000004", "Requested chunk 4 is outside 1...3."},
             Case{20000, "ffffffff", "Requested chunk 4294967295 is outside 1...3."},
             Case{0, "00000001", "Requested chunk 1 is outside 1...0."}}) {
        Session session(c.size, "f.nc", 8192, digest);
        EXPECT_EQ(failureOf<UploadError>(session, request(CncPacketType::fileData, c.number)),
            UploadError::invalidResponse(c.message));
    }
    Session session(20000, "f.nc", 8192, digest);
    // Three bytes cannot hold the four-byte chunk number. That is a malformed packet, reported as
    // CncPacketError, unlike the well-formed but unacceptable numbers above, which give
    // UploadError.
    EXPECT_EQ(failureOf<CncPacketError>(session, request(CncPacketType::fileData, "000001")).kind(),
        CncPacketError::Kind::truncated);
}

TEST(CncUploadSession, EndCancelAndInformationalPackets)
{
    Session session(0, "f.nc", 8192, digest);
    // The payloads of end and cancel do not affect the event. An empty file may end without a
    // single chunk request.
    EXPECT_EQ(session.receive(request(CncPacketType::fileEnd, "0102")), Session::Event(Session::Finished{}));
    EXPECT_EQ(session.receive(request(CncPacketType::fileCancel, "03")), Session::Event(Session::CancelledByMachine{}));
    for (const auto type : {CncPacketType::statusResponse, CncPacketType::normalInfo, CncPacketType::fileStart,
             CncPacketType::controlMulti}) {
        EXPECT_EQ(session.receive(request(type, "6f6b")), std::nullopt);
    }
    // None of the packets above counts as an answer, so there is still nothing for a retry to
    // repeat.
    EXPECT_FALSE(session.lastPacket());
}

// The machine's end is final however many chunks it asked for: it got the digest first and may
// hold the file already. The session counts the distinct chunks asked for, for the log.
TEST(CncUploadSession, EndIsFinalAfterAnyNumberOfChunks)
{
    struct Case {
        const char* label;
        std::vector<const char*> chunks;
        qint64 requested;
    };
    // An empty string in the list stands for a layout request. In the last case the count still
    // reaches 3, so a layout request resets the highest sequence but not the set of chunks already
    // asked for.
    for (const Case& c : {Case{"nothing asked", {}, 0}, Case{"one chunk twice", {"00000001", "00000001"}, 1},
             Case{"all but the last", {"00000002", "00000001"}, 2},
             Case{"every chunk, a layout between", {"00000001", "00000002", "", "00000003"}, 3}}) {
        SCOPED_TRACE(c.label);
        Session session(20000, "f.nc", 8192, digest);
        for (const char* chunk : c.chunks) {
            answer(session, *chunk ? request(CncPacketType::fileData, chunk) : request(CncPacketType::fileView));
        }
        EXPECT_EQ(session.receive(request(CncPacketType::fileEnd)), Session::Event(Session::Finished{}));
        EXPECT_EQ(session.requestedChunks(), c.requested);
        // The file has three chunks, so the flag may be true only in the case that asked for three
        // different ones.
        EXPECT_EQ(session.allChunksRequested(), c.requested == 3);
    }
}

TEST(CncFilename, UploadCommandEscapesWhatTheMachineWouldExpand)
{
    EXPECT_EQ(CncFilename::uploadCommand("my part!.nc"), QByteArray("upload /sd/gcodes/my\x01part\x04.nc\n"));
    // Space, ?, *, ! and ~ become the bytes 1 to 5 in that order. The literal is split because a
    // hex escape takes in all hex digits that follow: "\x01b" would be the single byte 0x1b.
    EXPECT_EQ(CncFilename::uploadCommand("a b?c*d!e~f.gcode"),
        QByteArray("upload /sd/gcodes/a\x01"
                   "b\x02"
                   "c\x03"
                   "d\x04"
                   "e\x05"
                   "f.gcode\n"));
    EXPECT_EQ(
        CncFilename::uploadCommand(QString::fromUtf8("Fräse.cnc")), QByteArray("upload /sd/gcodes/Fr\xc3\xa4se.cnc\n"));
    // The remote path keeps the name as written; the escapes belong to the command line alone.
    EXPECT_EQ(CncFilename::remotePath("my part!.nc"), "/sd/gcodes/my part!.nc");
}

TEST(CncFilename, NamesThatCouldLeaveTheFolderAreRefused)
{
    // The names . and .. hold no separator but are refused with the same message, as they denote
    // folders.
    for (const char* name : {"a/b.nc", "a\\b.nc", ".", "..", "\\", "/x.nc"}) {
        try {
            (void)CncFilename::uploadCommand(name);
            ADD_FAILURE() << name << " was accepted";
        } catch (const UploadError& error) {
            EXPECT_EQ(error, UploadError::rejected("The filename contains a path separator.")) << name;
        }
    }
    // Leading dots alone are no reason to refuse: "..nc" is an ordinary name.
    EXPECT_NO_THROW((void)CncFilename::uploadCommand("..nc"));
}

// The job file refuses these names already; the command refuses them whatever its caller checked.
TEST(CncFilename, NamesWithControlCharactersAreRefused)
{
    // The bytes 1 and 5 are also escape codes in the command, so a raw one in a name could not be
    // told from an escaped space or tilde.
    for (const char* name :
        {"part\nplay x.nc", "a\rb.nc", "tab\there.nc", "nul\x01.nc", "x\x05y.nc", "del\x7f.nc", "esc\x1b[2J.nc"}) {
        try {
            (void)CncFilename::uploadCommand(QString::fromUtf8(name));
            ADD_FAILURE() << name << " was accepted";
        } catch (const UploadError& error) {
            EXPECT_EQ(error, UploadError::rejected("The filename contains a control character.")) << name;
        }
    }
    // U+0085 is a control character in Unicode too, yet it is accepted: in UTF-8 it is the two
    // bytes c2 85, neither of them below 0x20 or equal to 0x7f.
    EXPECT_NO_THROW((void)CncFilename::uploadCommand(QString::fromUtf8("caf\u00e9 \u0085.nc")));
}

TEST(CncCapability, FileTypeIsTheFirstWellFormedAssignment)
{
    struct Case {
        const char* text;
        std::optional<QString> fileType;
    };
    // The value runs up to the first character that is not a letter or digit, so "ab-c" gives "ab"
    // and "lz;" gives "lz". The key is case-sensitive, needs an equals sign, and yields nothing
    // when only blanks follow.
    for (const Case& c : {Case{"ftype = abc", "abc"}, Case{"ftype\t=\t abc", "abc"}, Case{"ftype=abc1\n", "abc1"},
             Case{"state ok, ftype=lz; ftype=raw", "lz"}, Case{"ftype = ab-c", "ab"}, Case{"FTYPE=abc", std::nullopt},
             Case{"ftype=   ", std::nullopt}, Case{"ftype: abc", std::nullopt}, Case{"", std::nullopt}}) {
        EXPECT_EQ(CncCapability::fileType(c.text), c.fileType) << c.text;
    }
}

} // namespace
} // namespace quorvel
