#include "update/UpdateChecker.h"
#include "support/LocalHttpServer.h"
#include "support/QtPrinters.h"
#include "support/TemporaryStore.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>

namespace quorvel {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using Outcome = UpdateChecker::Outcome;

class UpdateCheckerTest : public ::testing::Test {
protected:
    std::unique_ptr<UpdateChecker> makeChecker(
        std::optional<QString> version = QStringLiteral("1.2"), std::chrono::milliseconds deadline = 20s)
    {
        return std::make_unique<UpdateChecker>(
            network_, std::move(version), *store_, server_.feedURL(), UpdateCheckTimings{deadline}, nullptr);
    }

    // Runs one check to its end.
    static void checkAndWait(UpdateChecker& checker, bool reportEveryOutcome)
    {
        checker.check(reportEveryOutcome);
        EXPECT_TRUE(checker.isChecking());
        // Only a bound for a broken build: every check here ends by itself well before.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !checker.isChecking(); }, 30'000));
    }

    [[nodiscard]] QString feedText(const char* ending) const
    {
        return QStringLiteral("The update feed at ") + server_.feedURL().toString() + QString::fromLatin1(ending);
    }
    [[nodiscard]] QString unreadableText() const { return feedText(" could not be read."); }
    [[nodiscard]] QString tooLargeText() const { return feedText(" is too large."); }
    [[nodiscard]] QString timeOutText() const
    {
        return QStringLiteral("The server of the update feed at ") + server_.feedURL().toString()
            + QStringLiteral(" did not answer in time.");
    }

    // The message of the failure the menu check published, or why there is none.
    static QString failureOf(const UpdateChecker& checker)
    {
        if (!checker.outcome()) {
            return QStringLiteral("(no outcome)");
        }
        const auto* failed = std::get_if<Outcome::Failed>(&checker.outcome()->kind);
        return failed ? failed->message : QStringLiteral("(not a failure)");
    }

    TemporaryStore file_;
    std::unique_ptr<PreferencesStore> store_ = file_.open();
    QNetworkAccessManager network_;
    LocalHttpServer server_;
};

TEST_F(UpdateCheckerTest, ResponsesGiveTheirOutcomeForEitherKindOfCheck)
{
    const auto updateTo = [](const char* version, const QUrl& url) -> std::optional<Outcome::Kind> {
        return Outcome::UpdateAvailable{*AppVersion::parse(QString::fromLatin1(version)), url};
    };
    const QUrl download(QStringLiteral("https://downloads.example.invalid/quorvel-1.10.tar.gz"));
    const std::optional<Outcome::Kind> unreadable = Outcome::Failed{unreadableText()};
    const std::optional<Outcome::Kind> upToDate = Outcome::UpToDate{};
    const struct {
        const char* what = nullptr;
        LocalHttpServer::Response response;
        std::optional<Outcome::Kind> menu;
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
    checkAndWait(*makeChecker(), false);

    const std::optional<QString> stored = store_->text(QStringLiteral("installIdentifier"));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")).match(*stored).hasMatch())
        << stored->toStdString();

    // A later check, even by a restarted program, sends the same identifier.
    const auto restartedStore = file_.open();
    auto restarted
        = std::make_unique<UpdateChecker>(network_, QStringLiteral("1.2"), *restartedStore, server_.feedURL());
    checkAndWait(*restarted, true);

    ASSERT_EQ(server_.requests.size(), 2);
    for (const LocalHttpServer::Request& request : server_.requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.url.path(), QStringLiteral("/vantoll/version.json"));
        EXPECT_EQ(request.url.query(), QStringLiteral("uuid=%1&v=1.2").arg(*stored));
        EXPECT_TRUE(request.head.toLower().contains("cache-control: no-cache")) << request.head.toStdString();
    }
}

TEST_F(UpdateCheckerTest, UnknownRunningVersionIsNeverOutdated)
{
    server_.response = {200, "text/plain", "99.0"};
    for (const std::optional<QString>& version :
        {std::optional<QString>(QStringLiteral("1.4-beta")), std::optional<QString>()}) {
        auto checker = makeChecker(version);
        EXPECT_EQ(checker->currentVersion(), std::nullopt);
        checkAndWait(*checker, false);
        EXPECT_EQ(checker->outcome(), std::nullopt);
        checkAndWait(*checker, true);
        ASSERT_TRUE(checker->outcome());
        EXPECT_EQ(checker->outcome()->kind, Outcome::Kind(Outcome::UpToDate{}));
    }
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
    checker->check(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !checker->isChecking(); }, 5000));
    QTest::qWait(50);

    EXPECT_EQ(server_.requests.size(), 1);
    EXPECT_EQ(checkingChanged.count(), 2);
    // The launch check that did run publishes nothing for an equal version.
    EXPECT_EQ(checker->outcome(), std::nullopt);
}

