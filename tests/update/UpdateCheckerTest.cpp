/*
 * Runs the update checker against a local HTTP server and compares the outcome it publishes, or
 * its silence, with what each reply deserves. A check is started with a flag: true for one asked
 * for in the menu, which reports whatever came out, false for the one at launch, which speaks up
 * only for a newer version. The fixture supplies a temporary settings store and the server; a test
 * sets the server's reply, starts a check, waits on the event loop until it ends, then reads the
 * outcome and the server's log of requests. The later tests cover oversized, slow and endless
 * replies, redirects, the stored setting for automatic checks, and a checker destroyed during a
 * check.
 */
#include "update/UpdateChecker.h"
#include "support/HeldPort.h"
#include "support/LocalHttpServer.h"
#include "support/QtPrinters.h"
#include "support/TemporaryStore.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <cstring>
#include <vector>

namespace quorvel {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using Outcome = UpdateChecker::Outcome;

// The product's deadline is 60 s; a tenth of it is the least a test may wait for.
constexpr std::chrono::milliseconds shortDeadline = 6s;
// Where the deadline is not the subject: long enough for a loaded machine.
constexpr std::chrono::milliseconds longDeadline = 20s;

// The local server speaks plain http.
UpdateCheckTimings localTimings(std::chrono::milliseconds deadline = longDeadline)
{
    // The true allows plain http; checkWhenUnset keeps its default, which the test of automatic
    // checks overrides.
    return UpdateCheckTimings{deadline, true};
}

// Checkers are locals of the tests and refer to the fixture's store, so they are gone before the
// store is.
class UpdateCheckerTest : public ::testing::Test {
protected:
    // One Library object serves the whole suite: made before the first test and destroyed after
    // the last, it outlives the checkers of all of them.
    static void SetUpTestSuite() { curl_ = std::make_unique<FeedTransfer::Library>(); }
    static void TearDownTestSuite() { curl_.reset(); }

    // The version is that of the running program, 1.2 unless a test says otherwise, and nullopt
    // when it is unknown. A path of its own lets several checkers get different replies from the
    // one server.
    std::unique_ptr<UpdateChecker> makeChecker(std::optional<QString> version = QStringLiteral("1.2"),
        std::chrono::milliseconds deadline = longDeadline,
        const QString& path = QStringLiteral("/vantoll/version.json"))
    {
        return std::make_unique<UpdateChecker>(
            std::move(version), *store_, server_.url(path), localTimings(deadline), nullptr);
    }

    // Runs one check to its end.
    static void checkAndWait(UpdateChecker& checker, bool reportEveryOutcome)
    {
        // A check never finishes inside check(): isChecking() must be true right afterwards, even
        // for an address that will fail, and the result arrives through the event loop.
        checker.check(reportEveryOutcome);
        EXPECT_TRUE(checker.isChecking());
        // Only a bound for a broken build: every check here ends by itself well before.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !checker.isChecking(); }, 30'000));
    }

    // The message names the feed's address without the query that the request adds, so the stored
    // identifier does not turn up in it. The ending brings its own leading space.
    [[nodiscard]] QString feedText(
        const char* ending, const QString& path = QStringLiteral("/vantoll/version.json")) const
    {
        return QStringLiteral("The update feed at ") + server_.url(path).toString() + QString::fromLatin1(ending);
    }
    [[nodiscard]] QString unreadableText() const { return feedText(" could not be read."); }
    [[nodiscard]] QString tooLargeText() const { return feedText(" is too large."); }

    // The message of the failure the menu check published, or why there is none.
    static QString failureOf(const UpdateChecker& checker)
    {
        if (!checker.outcome()) {
            return QStringLiteral("(no outcome)");
        }
        const auto* failed = std::get_if<Outcome::Failed>(&checker.outcome()->kind);
        return failed ? failed->message : QStringLiteral("(not a failure)");
    }

