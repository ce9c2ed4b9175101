/*
 * Plays the machine's side of an upload: most tests build a session from file bytes, a name and a
 * chunk size, feed request packets to receive() and check the event that comes back. replyTo()
 * unwraps an answer, while failureOf() expects an exception and checks that the session came
 * through it unchanged. The session itself remembers the highest chunk asked for and the packet to
 * repeat, so the order of requests within a test matters. The last tests need no session: they
 * cover the escaping of filenames in the upload command and the reading of a file type out of
 * text.
 */
#include "transfer/MakeraUploadSession.h"
#include "protocol/MakeraPacketError.h"
#include "transfer/MakeraCapability.h"
#include "transfer/MakeraFilename.h"
#include "transfer/UploadError.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using Session = MakeraUploadSession;

// Values step by 7 modulo 251, so the pattern repeats every 251 bytes, which does not divide 8192.
// Chunk 1 therefore starts with 0 and chunk 2 with 116 (8192 * 7 % 251), and one chunk sent in
// place of another does not compare equal.
QByteArray numbered(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype index = 0; index < size; ++index) {
        bytes[index] = char(index * 7 % 251);
    }
    return bytes;
}

// The payload is given as hex digits, two per byte: "00000003" becomes the four bytes of a chunk
// number. Left out, the payload is empty.
MakeraPacket request(MakeraPacketType type, const char* hex = "")
{
    return MakeraPacket{type, QByteArray::fromHex(hex)};
}

MakeraPacket replyTo(Session& session, const MakeraPacket& packet)
{
    const auto event = session.receive(packet);
    EXPECT_TRUE(event && std::holds_alternative<Session::Reply>(*event));
    return std::get<Session::Reply>(*event).packet;
}

// Error is the exact type the caller expects. An exception of another type passes through the
// handler and fails the test by itself.
template <typename Error> Error failureOf(Session& session, const MakeraPacket& packet)
{
    // A full copy taken before the call, so the comparison covers whatever the session's
    // operator== covers, not only the highest sequence.
    const Session before = session;
    try {
        (void)session.receive(packet);
    } catch (const Error& error) {
        EXPECT_EQ(session, before) << "a refused request changed the session";
        return error;
    }
    ADD_FAILURE() << "request was answered";
    // There is no Error to return here, so the test is ended by an exception. It stands outside
    // the try block and cannot be caught by the handler above.
    throw std::logic_error("no error");
}

TEST(MakeraUploadSession, ChunkCountRoundsUp)
{
    struct Case {
        qsizetype size;
        qint64 chunks;
    };
    // The sizes sit on both sides of a boundary: 8192 bytes fill one chunk exactly, one more byte
    // opens a second, and 20000 bytes need two full chunks and a part. An empty file has no chunks
    // at all.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{8192, 1}, Case{8193, 2}, Case{20000, 3}}) {
        EXPECT_EQ(Session(numbered(c.size), "f.nc", 8192).chunkCount(), c.chunks) << c.size;
    }
}

TEST(MakeraUploadSession, AnswersLayoutChunksAndDigest)
{
    const QByteArray file = numbered(20000);
    Session session(file, "f.nc", 8192);

    // The layout answer is the chunk count in four bytes, then the chunk size in two, high byte
    // first: 00000003 is 3 chunks and 2000 is 8192.
    EXPECT_EQ(
        replyTo(session, request(MakeraPacketType::fileView)), request(MakeraPacketType::fileView, "000000032000"));
    // Chunk numbers start at 1, so chunk 3 begins at byte 2 * 8192 = 16384 and carries the
    // remaining 3616 bytes. The answer repeats the number in front of the data.
    const MakeraPacket last = replyTo(session, request(MakeraPacketType::fileData, "00000003"));
    EXPECT_EQ(last.type, MakeraPacketType::fileData);
    EXPECT_EQ(last.payload, QByteArray::fromHex("00000003") + file.mid(16384));
    // Bytes after the chunk number are ignored.
    EXPECT_EQ(replyTo(session, request(MakeraPacketType::fileData, "00000001ffffffff")).payload,
        QByteArray::fromHex("00000001") + file.left(8192));

    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Md5).toHex());
    EXPECT_EQ(session.md5(), md5);
    EXPECT_EQ(replyTo(session, request(MakeraPacketType::fileMD5)),
        (MakeraPacket{MakeraPacketType::fileMD5, md5.toLatin1()}));

    // The last chunk of an 8193-byte file carries one byte.
    Session odd(numbered(8193), "g.nc", 8192);
    // Four bytes of chunk number and one of data.
    EXPECT_EQ(replyTo(odd, request(MakeraPacketType::fileData, "00000002")).payload.size(), 5);
}