TEST_F(UpdateCheckerTest, RepeatedOutcomesAreSeparatePresentations)
{
    server_.response = {200, "text/plain", "1.2"};
    auto checker = makeChecker();
    checkAndWait(*checker, true);
    const Outcome first = checker->outcome().value();
    checkAndWait(*checker, true);
    const Outcome second = checker->outcome().value();
    EXPECT_EQ(first.kind, second.kind);
    EXPECT_NE(first.id, second.id);

    // Dismissing the alert clears the outcome; a launch check with nothing to say leaves it clear.
    QSignalSpy outcomeChanged(checker.get(), &UpdateChecker::outcomeChanged);
    checker->setOutcome(std::nullopt);
    EXPECT_EQ(outcomeChanged.count(), 1);
    checkAndWait(*checker, false);
    EXPECT_EQ(checker->outcome(), std::nullopt);

    // A later check replaces an outcome still shown, and never clears it.
    checker->setOutcome(first);
    server_.response = {200, "text/plain", "2.0"};
    checkAndWait(*checker, false);
    EXPECT_EQ(checker->outcome()->kind,
        Outcome::Kind(
            Outcome::UpdateAvailable{*AppVersion::parse(QStringLiteral("2.0")), UpdateFeed::fallbackDownloadURL()}));
    server_.response = {404, "text/plain", ""};
    checkAndWait(*checker, false);
    EXPECT_TRUE(checker->outcome());
}

TEST_F(UpdateCheckerTest, FailedRequestReportsTheNetworksOwnText)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QUrl refusedURL(QStringLiteral("http://127.0.0.1:%1/vantoll/version.json").arg(closed.serverPort()));
    closed.close();

    for (const bool menu : {true, false}) {
        UpdateChecker checker(network_, QStringLiteral("1.2"), *store_, refusedURL, UpdateCheckTimings{5s});
        checkAndWait(checker, menu);
        if (!menu) {
            EXPECT_EQ(checker.outcome(), std::nullopt);
            continue;
        }
        ASSERT_TRUE(checker.outcome());
        const auto* failed = std::get_if<Outcome::Failed>(&checker.outcome()->kind);
        ASSERT_TRUE(failed);
        EXPECT_FALSE(failed->message.isEmpty());
        EXPECT_FALSE(failed->message.startsWith(QStringLiteral("The update feed at")));
    }
}

