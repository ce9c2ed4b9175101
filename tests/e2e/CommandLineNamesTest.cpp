/*
 * Checks how file names survive the way from raw bytes through QString arguments to the machine
 * and to the terminal. Names that are valid UTF-8 have to reach the machine unchanged, with
 * escapes used only in the output; names that are not are refused with code 2 before a packet is
 * sent. Some tests run the program, others call argumentsFromBytes, holdsBytesNotUtf8 and
 * terminalText directly, and the refusal test uses two of these to build its expected text. The
 * last test covers the message of a check that times out.
 */
#include "cli/CliArguments.h"
#include "cli/CliCommands.h"
#include "support/CliProcess.h"
#include "support/JobFileFolder.h"
#include "support/QtPrinters.h"
#include "support/SimulatorProcess.h"
#include "support/UnresponsiveListener.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace quorvel::testing {
namespace {

// How `discover` shows a machine of that name: the first field of its line.
QString discoverShows(const QString& name)
{
    return discoveredMachineLine(
        Machine{name, std::nullopt, QStringLiteral("127.0.0.1"), 2222, ConnectionStatus::discovered})
        .section(QLatin1Char('\t'), 0, 0);
}

// Names that would reorder or hide text on a terminal reach the machine as they are and are
// written in the Uploaded line as `discover` writes a machine's name.
TEST(CommandLineNames, UploadedLineWritesTheNameAsDiscoverDoes)
{
    struct Case {
        const char* label;
        QString name;
        const char* shown;
    };
    const Case cases[] = {
        {"right-to-left override",
            QString::fromUtf8("invoice\xe2\x80\xae"
                              "cn.gcode"),
            "invoice\\u{202e}cn.gcode"},
        {"isolate", QString::fromUtf8("\xe2\x81\xa6part\xe2\x81\xa9.nc"), "\\u{2066}part\\u{2069}.nc"},
        // discover leaves the zero-width space as it is, and so does upload.
        {"zero-width space", QString::fromUtf8("part\xe2\x80\x8b.nc"), "part\xe2\x80\x8b.nc"},
    };
    const JobFileFolder folder;
    QStringList arguments{QStringLiteral("upload")};
    for (const Case& c : cases) {
        folder.write(c.name, "G0 X0\n");
        arguments << folder.filePath(c.name);
    }
    SimulatorProcess machine;
    arguments << QStringLiteral("--to") << machine.address() << QStringLiteral("--quiet");

    const CliResult result = runCli(arguments, QStringLiteral("0.1"));

    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(result.standardError, QString());
    QString expected;
    for (const Case& c : cases) {
        const QString shown = QString::fromUtf8(c.shown);
        EXPECT_EQ(discoverShows(c.name), shown) << c.label;
        expected += QStringLiteral("Uploaded %1 to %2 as /sd/gcodes/%1\n").arg(shown, machine.address());
        // Looked up by the raw name: escaping must not leak into the name that is sent.
        EXPECT_EQ(machine.received(c.name), QByteArray("G0 X0\n")) << c.label;
    }
    EXPECT_EQ(result.standardOutput, expected);
}

// Runs the CLI from a shell whose glob hands it the bytes of a name exactly as they are on disk,
// which a QStringList of arguments could not carry.
CliResult runCliOnBytes(const QString& folder, const QString& pattern, const QString& address)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // The words after the script become $0 and $1, so the program's path and the address are
    // quoted and untouched by the shell, while the pattern stands bare and is expanded. exec puts
    // the program in the shell's place, so the exit code is its own.
    process.start(QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("exec \"$0\" upload %1 --to \"$1\"").arg(pattern),
            QStringLiteral(QUORVEL_CLI_PATH), address});
    EXPECT_TRUE(process.waitForStarted(20000));
    return finishCli(process);
}

// A file or folder named with raw bytes; false when the file system refuses such a name.
bool makeNamedWithBytes(const QByteArray& path, bool folder)
{
    if (folder) {
        return ::mkdir(path.constData(), 0700) == 0;
    }
    const int descriptor = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return false;
    }
    const bool written = ::write(descriptor, "G0 X0\n", 6) == 6;
    ::close(descriptor);
    return written;
}