TEST(MakeraUploadSession, HighestSequenceFollowsChunksAndFallsBackAtEveryLayoutRequest)
{
    Session session(numbered(20000), "f.nc", 8192);
    (void)replyTo(session, request(MakeraPacketType::fileData, "00000001"));
    (void)replyTo(session, request(MakeraPacketType::fileData, "00000002"));
    (void)replyTo(session, request(MakeraPacketType::fileData, "00000001"));
    // Chunk 1 was asked for again after chunk 2, so this is the maximum so far and not the latest
    // number.
    EXPECT_EQ(session.highestSequence(), 2);
    (void)replyTo(session, request(MakeraPacketType::fileMD5));
    EXPECT_EQ(session.highestSequence(), 2);
    (void)replyTo(session, request(MakeraPacketType::fileView));
    // A layout request sets the count back to 0, where the digest request above left it alone.
    EXPECT_EQ(session.highestSequence(), 0);
}

TEST(MakeraUploadSession, RetryRepeatsTheLastAnswerOrTheOwnersDigest)
{
    Session session(numbered(20000), "f.nc", 8192);
    EXPECT_EQ(failureOf<UploadError>(session, request(MakeraPacketType::fileRetry)),
        UploadError::invalidResponse("Retry arrived before any transfer packet."));

    // The owner can supply a packet the session did not produce in answer to a request. It must be
    // set before the retry, which otherwise has nothing to repeat.
    const MakeraPacket digest{MakeraPacketType::fileMD5, session.md5().toUtf8()};
    session.setLastPacket(digest);
    EXPECT_EQ(replyTo(session, request(MakeraPacketType::fileRetry)), digest);

    // From here each answer replaces the stored packet, the owner's digest included, so a retry
    // repeats the chunk and later the layout.
    const MakeraPacket chunk = replyTo(session, request(MakeraPacketType::fileData, "00000002"));
    EXPECT_EQ(replyTo(session, request(MakeraPacketType::fileRetry)), chunk);
    const MakeraPacket layout = replyTo(session, request(MakeraPacketType::fileView));
    EXPECT_EQ(replyTo(session, request(MakeraPacketType::fileRetry)), layout);
}

TEST(MakeraUploadSession, RefusesChunksOutsideTheFileAndShortRequests)
{
    struct Case {
        qsizetype size;
        const char* number;
        const char* message;
    };
    // Both ends of the range are tried, 0 and one past the last chunk. The number is read as
    // unsigned, so ffffffff is reported as 4294967295 and not as -1. With an empty file the range
    // is 1...0, which refuses even chunk 1.
    for (const Case& c : {Case{20000, "00000000", "Requested chunk 0 is outside 1...3."},
             Case{20000, "00000004", "Requested chunk 4 is outside 1...3."},
             Case{20000, "ffffffff", "Requested chunk 4294967295 is outside 1...3."},
             Case{0, "00000001", "Requested chunk 1 is outside 1...0."}}) {
        Session session(numbered(c.size), "f.nc", 8192);
        EXPECT_EQ(failureOf<UploadError>(session, request(MakeraPacketType::fileData, c.number)),
            UploadError::invalidResponse(c.message));
    }
    Session session(numbered(20000), "f.nc", 8192);
    // Three bytes cannot hold a chunk number, so this fails as a packet error before there is a
    // number to compare with the range.
    EXPECT_EQ(failureOf<MakeraPacketError>(session, request(MakeraPacketType::fileData, "000001")).kind(),
        MakeraPacketError::Kind::truncated);
}

