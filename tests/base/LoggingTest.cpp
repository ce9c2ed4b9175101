// The log through Qt's categories: which lines each default shows, what QT_LOGGING_RULES changes,
// and what reaches the message handler (Qt's own writes it to stderr or the journal).
#include "base/Logger.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quorvel {
namespace {

// Sends lines through CategoryLogger and catches them where Qt hands them to the installed message
// handler, so a test sees a line only if its category and level are switched on. Each test creates
// a HandledLines first, logs, then takes the caught line or finds none. The handler and the log
// default belong to the whole process, so one HandledLines lives at a time and restores both when
// it goes. Rules in QT_LOGGING_RULES override the default, so the tests skip themselves when the
// environment does not suit them.
struct Line {
    QtMsgType type;
    QString category;
    QString message;

    // Lets a taken optional be compared with a Line directly; an empty optional equals no Line, so
    // a line that was not shown fails the comparison.
    bool operator==(const Line&) const = default;
};

// Stands in for Qt's handler while it lives: keeps the lines it would have written.
class HandledLines {
public:
    HandledLines() : previous_(qInstallMessageHandler(&HandledLines::handle)) { current_ = this; }
    ~HandledLines()
    {
        // The handler goes back before current_ is cleared, because handle() uses current_ without
        // checking it.
        qInstallMessageHandler(previous_);
        current_ = nullptr;
        // A test may end on silent or verbose; the next one starts from the usual default again.
        setLogDefault(LogDefault::usual);
    }
    HandledLines(const HandledLines&) = delete;
    HandledLines& operator=(const HandledLines&) = delete;

    // The one line a log call made, if it was shown.
    std::optional<Line> take()
    {
        // One log call makes at most one line. A second would mean that an earlier line was not
        // taken or that something else logged.
        EXPECT_LE(lines_.size(), 1U);
        std::optional<Line> line;
        if (!lines_.empty()) {
            line = lines_.front();
        }
        lines_.clear();
        return line;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        current_->lines_.push_back(Line{type, QString::fromUtf8(context.category), message});
    }

    // Qt takes a plain function pointer as its handler, so handle() is static and finds the living
    // object through this pointer.
    static inline HandledLines* current_ = nullptr;
    QtMessageHandler previous_;
    std::vector<Line> lines_;
};

// Tells only whether a line got through: the text is fixed, and taking the line leaves the store
// empty for the next call.
bool shows(HandledLines& lines, LogLevel level, const char* category)
{
    CategoryLogger().log(level, QString::fromLatin1(category), QStringLiteral("line"));
    return lines.take().has_value();
}

TEST(Logging, EachLevelReachesTheHandlerUnderItsCategoryAtQtsLevel)
{
    HandledLines lines;
    const QString text = QStringLiteral("Machine cancelled after 8192 bytes \"quoted\"");
    // An error is expected as a Qt warning, not as a critical message.
    for (const auto& [level, type] : {std::pair{LogLevel::info, QtInfoMsg}, std::pair{LogLevel::debug, QtDebugMsg},
             std::pair{LogLevel::error, QtWarningMsg}}) {
        CategoryLogger().log(level, QStringLiteral("upload"), text);
        EXPECT_EQ(lines.take(), (Line{type, QStringLiteral("quorvel.upload"), text}));
    }
    CategoryLogger().log(LogLevel::info, QStringLiteral("watch"), text);
    EXPECT_EQ(lines.take(), (Line{QtInfoMsg, QStringLiteral("quorvel.watch"), text}));
    // What a machine says does not reach a terminal as control sequences.
    CategoryLogger().log(LogLevel::debug, QStringLiteral("upload"), QStringLiteral("Machine: \x1b[2Jbusy"));
    // The escape character goes in as one character and comes out as the four characters \x1b; the
    // printable rest stays as it was.
    EXPECT_EQ(
        lines.take(), (Line{QtDebugMsg, QStringLiteral("quorvel.upload"), QStringLiteral("Machine: \\x1b[2Jbusy")}));
}

TEST(Logging, ByDefaultOnlyTheUploadLinesAreShownAndVerboseAddsTheDebugLines)
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES")) {
        GTEST_SKIP() << "the environment's rules decide here";
    }
    HandledLines lines;
    struct Case {
        LogDefault byDefault;
        LogLevel level;
        const char* category;
        bool shown;
    };
    // The usual default shows upload at every level tried but no debug lines of the other
    // categories. Silent hides even upload errors.
    const Case cases[] = {
        {LogDefault::usual, LogLevel::info, "upload", true},
        {LogDefault::usual, LogLevel::debug, "upload", true},
        {LogDefault::usual, LogLevel::error, "upload", true},
        {LogDefault::usual, LogLevel::debug, "discovery", false},
        {LogDefault::usual, LogLevel::debug, "check", false},
        {LogDefault::usual, LogLevel::debug, "update", false},
        {LogDefault::usual, LogLevel::debug, "watch", false},
        {LogDefault::verbose, LogLevel::debug, "discovery", true},
        {LogDefault::verbose, LogLevel::debug, "check", true},
        {LogDefault::verbose, LogLevel::debug, "update", true},
        {LogDefault::verbose, LogLevel::debug, "watch", true},
        {LogDefault::verbose, LogLevel::info, "upload", true},
        {LogDefault::silent, LogLevel::info, "upload", false},
        {LogDefault::silent, LogLevel::error, "upload", false},
        {LogDefault::silent, LogLevel::debug, "watch", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
            << static_cast<int>(c.byDefault) << ' ' << c.category << ' ' << static_cast<int>(c.level));
        // Set anew for each case, so the order of the table does not matter.
        setLogDefault(c.byDefault);
        EXPECT_EQ(shows(lines, c.level, c.category), c.shown);
    }
}

TEST(Logging, FilterRulesTurnSingleLevelsOfACategoryOff)
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES")) {
        GTEST_SKIP() << "the environment's rules decide here";
    }
    HandledLines lines;
    // The rule names the debug level alone, so info lines of the same category still pass.
    QLoggingCategory::setFilterRules(QStringLiteral("quorvel.upload.debug=false"));
    EXPECT_TRUE(shows(lines, LogLevel::info, "upload"));
    EXPECT_FALSE(shows(lines, LogLevel::debug, "upload"));
}

// Run by ctest with QT_LOGGING_RULES="quorvel.upload.info=false;quorvel.watch.debug=true".
TEST(Logging, TheEnvironmentsRulesDecideOverTheDefault)
{
    if (qEnvironmentVariable("QT_LOGGING_RULES")
        != QStringLiteral("quorvel.upload.info=false;quorvel.watch.debug=true")) {
        GTEST_SKIP() << "run with the rules above";
    }
    HandledLines lines;
    // The rules hold in both directions: upload info stays off even under verbose, and watch debug
    // stays on even under silent.
    for (const LogDefault byDefault : {LogDefault::usual, LogDefault::verbose, LogDefault::silent}) {
        setLogDefault(byDefault);
        EXPECT_FALSE(shows(lines, LogLevel::info, "upload"));
        EXPECT_TRUE(shows(lines, LogLevel::debug, "watch"));
    }
    // What the rules do not name still follows the default: upload errors are shown and discovery
    // debug lines are not.
    setLogDefault(LogDefault::usual);
    EXPECT_TRUE(shows(lines, LogLevel::error, "upload"));
    EXPECT_FALSE(shows(lines, LogLevel::debug, "discovery"));
}

} // namespace
} // namespace quorvel