TEST(CommandLineNames, RefusesAFileWhoseNameIsNotUtf8BeforeSendingAnything)
{
    struct Case {
        const char* label;
        QByteArray folder;
        QByteArray name;
        const char* said;
    };
    // In the second name e2 80 ae is a complete override and is shown as one character, while the
    // following e2 80 lacks its third byte and is shown byte by byte. ed a0 80 would decode to
    // U+D800, a surrogate, which UTF-8 forbids. The last case is worded differently because the
    // folder is at fault, so renaming the file would not help.
    const Case cases[] = {
        {"a byte that starts nothing", {}, "part\xff.nc",
            "The name of the file \"part\\xff.nc\" is not valid UTF-8, which the machine's upload command cannot "
            "carry. Rename the file."},
        {"a sequence cut short, beside an override", {}, "\xe2\x80\xae\xe2\x80.nc",
            "The name of the file \"\\u{202e}\\xe2\\x80.nc\" is not valid UTF-8, which the machine's upload command "
            "cannot carry. Rename the file."},
        {"an encoded surrogate", {}, "\xed\xa0\x80.nc",
            "The name of the file \"\\xed\\xa0\\x80.nc\" is not valid UTF-8, which the machine's upload command "
            "cannot carry. Rename the file."},
        {"a folder whose name is not UTF-8", "jobs\xfe", "part.nc",
            "The path \"./jobs\\xfe/part.nc\" is not valid UTF-8, so the file cannot be read there. Move the file "
            "into another folder."},
    };
    SimulatorProcess machine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const JobFileFolder folder;
        const QByteArray root = QFile::encodeName(folder.path()) + '/';
        QString pattern = QStringLiteral("./*");
        if (!c.folder.isEmpty()) {
            ASSERT_TRUE(makeNamedWithBytes(root + c.folder, true));
            ASSERT_TRUE(makeNamedWithBytes(root + c.folder + '/' + c.name, false));
            pattern = QStringLiteral("./*/") + QString::fromLatin1(c.name);
        } else {
            ASSERT_TRUE(makeNamedWithBytes(root + c.name, false));
        }

        const CliResult result = runCliOnBytes(folder.path(), pattern, machine.address());

        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.standardOutput, QString());
        // The subject is the path as the shell gave it, written as the reason writes names.
        const QByteArray relative = c.folder.isEmpty() ? c.name : c.folder + '/' + c.name;
        // Passing the bytes through argumentsFromBytes and terminalText gives the path in the form
        // the program prints, with invalid bytes spelled as escapes, so the test needs no escaping
        // rule of its own.
        const char* argv[] = {relative.constData()};
        const QString given = QStringLiteral("./") + terminalText(argumentsFromBytes(1, argv).front());
        EXPECT_EQ(result.standardError,
            QStringLiteral("quorvel-cli: %1: ").arg(given) + QString::fromUtf8(c.said) + QLatin1Char('\n'));
    }
    // One machine serves all four cases, so an empty log shows that none of them sent anything.
    EXPECT_EQ(machine.packets(), QList<LoggedPacket>());
}

TEST(CommandLineNames, ArgumentBytesAreKeptAndShownAsEscapesWhereTheyAreNotUtf8)
{
    struct Case {
        const char* label;
        const char* bytes;
        bool notUtf8;
        const char* shown;
    };
    // Being escaped and not being UTF-8 are separate matters: the control character is escaped yet
    // valid. c0 af spells a slash, 2f, in two bytes where one suffices; f4 90 80 80 would be
    // 0x110000, one past the last code point; f0 9f 94 needs a fourth byte; and c3 needs a
    // continuation byte from 80 to bf, which z, 7a, is not.
    for (const Case& c : {
             Case{"ascii", "part.nc", false, "part.nc"},
             Case{"two, three and four bytes", "Fr\xc3\xa4se \xe2\x82\xac \xf0\x9f\x94\xa9", false,
                 "Fr\xc3\xa4se \xe2\x82\xac \xf0\x9f\x94\xa9"},
             Case{"a control character", "a\x1b[2Jb", false, "a\\x1b[2Jb"},
             Case{"a continuation byte alone", "a\x80z", true, "a\\x80z"},
             Case{"an overlong slash", "\xc0\xaf", true, "\\xc0\\xaf"},
             Case{"past U+10FFFF", "\xf4\x90\x80\x80", true, "\\xf4\\x90\\x80\\x80"},
             Case{"cut short at the end", "ab\xf0\x9f\x94", true, "ab\\xf0\\x9f\\x94"},
             Case{"a lead byte before ascii", "\xc3z", true, "\\xc3z"},
         }) {
        const char* argv[] = {"quorvel-cli", c.bytes};
        const QStringList arguments = argumentsFromBytes(2, argv);
        ASSERT_EQ(arguments.size(), 2) << c.label;
        EXPECT_EQ(arguments.front(), QStringLiteral("quorvel-cli")) << c.label;
        EXPECT_EQ(holdsBytesNotUtf8(arguments.back()), c.notUtf8) << c.label;
        EXPECT_EQ(terminalText(arguments.back()), QString::fromUtf8(c.shown)) << c.label;
    }
}

TEST(CommandLineNames, CheckThatTimesOutSaysWhatTheWindowSays)
{
    const UnresponsiveListener listener;

    const CliResult result
        = runCli({QStringLiteral("check"), QStringLiteral("127.0.0.1:%1").arg(listener.endpoint().port())},
            QStringLiteral("0.1"));

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, QString());
    // The text names the product's 3 seconds although this run waits at a tenth of the usual
    // scale.
    EXPECT_EQ(result.standardError,
        QStringLiteral("quorvel-cli: 127.0.0.1 (127.0.0.1:%1): 127.0.0.1 did not answer within 3 seconds.\n")
            .arg(listener.endpoint().port()));
}

} // namespace
} // namespace quorvel::testing