TEST(MakeraUploadSession, EndCancelAndInformationalPackets)
{
    Session session(numbered(100), "f.nc", 8192);
    // End and cancel are reported as events without a reply. The same session reports both in
    // turn, so a finished session still takes packets.
    EXPECT_EQ(session.receive(request(MakeraPacketType::fileEnd, "0102")), Session::Event(Session::Finished{}));
    EXPECT_EQ(
        session.receive(request(MakeraPacketType::fileCancel, "03")), Session::Event(Session::CancelledByMachine{}));
    for (const auto type : {MakeraPacketType::statusResponse, MakeraPacketType::normalInfo, MakeraPacketType::fileStart,
             MakeraPacketType::controlMulti}) {
        EXPECT_EQ(session.receive(request(type, "6f6b")), std::nullopt);
    }
    // None of these packets was answered, so there is still nothing for a retry to repeat.
    EXPECT_FALSE(session.lastPacket());
}

TEST(MakeraFilename, UploadCommandEscapesWhatTheMachineWouldExpand)
{
    EXPECT_EQ(MakeraFilename::uploadCommand("my part!.nc"), QByteArray("upload /sd/gcodes/my\x01part\x04.nc\n"));
    // Space, ?, *, ! and ~ become the bytes 1 to 5. The literal is split because a hex escape
    // takes in every hex digit that follows: "\x01b" would be one character, not byte 1 and a b.
    EXPECT_EQ(MakeraFilename::uploadCommand("a b?c*d!e~f.gcode"),
        QByteArray("upload /sd/gcodes/a\x01"
                   "b\x02"
                   "c\x03"
                   "d\x04"
                   "e\x05"
                   "f.gcode\n"));
    EXPECT_EQ(MakeraFilename::uploadCommand(QString::fromUtf8("Fräse.cnc")),
        QByteArray("upload /sd/gcodes/Fr\xc3\xa4se.cnc\n"));
    // The remote path keeps the name as written; the escapes belong to the command alone.
    EXPECT_EQ(MakeraFilename::remotePath("my part!.nc"), "/sd/gcodes/my part!.nc");
}

TEST(MakeraFilename, NamesThatCouldLeaveTheFolderAreRefused)
{
    // "." and ".." hold no separator but are refused with the same message.
    for (const char* name : {"a/b.nc", "a\\b.nc", ".", "..", "\\", "/x.nc"}) {
        try {
            (void)MakeraFilename::uploadCommand(name);
            ADD_FAILURE() << name << " was accepted";
        } catch (const UploadError& error) {
            EXPECT_EQ(error, UploadError::rejected("The filename contains a path separator.")) << name;
        }
    }
    // The dot rule applies to the whole name, so a name that merely starts with two dots passes.
    EXPECT_NO_THROW((void)MakeraFilename::uploadCommand("..nc"));
}

TEST(MakeraCapability, FileTypeIsTheFirstWellFormedAssignment)
{
    struct Case {
        const char* text;
        std::optional<QString> fileType;
    };
    // The key is case-sensitive and may stand anywhere in the text, with spaces or tabs around the
    // equals sign. The value ends at the first character that does not fit, so "ab-c" gives "ab",
    // and a value of blanks only counts as no assignment.
    for (const Case& c : {Case{"ftype = abc", "abc"}, Case{"ftype\t=\t abc", "abc"}, Case{"ftype=abc1\n", "abc1"},
             Case{"state ok, ftype=lz; ftype=raw", "lz"}, Case{"ftype = ab-c", "ab"}, Case{"FTYPE=abc", std::nullopt},
             Case{"ftype=   ", std::nullopt}, Case{"ftype: abc", std::nullopt}, Case{"", std::nullopt}}) {
        EXPECT_EQ(MakeraCapability::fileType(c.text), c.fileType) << c.text;
    }
}

} // namespace
} // namespace quorvel