// What a hostile or broken site might send. Each check ends with a failure that says why, and
// the checker hangs up.
TEST_F(UpdateCheckerTest, HostileRepliesEndTheCheckWithAFailureThatSaysWhy)
{
    using Delivery = LocalHttpServer::Delivery;
    // Each of these would read as a newer version if taken whole.
    const QByteArray padded2MB = R"({"version":"9.0","notes":")" + QByteArray(2'000'000, 'x') + R"("})";
    QByteArray trickled = R"({"version":"9.0"})";
    trickled += QByteArray(300, ' ');
    QByteArray hugeVersion = "9";
    while (hugeVersion.size() < 600'000) {
        hugeVersion += ".1";
    }
    // Short where the deadline is the subject; where it is not, long enough for a loaded machine.
    const auto shortDeadline = 300ms;
    const auto longDeadline = 20s;
    const struct {
        const char* what = nullptr;
        LocalHttpServer::Response response;
        std::chrono::milliseconds deadline;
        QString failure;
    } cases[] = {
        {"endless body", {200, "text/plain", QByteArray(qsizetype(64) * 1024, ' '), true, {}, Delivery::endless},
            longDeadline, tooLargeText()},
        {"2 MB body", {200, "application/json", padded2MB}, longDeadline, tooLargeText()},
        {"trickle", {200, "application/json", trickled, true, {}, Delivery::trickle}, shortDeadline, timeOutText()},
        {"stall after the headers", {200, "text/plain", "9.0", true, {}, Delivery::headersOnly}, shortDeadline,
            timeOutText()},
        {"no answer at all", {200, "text/plain", "9.0", false}, shortDeadline, timeOutText()},
        {"version of 300 000 components", {200, "text/plain", hugeVersion}, longDeadline, unreadableText()},
        {"version of 65 characters", {200, "text/plain", "9" + QByteArray(64, '0')}, longDeadline, unreadableText()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server_.response = c.response;
        const int closedBefore = server_.closedConnections;
        auto checker = makeChecker(QStringLiteral("1.2"), c.deadline);
        checkAndWait(*checker, true);
        EXPECT_EQ(failureOf(*checker).toStdString(), c.failure.toStdString());
        // The checker hung up rather than leaving the server talking.
        EXPECT_TRUE(QTest::qWaitFor([&] { return server_.closedConnections > closedBefore; }, 5000));
    }
}

TEST_F(UpdateCheckerTest, RedirectsAreFollowedOnlyWithinTheScheme)
{
    const QUrl moved = server_.url(QStringLiteral("/moved/version.json"));
    server_.responsesByPath.insert(moved.path(), LocalHttpServer::Response{200, "text/plain", "2.0"});
    QUrl movedToHttps = moved;
    movedToHttps.setScheme(QStringLiteral("https"));
    const struct {
        const char* what = nullptr;
        QUrl target;
        Outcome::Kind outcome;
        qsizetype requests = 0;
    } cases[] = {
        {"same scheme", moved,
            Outcome::UpdateAvailable{*AppVersion::parse(QStringLiteral("2.0")), UpdateFeed::fallbackDownloadURL()}, 2},
        {"another scheme", movedToHttps, Outcome::Failed{unreadableText()}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server_.requests.clear();
        server_.response = {302, "text/plain", "", true, {"Location: " + c.target.toEncoded()}};
        auto checker = makeChecker();
        checkAndWait(*checker, true);
        ASSERT_TRUE(checker->outcome());
        EXPECT_EQ(checker->outcome()->kind, c.outcome);
        EXPECT_EQ(server_.requests.size(), c.requests);
    }
}

TEST_F(UpdateCheckerTest, AutomaticChecksFollowTheStoredSetting)
{
    EXPECT_TRUE(makeChecker()->automaticChecksEnabled());
    const struct {
        const char* line = nullptr;
        bool enabled = false;
    } cases[] = {{"automaticUpdateChecks=false", false}, {"automaticUpdateChecks=true", true},
        {"automaticUpdateChecks=off", true}, {"automaticUpdateChecks=@ByteArray(false)", true}};
    for (const auto& c : cases) {
        file_.writeFile(QByteArray("[General]\n") + c.line + "\n");
        const auto store = file_.open();
        const UpdateChecker checker(network_, QStringLiteral("1.2"), *store, server_.feedURL());
        EXPECT_EQ(checker.automaticChecksEnabled(), c.enabled) << c.line;
    }
}

TEST_F(UpdateCheckerTest, GoingAwayDuringACheckIsQuiet)
{
    server_.response.answer = false;
    auto checker = makeChecker();
    checker->check(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !server_.requests.isEmpty(); }, 5000));
    checker.reset();
    QTest::qWait(20);
}

} // namespace
} // namespace quorvel