    // Static because the suite's set-up and tear-down functions are static and run outside any
    // fixture object.
    static inline std::unique_ptr<FeedTransfer::Library> curl_;
    // Must stay above the store: members are initialized in the order of declaration, and the
    // store is opened from this file.
    TemporaryStore file_;
    std::unique_ptr<PreferencesStore> store_ = file_.open();
    LocalHttpServer server_;
};

TEST_F(UpdateCheckerTest, ResponsesGiveTheirOutcomeForEitherKindOfCheck)
{
    // The parsed version is dereferenced unchecked, so pass only texts that parse.
    const auto updateTo = [](const char* version, const QUrl& url) -> std::optional<Outcome::Kind> {
        return Outcome::UpdateAvailable{*AppVersion::parse(QString::fromLatin1(version)), url};
    };
    const QUrl download(QStringLiteral("https://downloads.example.invalid/quorvel-1.10.tar.gz"));
    const std::optional<Outcome::Kind> unreadable = Outcome::Failed{unreadableText()};
    const std::optional<Outcome::Kind> upToDate = Outcome::UpToDate{};
    // Versions compare number by number against the running 1.2: 1.10 is newer because 10 > 2,
    // though it sorts lower as text, and 1.2.0 is equal because a missing part counts as 0. The
    // 500 and 202 replies carry "2.0", which would be an update under status 200, so it is the
    // status that rejects them. In the address with user information the real host is the part
    // after the @; the update is still reported, but with the fallback download address.
    const struct {
        const char* what = nullptr;
        LocalHttpServer::Response response;
        std::optional<Outcome::Kind> menu;
        // No value means that the check must publish nothing. At launch that holds for failures
        // and for an up-to-date program alike.
        std::optional<Outcome::Kind> launch;
    } cases[] = {
        {"newer JSON feed",
            {200, "application/json",
                R"({"version":"1.10","url":"https://downloads.example.invalid/quorvel-1.10.tar.gz"})"},
            updateTo("1.10", download), updateTo("1.10", download)},
        {"newer plain text", {200, "text/plain", "3.1\n"}, updateTo("3.1", UpdateFeed::fallbackDownloadURL()),
            updateTo("3.1", UpdateFeed::fallbackDownloadURL())},
        {"equal version", {200, "application/json", R"({"version":"1.2.0"})"}, upToDate, std::nullopt},
        {"older version", {200, "text/plain", "1.1.9"}, upToDate, std::nullopt},
        {"not modified", {304, "text/plain", ""}, unreadable, std::nullopt},
        {"not found", {404, "text/html", "<h1>Not Found</h1>"}, unreadable, std::nullopt},
        {"server error", {500, "text/plain", "2.0"}, unreadable, std::nullopt},
        {"other 2xx", {202, "text/plain", "2.0"}, unreadable, std::nullopt},
        {"not a feed", {200, "text/html", "<html>2.0</html>"}, unreadable, std::nullopt},
        {"version as a number", {200, "application/json", R"({"version":2})"}, unreadable, std::nullopt},
        {"download address with user information",
            {200, "application/json", R"({"version":"2.0","url":"https://quorvel.org@evil.invalid/"})"},
            updateTo("2.0", UpdateFeed::fallbackDownloadURL()), updateTo("2.0", UpdateFeed::fallbackDownloadURL())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server_.response = c.response;
        for (const bool menu : {true, false}) {
            // A fresh checker for each pass, so an outcome left from the menu check cannot pass
            // for one of the launch check.
            auto checker = makeChecker();
            checkAndWait(*checker, menu);
            const std::optional<Outcome::Kind>& expected = menu ? c.menu : c.launch;
            if (expected) {
                ASSERT_TRUE(checker->outcome());
                EXPECT_EQ(checker->outcome()->kind, *expected) << (menu ? "menu" : "launch");
            } else {
                EXPECT_EQ(checker->outcome(), std::nullopt) << (menu ? "menu" : "launch");
            }
        }
    }
}

TEST_F(UpdateCheckerTest, RequestCarriesTheStoredIdentifierAndTheVersionAndSkipsTheCache)
{
    server_.response = {200, "text/plain", "1.0"};
    EXPECT_FALSE(store_->contains(QStringLiteral("installIdentifier")));
    // The temporary checker lives until the end of this statement, and so until its check has
    // ended.
    checkAndWait(*makeChecker(), false);

    // The first check creates the identifier: a UUID in capitals without braces, in groups of 8,
    // 4, 4, 4 and 12 digits.
    const std::optional<QString> stored = store_->text(QStringLiteral("installIdentifier"));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")).match(*stored).hasMatch())
        << stored->toStdString();

    // A later check, even by a restarted program, sends the same identifier.
    const auto restartedStore = file_.open();
    // This store is opened anew from the same file, so the identifier can only match if the first
    // check's store had written it out.
    auto restarted
        = std::make_unique<UpdateChecker>(QStringLiteral("1.2"), *restartedStore, server_.feedURL(), localTimings());
    checkAndWait(*restarted, true);

    ASSERT_EQ(server_.requests.size(), 2);
    for (const LocalHttpServer::Request& request : server_.requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.url.path(), QStringLiteral("/vantoll/version.json"));
        // The whole query is compared, so the order of its items and the absence of others are
        // part of the expectation.
        EXPECT_EQ(request.url.query(), QStringLiteral("uuid=%1&v=1.2").arg(*stored));
        // Lowered first, as the names of HTTP headers are not case-sensitive.
        EXPECT_TRUE(request.head.toLower().contains("cache-control: no-cache")) << request.head.toStdString();
    }
}

TEST_F(UpdateCheckerTest, UnknownRunningVersionIsNeverOutdated)
{
    server_.response = {200, "text/plain", "99.0"};
    // One version that does not parse and one that is absent; both must leave the current version
    // unknown.
    for (const std::optional<QString>& version :
        {std::optional<QString>(QStringLiteral("1.4-beta")), std::optional<QString>()}) {
        auto checker = makeChecker(version);
        EXPECT_EQ(checker->currentVersion(), std::nullopt);
        checkAndWait(*checker, false);
        EXPECT_EQ(checker->outcome(), std::nullopt);
        // The same checker again, now as from the menu. The launch check left no outcome, so the
        // one read here is the menu check's: up to date, even against 99.0.
        checkAndWait(*checker, true);
        ASSERT_TRUE(checker->outcome());
        EXPECT_EQ(checker->outcome()->kind, Outcome::Kind(Outcome::UpToDate{}));
    }
    // An unknown version is left out of the query altogether and not sent empty, while the
    // identifier still goes along.
    for (const LocalHttpServer::Request& request : server_.requests) {
        EXPECT_FALSE(QUrlQuery(request.url).hasQueryItem(QStringLiteral("v")));
        EXPECT_TRUE(QUrlQuery(request.url).hasQueryItem(QStringLiteral("uuid")));
    }
}

TEST_F(UpdateCheckerTest, SecondCheckWhileOneRunsDoesNothing)
{
    server_.response = {200, "text/plain", "1.2"};
    auto checker = makeChecker();
    QSignalSpy checkingChanged(checker.get(), &UpdateChecker::isCheckingChanged);
    checker->check(false);
    // Ignored, neither queued nor merged: had its flag reached the running check, the equal
    // version would have been published as up to date.
    checker->check(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !checker->isChecking(); }, 5000));
    // Leaves time for a second check, had one been queued, to start and show up in the counts.
    QTest::qWait(50);

    EXPECT_EQ(server_.requests.size(), 1);
    // One change when the check starts and one when it ends.
    EXPECT_EQ(checkingChanged.count(), 2);
    // The launch check that did run publishes nothing for an equal version.
    EXPECT_EQ(checker->outcome(), std::nullopt);
}

TEST_F(UpdateCheckerTest, RepeatedOutcomesAreSeparatePresentations)
{
    server_.response = {200, "text/plain", "1.2"};
    auto checker = makeChecker();
    checkAndWait(*checker, true);
    // Copied out, since the next check replaces the checker's outcome.
    const Outcome first = checker->outcome().value();
    checkAndWait(*checker, true);
    const Outcome second = checker->outcome().value();
    EXPECT_EQ(first.kind, second.kind);
    // The id sets apart two outcomes with the same content, so a repeated answer can be shown as a
    // new alert.
    EXPECT_NE(first.id, second.id);

    // Dismissing the alert clears the outcome; a launch check with nothing to say leaves it clear.
    QSignalSpy outcomeChanged(checker.get(), &UpdateChecker::outcomeChanged);
    checker->setOutcome(std::nullopt);
    EXPECT_EQ(outcomeChanged.count(), 1);
    checkAndWait(*checker, false);
    EXPECT_EQ(checker->outcome(), std::nullopt);

    // A later check replaces an outcome still shown, and never clears it.
    checker->setOutcome(first);
    // A newer version is published at launch too, so it takes the place of the up-to-date outcome
    // put back just above.
    server_.response = {200, "text/plain", "2.0"};
    checkAndWait(*checker, false);
    EXPECT_EQ(checker->outcome()->kind,
        Outcome::Kind(
            Outcome::UpdateAvailable{*AppVersion::parse(QStringLiteral("2.0")), UpdateFeed::fallbackDownloadURL()}));
    // A failure at launch is kept quiet, and quiet here means leaving the shown outcome as it is,
    // not clearing it.
    server_.response = {404, "text/plain", ""};
    checkAndWait(*checker, false);
    EXPECT_TRUE(checker->outcome());
}

TEST_F(UpdateCheckerTest, FailedRequestReportsTheNetworksOwnText)
{
    // Held for the whole test, so that the port goes on refusing connections during both passes.
    const testing::RefusingTcpPort closed;
    const QUrl refusedURL(QStringLiteral("http://127.0.0.1:%1/vantoll/version.json").arg(closed.port()));

    for (const bool menu : {true, false}) {
        UpdateChecker checker(QStringLiteral("1.2"), *store_, refusedURL, localTimings());
        checkAndWait(checker, menu);
        if (!menu) {
            EXPECT_EQ(checker.outcome(), std::nullopt);
            continue;
        }
        ASSERT_TRUE(checker.outcome());
        const auto* failed = std::get_if<Outcome::Failed>(&checker.outcome()->kind);
        ASSERT_TRUE(failed);
        // The wording belongs to the network layer and is not pinned down: it must only exist and
        // not be one of the messages about an unusable feed.
        EXPECT_FALSE(failed->message.isEmpty());
        EXPECT_FALSE(failed->message.startsWith(QStringLiteral("The update feed at")));
    }
}

// What a hostile or broken site might send. Each check ends with a failure that says why, and
// the checker hangs up. The checks run side by side, each on a path of its own, so the cases that
// wait for the deadline wait for it once.
TEST_F(UpdateCheckerTest, HostileRepliesEndTheCheckWithAFailureThatSaysWhy)
{
    using Delivery = LocalHttpServer::Delivery;
    // Each of these would read as a newer version if taken whole.
    const QByteArray padded2MB = R"({"version":"9.0","notes":")" + QByteArray(2'000'000, 'x') + R"("})";
    // At one byte every 10 ms, far longer than the deadline.
    QByteArray trickled = R"({"version":"9.0"})";
    // Trailing blanks keep the JSON valid. 17 + 3000 bytes at 10 ms each take about 30 s against a
    // deadline of 6 s. Bytes keep coming all the while, so the deadline must cover the whole
    // transfer and not just the pauses.
    trickled += QByteArray(3000, ' ');
    QByteArray hugeVersion = "9";
    // Each round adds two bytes, so the loop ends at 600,001 bytes. That is expected to be
    // unreadable and not too large, so the limit on the body has to lie above it and below the 2
    // MB case.
    while (hugeVersion.size() < 600'000) {
        hugeVersion += ".1";
    }
    const char* tooLarge = " is too large.";
    const char* unreadable = " could not be read.";
    const char* timedOut = " did not answer in time.";
    // The last case is a 9 and 64 zeros: all digits and a small body, refused for the length of
    // the version alone.
    const struct {
        const char* what = nullptr;
        LocalHttpServer::Response response;
        std::chrono::milliseconds deadline;
        const char* failure = nullptr;
    } cases[] = {
        {"endless body", {200, "text/plain", QByteArray(qsizetype(64) * 1024, ' '), true, {}, Delivery::endless},
            longDeadline, tooLarge},
        {"2 MB body", {200, "application/json", padded2MB}, longDeadline, tooLarge},
        {"trickle", {200, "application/json", trickled, true, {}, Delivery::trickle}, shortDeadline, timedOut},
        {"stall after the headers", {200, "text/plain", "9.0", true, {}, Delivery::headersOnly}, shortDeadline,
            timedOut},
        {"no answer at all", {200, "text/plain", "9.0", false}, shortDeadline, timedOut},
        {"version of 300 000 components", {200, "text/plain", hugeVersion}, longDeadline, unreadable},
        {"version of 65 characters", {200, "text/plain", "9" + QByteArray(64, '0')}, longDeadline, unreadable},
    };
    // Keeps all the checkers alive while their checks run side by side; destroying one would end
    // its check.
    std::vector<std::unique_ptr<UpdateChecker>> checkers;
    for (const auto& c : cases) {
        // The number is the checker's index before it is added, so path, checker and case share
        // one index and the loop below can rebuild the path from it.
        const QString path = QStringLiteral("/case%1/version.json").arg(checkers.size());
        // In place before the check starts, or the request could meet the server's general reply.
        server_.responsesByPath.insert(path, c.response);
        checkers.push_back(makeChecker(QStringLiteral("1.2"), c.deadline, path));
        checkers.back()->check(true);
    }
    // Only a bound for a broken build: every check here ends by itself well before.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::none_of(checkers.begin(), checkers.end(), [](auto& c) { return c->isChecking(); }); },
        60'000));
    for (std::size_t index = 0; index < checkers.size(); ++index) {
        const auto& c = cases[index];
        SCOPED_TRACE(c.what);
        const QString path = QStringLiteral("/case%1/version.json").arg(index);
        // A timeout is worded around the server and not the feed, so its message has a different
        // beginning from the others.
        const QString expected = std::strcmp(c.failure, timedOut) == 0
            ? QStringLiteral("The server of the update feed at ") + server_.url(path).toString()
                + QString::fromLatin1(timedOut)
            : feedText(c.failure, path);
        EXPECT_EQ(failureOf(*checkers[index]).toStdString(), expected.toStdString());
    }
    // The checkers hung up rather than leaving the server talking.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server_.closedConnections == qsizetype(std::size(cases)); }, 5000))
        << server_.closedConnections;
}

// Headers without end, as many lines or as one line: the check ends long before the server has
// sent much, however long it would go on.
TEST_F(UpdateCheckerTest, EndlessHeadersEndTheCheckEarly)
{
    using Delivery = LocalHttpServer::Delivery;
    // 11 + 1000 + 2 = 1013 bytes a line, so some 65 lines reach 64 KiB. The second case has no
    // line end, so however often the unit is repeated it stays one header line, which a limit per
    // finished line would miss.
    const QByteArray line = "X-Padding: " + QByteArray(1000, 'a') + "\r\n";
    const struct {
        const char* what = nullptr;
        QByteArray unit;
    } cases[] = {
        {"endless lines", line},
        {"one endless line", "X-Endless: " + QByteArray(1000, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server_.response = {200, "text/plain", c.unit, true, {}, Delivery::endlessHeaders};
        // The server's counters run on from case to case, so each case measures from where the
        // last one stopped.
        const qint64 sentBefore = server_.bytesSent;
        const int closedBefore = server_.closedConnections;
        auto checker = makeChecker();
        checkAndWait(*checker, true);
        // Endless headers give the same message as an oversized body.
        EXPECT_EQ(failureOf(*checker).toStdString(), tooLargeText().toStdString());
        EXPECT_TRUE(QTest::qWaitFor([&] { return server_.closedConnections > closedBefore; }, 5000));
        // 64 KiB were taken; what else the server got out sat in the sockets' buffers.
        EXPECT_LT(server_.bytesSent - sentBefore, qint64(4) * 1024 * 1024);
    }
}

TEST_F(UpdateCheckerTest, RedirectsAreFollowedOnlyWithinTheScheme)
{
    const QUrl moved = server_.url(QStringLiteral("/moved/version.json"));
    // This path has a reply of its own; the feed's path falls back to the general reply, which is
    // the redirect.
    server_.responsesByPath.insert(moved.path(), LocalHttpServer::Response{200, "text/plain", "2.0"});
    // Only the scheme differs from the first target, so the different result can come from nothing
    // else.
    QUrl movedToHttps = moved;
    movedToHttps.setScheme(QStringLiteral("https"));
    const struct {
        const char* what = nullptr;
        QUrl target;
        Outcome::Kind outcome;
        // Two requests are the feed and then the target; one means the redirect was not followed
        // on this server.
        qsizetype requests = 0;
    } cases[] = {
        {"same scheme", moved,
            Outcome::UpdateAvailable{*AppVersion::parse(QStringLiteral("2.0")), UpdateFeed::fallbackDownloadURL()}, 2},
        {"another scheme", movedToHttps, Outcome::Failed{unreadableText()}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The list of requests grows across checks, so it is emptied to count one case at a time.
        server_.requests.clear();
        server_.response = {302, "text/plain", "", true, {"Location: " + c.target.toEncoded()}};
        auto checker = makeChecker();
        checkAndWait(*checker, true);
        ASSERT_TRUE(checker->outcome());
        EXPECT_EQ(checker->outcome()->kind, c.outcome);
        EXPECT_EQ(server_.requests.size(), c.requests);
    }

    // A site that sends the checker round in circles gets the first request and five more.
    server_.requests.clear();
    // The target is the feed's own address, so each request is answered with the same redirect
    // until the checker gives up. That is reported as a failure to reach the host, unlike the
    // refused scheme above, which counts as an unreadable feed.
    server_.response = {302, "text/plain", "", true, {"Location: " + server_.feedURL().toEncoded()}};
    auto checker = makeChecker();
    checkAndWait(*checker, true);
    EXPECT_TRUE(failureOf(*checker).startsWith(QStringLiteral("Could not reach 127.0.0.1 to check for updates: ")))
        << failureOf(*checker).toStdString();
    EXPECT_EQ(server_.requests.size(), 6);
}

// With the product's settings a feed address of another scheme is never asked.
TEST_F(UpdateCheckerTest, ThePlainHttpOfTheTestsIsNotTheProducts)
{
    // Version 9.0 would be reported as an update if the request were made, so a refusal cannot be
    // mistaken for an up-to-date answer.
    server_.response = {200, "text/plain", "9.0"};
    // No timings are passed, so the checker runs with its defaults.
    UpdateChecker checker(QStringLiteral("1.2"), *store_, server_.feedURL());
    EXPECT_FALSE(checker.timings().allowPlainHttp);
    checkAndWait(checker, true);
    EXPECT_TRUE(failureOf(checker).startsWith(QStringLiteral("Could not reach 127.0.0.1 to check for updates: ")))
        << failureOf(checker).toStdString();
    // The refusal comes before any request: the server has seen none.
    EXPECT_TRUE(server_.requests.isEmpty());
}

TEST_F(UpdateCheckerTest, AutomaticChecksFollowTheStoredSettingElseTheBuildsChoice)
{
    // Without an enabled value, nothing or no Boolean is stored: the timings' choice holds.
    const struct {
        // Written to the settings file as it stands. Only true and false count as stored Booleans;
        // the word off and a byte array holding "false" are to be treated as if nothing were
        // stored.
        const char* line = nullptr;
        std::optional<bool> enabled;
    } cases[] = {{"", std::nullopt}, {"automaticUpdateChecks=false", false}, {"automaticUpdateChecks=true", true},
        {"automaticUpdateChecks=off", std::nullopt}, {"automaticUpdateChecks=@ByteArray(false)", std::nullopt}};
    // Both defaults are tried, because with one alone an ignored setting could match the expected
    // value by chance.
    for (const bool whenUnset : {true, false}) {
        UpdateCheckTimings timings = localTimings();
        timings.checkWhenUnset = whenUnset;
        for (const auto& c : cases) {
            // The file is written before a new store is opened on it, as the fixture's own store
            // was opened earlier.
            file_.writeFile(QByteArray("[General]\n") + c.line + "\n");
            const auto store = file_.open();
            const UpdateChecker checker(QStringLiteral("1.2"), *store, server_.feedURL(), timings);
            // With "=off" the answer is true when the default is on and false when it is off; with
            // "=false" it is false both times.
            EXPECT_EQ(checker.automaticChecksEnabled(), c.enabled.value_or(whenUnset))
                << c.line << (whenUnset ? " (on when unset)" : " (off when unset)");
        }
    }
}

TEST_F(UpdateCheckerTest, GoingAwayDuringACheckIsQuiet)
{
    // Without an answer the check would run for its full 20 s, which leaves plenty of time to
    // destroy the checker in the middle of it.
    server_.response.answer = false;
    auto checker = makeChecker();
    checker->check(true);
    // Waits for the request to arrive, so that the checker is destroyed during a transfer and not
    // before it has connected.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !server_.requests.isEmpty(); }, 5000));
    checker.reset();
    // The checker hung up as it went, and nothing of it runs on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server_.closedConnections == 1; }, 5000));
    // Runs the event loop a little longer, so that a late callback into the destroyed checker
    // would happen within this test.
    QTest::qWait(20);
}

} // namespace
} // namespace quorvel
