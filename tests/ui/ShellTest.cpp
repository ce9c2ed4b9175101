// The application shell over fake machine services and an update feed served on loopback: menu
// commands, the launch check, the update alert, and the About and Settings windows.
#include "QuorvelConfig.h"
#include "app/QuorvelApp.h"
#include "core/PreferencesStore.h"
#include "support/HeldPort.h"
#include "support/QtPrinters.h"
#include "support/UiHarness.h"
#include "ui/AboutView.h"
#include "ui/ContentView.h"
#include "ui/MainWindow.h"
#include "ui/MakerInspiration.h"
#include "ui/SettingsView.h"
#include "update/UpdateChecker.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

// An update site on 127.0.0.1 that holds each request until the test answers it.
class FeedServer {
public:
    // Port 0 lets the system pick a free port, so the address exists only once listen has
    // succeeded. The check is an EXPECT because the ASSERT macros return from the function, which
    // a constructor does not allow.
    FeedServer() { EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0)); }

    [[nodiscard]] QUrl feedLocation() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/vantoll/version.json").arg(server_.serverPort()));
    }

    // Waits for the next request to arrive.
    [[nodiscard]] bool waitForRequest()
    {
        // A connection taken in while an earlier event loop ran is already pending, and
        // waitForNewConnection would then sit waiting for another one. Hence the first check.
        if (!server_.hasPendingConnections() && !server_.waitForNewConnection(2000)) {
            return false;
        }
        // Replacing the socket deletes the one before it, so answer can reach the latest request
        // and no older one. The request itself is not read; an open connection counts as its
        // arrival.
        socket_.reset(server_.nextPendingConnection());
        return socket_ != nullptr;
    }

    // Needs a waitForRequest that returned true, since it writes to the socket taken there without
    // checking for null.
    void answer(int status, const QByteArray& body)
    {
        // The length is counted from the body, so "missing" is announced as 7 bytes. With it and
        // Connection: close the client can tell where the answer ends.
        socket_->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\n"
            + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket_->flush();
    }

    // Stays true after waitForRequest has taken the connection. The server notices new connections
    // while events are processed, so a test that expects false must run the event loop first.
    [[nodiscard]] bool hasRequest() { return server_.hasPendingConnections() || socket_ != nullptr; }

private:
    QTcpServer server_;
    // Declared after the server and so destroyed before it. The server is the parent of its
    // sockets, and a socket deleted first takes itself off the parent's list instead of being
    // deleted twice.
    std::unique_ptr<QTcpSocket> socket_;
};

// Holds what the application needs from outside: a workspace with its preferences, the loopback
// feed, fake services and a list of opened addresses. There is no application until a test calls
// make or builds one itself, so preferences can be written beforehand.
class ShellTest : public ::testing::Test {
protected:
    // A proxy set on the machine could swallow requests to 127.0.0.1. The setting belongs to the
    // whole process, so once per suite is enough.
    static void SetUpTestSuite() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }

    // checkWhenUnset: the build's choice for a user who has not chosen.
    void make(std::optional<bool> automaticChecks, bool checkWhenUnset = true)
    {
        // An empty value writes nothing, which leaves the key unset and lets checkWhenUnset
        // decide. A stored value is synced before the application gets a store object of its own
        // from makeStore.
        if (automaticChecks) {
            workspace.store().setBool(QString::fromLatin1(UpdateChecker::automaticChecksKey), *automaticChecks);
            workspace.store().sync();
        }
        QuorvelApp::Options options;
        options.feedLocation = feed.feedLocation();
        // The loopback feed speaks plain HTTP, so the checker has to be told to accept it.
        options.updateCheckTimings.allowPlainHttp = true;
        options.updateCheckTimings.checkWhenUnset = checkWhenUnset;
        // Addresses are collected instead of being handed to a browser, so a test can compare
        // exactly what was opened.
        options.openUrl = [this](const QUrl& url) { opened.append(url); };
        app = std::make_unique<QuorvelApp>(services.make(), workspace.makeStore(), options);
    }

    // Ends the application while the feed, the services and the list its openUrl callback writes
    // to still exist, then settles. Resetting an already empty pointer is harmless.
    void TearDown() override
    {
        app.reset();
        settle();
    }

    // Null means that no alert is on show. Ask again after each published outcome or click instead
    // of keeping the pointer.
    [[nodiscard]] QMessageBox* updateAlert() const { return app->mainWindow().updateAlert().box(); }

    // Puts an outcome in place without any request. The new identifier keeps two outcomes of the
    // same kind apart, as when one case is published once for each of its buttons.
    void publish(UpdateChecker::Outcome::Kind kind)
    {
        app->updateChecker().setOutcome(UpdateChecker::Outcome{QUuid::createUuid(), std::move(kind)});
    }

    // Sorted, because the order of a message box's buttons follows the platform. Expected lists
    // must be in alphabetical order too, such as Download before Later.
    [[nodiscard]] static QStringList buttonTexts(const QMessageBox& box)
    {
        QStringList texts;
        for (QAbstractButton* button : box.buttons()) {
            texts.append(button->text());
        }
        texts.sort();
        return texts;
    }

    Workspace workspace;
    FeedServer feed;
    FakeServices services;
    QList<QUrl> opened;
    // Declared last so that it is destroyed first, before the members it was built from.
    std::unique_ptr<QuorvelApp> app;
};

TEST_F(ShellTest, TheMainWindowKeepsItsTitleBarAndAMinimumSizeAndStartsDiscovery)
{
    make(false);
    MainWindow& window = app->mainWindow();
    window.show();
    EXPECT_GE(window.minimumWidth(), 900);
    EXPECT_GE(window.minimumHeight(), 620);
    // Without this flag the window keeps the frame and title bar of the platform.
    EXPECT_FALSE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quorvel"));
    EXPECT_EQ(services.log->discoveries.size(), 1U);
    EXPECT_EQ(withoutAccessKey(window.chooseJobFileAction().text()), QStringLiteral("Choose Job File\u2026"));
    EXPECT_EQ(withoutAccessKey(window.settingsAction().text()), QStringLiteral("Settings\u2026"));
    // The role, not the text, is what lets macOS move the action into the application menu.
    EXPECT_EQ(window.settingsAction().menuRole(), QAction::PreferencesRole);
}

TEST_F(ShellTest, WithAutomaticChecksOffTheLaunchMakesNoRequestButTheMenuCheckReports)
{
    make(false);
    app->mainWindow().show();
    // Gives a request sent by the launch the chance to arrive. Without it, the check for no
    // request below could pass merely because the server had not looked yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(app->updateChecker().isChecking());
    EXPECT_FALSE(feed.hasRequest());
    // A launch that asks nothing must not leave an install identifier behind either.
    EXPECT_FALSE(workspace.store().contains(QString::fromLatin1(UpdateChecker::installIdentifierKey)));

    QAction& check = app->mainWindow().checkForUpdatesAction();
    EXPECT_EQ(withoutAccessKey(check.text()), QStringLiteral("Check for Updates\u2026"));
    check.trigger();
    // The feed holds its answer, so the check is certain to be still running here and the disabled
    // action can be observed without a race.
    EXPECT_FALSE(check.isEnabled());
    ASSERT_TRUE(feed.waitForRequest());
    feed.answer(404, "missing");
    // The answer travels through the event loop, which this macro keeps running until the action
    // is enabled again or 3 seconds have passed.
    QTRY_VERIFY_WITH_TIMEOUT(check.isEnabled(), 3000);
    ASSERT_NE(updateAlert(), nullptr);
    EXPECT_EQ(updateAlert()->windowTitle(), QStringLiteral("Update Check Failed"));
    // Just the beginning is compared, since the port that follows differs from run to run.
    EXPECT_TRUE(updateAlert()->text().startsWith(QStringLiteral("The update feed at http://127.0.0.1:")));
}

TEST_F(ShellTest, WithNothingStoredTheLaunchChecksAndShowsOnlyAnAvailableUpdate)
{
    // Nothing is stored, and checkWhenUnset keeps its default of true, so the launch itself starts
    // the check.
    make(std::nullopt);
    app->mainWindow().show();
    EXPECT_TRUE(app->updateChecker().isChecking());
    EXPECT_FALSE(app->mainWindow().checkForUpdatesAction().isEnabled());
    ASSERT_TRUE(feed.waitForRequest());
    // A version high enough to count as newer than the build under test. With a lower one there
    // would be no update to announce.
    feed.answer(200, R"({"version": "99.0", "url": "https://example.invalid/get"})");
    QTRY_VERIFY_WITH_TIMEOUT(updateAlert() != nullptr, 3000);
    EXPECT_EQ(updateAlert()->windowTitle(), QStringLiteral("Update Available"));
    EXPECT_TRUE(app->mainWindow().checkForUpdatesAction().isEnabled());
}

TEST_F(ShellTest, WhereTheBuildLeavesChecksOffNothingIsAskedUntilTheUserTurnsThemOn)
{
    // Same empty store as in the test before, but now the build's choice is false, so that choice
    // alone keeps the launch quiet.
    make(std::nullopt, false);
    app->mainWindow().show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(app->updateChecker().isChecking());
    EXPECT_FALSE(feed.hasRequest());
    EXPECT_FALSE(workspace.store().contains(QString::fromLatin1(UpdateChecker::installIdentifierKey)));

    app->mainWindow().settingsAction().trigger();
    auto* toggle = child<QCheckBox>(app->settingsView(), QStringLiteral("automaticUpdateChecksToggle"));
    EXPECT_FALSE(toggle->isChecked());
    // The click goes near the left edge, at half height, where the check box has its indicator.
    // The default is the centre of the widget, which in a stretched check box can lie beyond its
    // text, where clicks do nothing.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(8, toggle->height() / 2));
    EXPECT_TRUE(app->updateChecker().automaticChecksEnabled());
    // Read through a second store object, so the value must have left the application's own one.
    EXPECT_EQ(workspace.makeStore()->boolValue(QString::fromLatin1(UpdateChecker::automaticChecksKey)), true);
    EXPECT_FALSE(app->updateChecker().isChecking()) << "turning checks on asks nothing before the next launch";
}

// Publishes each case once for every button it has, because a click clears the outcome and the
// alert with it. The three cases have two, one and one buttons, which makes four rounds.
TEST_F(ShellTest, TheUpdateAlertShowsEachKindAndAnyButtonClearsTheOutcome)
{
    make(false);
    app->mainWindow().show();
    const QString host = QString::fromUtf8(config::updateHost);
    struct Case {
        UpdateChecker::Outcome::Kind kind;
        const char* title;
        QString message;
        QStringList buttons;
    };
    // The failure message carries markup on purpose: it must appear letter for letter, which the
    // plain text format checked below ensures. The button lists are sorted to match buttonTexts.
    const Case cases[] = {
        {UpdateChecker::Outcome::UpdateAvailable{
             *AppVersion::parse(QStringLiteral("1.10")), QUrl(QStringLiteral("https://example.invalid/quorvel"))},
            "Update Available", QStringLiteral("Quorvel 1.10 is available from ") + host + QStringLiteral("/vantoll."),
            {QStringLiteral("Download"), QStringLiteral("Later")}},
        {UpdateChecker::Outcome::Failed{QStringLiteral("<b>Host</b> not found")}, "Update Check Failed",
            QStringLiteral("<b>Host</b> not found"), {QStringLiteral("OK")}},
        {UpdateChecker::Outcome::UpToDate{}, "Up to Date",
            QStringLiteral("You are running the latest version of Quorvel."), {QStringLiteral("OK")}},
    };
    for (const Case& c : cases) {
        for (int buttonIndex = 0; buttonIndex < c.buttons.size(); ++buttonIndex) {
            publish(c.kind);
            QMessageBox* box = updateAlert();
            ASSERT_NE(box, nullptr) << c.title;
            EXPECT_EQ(box->windowTitle(), QString::fromLatin1(c.title));
            EXPECT_EQ(box->text(), c.message);
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(buttonTexts(*box), c.buttons);
            QAbstractButton* button = nullptr;
            // Looked up by its text, since the position of a button in the box says nothing
            // reliable about which one it is.
            for (QAbstractButton* candidate : box->buttons()) {
                if (candidate->text() == c.buttons.at(buttonIndex)) {
                    button = candidate;
                }
            }
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_EQ(app->updateChecker().outcome(), std::nullopt) << c.title;
            EXPECT_EQ(updateAlert(), nullptr);
        }
    }
    // Four buttons were clicked in all, and Download alone may open something: the address its
    // outcome carried.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.invalid/quorvel"))});
}

TEST_F(ShellTest, ANewOutcomeReplacesTheOneOnShow)
{
    make(false);
    app->mainWindow().show();
    // Both outcomes are published before events are settled, so the second arrives while the first
    // alert is still up.
    publish(UpdateChecker::Outcome::UpToDate{});
    publish(UpdateChecker::Outcome::Failed{QStringLiteral("second")});
    settle();
    // Taking down the first alert must not clear the outcome that replaced it, although clicking a
    // button of an alert does clear one.
    ASSERT_TRUE(app->updateChecker().outcome());
    ASSERT_NE(updateAlert(), nullptr);
    EXPECT_EQ(updateAlert()->text(), QStringLiteral("second"));
}

TEST_F(ShellTest, ControlOOpensTheSamePanelAsTheCardsButtons)
{
    make(false);
    int panels = 0;
    // Stands in for the file dialog. It counts its calls and returns an empty list, as if the user
    // had chosen nothing, so no file is opened.
    app->mainWindow().content().setFilePicker([&](QWidget*) {
        ++panels;
        return QList<QUrl>{};
    });
    app->mainWindow().show();
    QApplication::setActiveWindow(&app->mainWindow());
    // Keyboard shortcuts are delivered to the active window, so the key press has to wait until
    // the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app->mainWindow()));
    QTest::keyClick(&app->mainWindow(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(panels, 1);
    app->mainWindow().chooseJobFileAction().trigger();
    EXPECT_EQ(panels, 2);
}

TEST_F(ShellTest, AJobFileFromTheCommandLineIsValidated)
{
    make(false);
    app->mainWindow().show();
    const JobFile file = workspace.jobFile(QStringLiteral("from shell.cnc"));
    app->openJobFile(file.url);
    EXPECT_EQ(app->model().selectedFile(), file);
    // A path with no file behind it sets an error and leaves the earlier selection alone.
    app->openJobFile(QUrl::fromLocalFile(workspace.path(QStringLiteral("absent.nc"))));
    EXPECT_EQ(app->model().selectedFile(), file);
    EXPECT_TRUE(app->model().errorMessage());
}

TEST_F(ShellTest, AboutOpensOnceAndDrawsAFreshQuotationEachTime)
{
    make(false);
    app->mainWindow().show();
    app->mainWindow().aboutAction().trigger();
    // The second trigger must bring up the window that is already open. The loop below counts
    // visible top-level windows by object name, so a second one would make the sum 2.
    app->mainWindow().aboutAction().trigger();
    int shown = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        shown += widget->objectName() == QStringLiteral("aboutView") && widget->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(shown, 1);
    AboutView& about = app->aboutView();
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Quorvel"));
    // Equal minimum and maximum sizes are what fixes the size of the window.
    EXPECT_EQ(about.minimumSize(), about.maximumSize());

    about.close();
    // The marker is put in place while the window is closed. Finding a listed quotation afterwards
    // shows that showAbout drew one, without relying on two draws being different.
    about.setQuote(QStringLiteral("sentinel"));
    app->showAbout();
    EXPECT_TRUE(MakerInspiration::quotes().contains(about.quote()));
    EXPECT_EQ(child<QLabel>(about, QStringLiteral("quoteLabel"))->text(),
        QStringLiteral("\u201C") + about.quote() + QStringLiteral("\u201D"));
}

TEST(AboutViewTest, TheVersionLineWritesMissingValuesAsAnEmDash)
{
    EXPECT_EQ(AboutView::versionLine(QStringLiteral("1.4"), QStringLiteral("27")), QStringLiteral("Version 1.4 (27)"));
    EXPECT_EQ(AboutView::versionLine(QStringLiteral("1.4"), {}), QStringLiteral("Version 1.4 (\u2014)"));
    const AboutView about(QStringLiteral("1.4"), {});
    EXPECT_EQ(child<QLabel>(about, QStringLiteral("versionLabel"))->text(), QStringLiteral("Version 1.4 (\u2014)"));
    EXPECT_TRUE(
        child<QLabel>(about, QStringLiteral("versionLabel"))->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST(AboutViewTest, TheLongestQuotationWrapsWithoutBeingCut)
{
    AboutView about(QStringLiteral("1.4"), QStringLiteral("27"));
    about.show();
    // After show, which draws a quotation of its own.
    about.setQuote(MakerInspiration::quotes().at(5));
    settle();
    auto* quote = child<QLabel>(about, QStringLiteral("quoteLabel"));
    EXPECT_EQ(about.width(), 380);
    // Counted, never measured: the lines the quotation takes at the label's width.
    QTextLayout layout(quote->text(), quote->font());
    layout.beginLayout();
    int lines = 0;
    // Each line must get its width before the next is created, because the next one starts where
    // the last stopped. The loop ends when createLine has no text left and returns an invalid
    // line.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(quote->contentsRect().width());
        ++lines;
    }
    layout.endLayout();
    EXPECT_GT(lines, 1) << "not wrapped";
    // The label has at least the height its text needs at its present width, so no line is cut
    // off.
    EXPECT_GE(quote->height(), quote->heightForWidth(quote->width()));
    // Guards the fixed index 5 used above: when quotations are added or removed, this fails and
    // the longest one has to be found again.
    EXPECT_EQ(MakerInspiration::quotes().size(), 11);
}

TEST_F(ShellTest, TheSettingsToggleStartsOnAndWritesTheStoreAtOnce)
{
    make(std::nullopt);
    app->mainWindow().settingsAction().trigger();
    SettingsView& settings = app->settingsView();
    EXPECT_TRUE(settings.isVisible());
    auto* toggle = child<QCheckBox>(settings, QStringLiteral("automaticUpdateChecksToggle"));
    EXPECT_EQ(toggle->text(), QStringLiteral("Check for updates automatically"));
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(child<QLabel>(settings, QStringLiteral("updateNote"))->text(),
        QStringLiteral("At launch, Quorvel asks ") + QString::fromUtf8(config::updateHost)
            + QStringLiteral("/vantoll whether a newer version is available. The request carries a random install "
                             "identifier used only to count installs \u2014 nothing about you or your files is sent."));

    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(8, toggle->height() / 2));
    EXPECT_FALSE(toggle->isChecked());
    // A new store object is opened without syncing or closing anything first, so the toggle itself
    // must have written the value.
    const std::unique_ptr<PreferencesStore> reread = workspace.makeStore();
    EXPECT_EQ(reread->boolValue(QString::fromLatin1(UpdateChecker::automaticChecksKey)), false);
    EXPECT_FALSE(app->updateChecker().automaticChecksEnabled());
}

TEST_F(ShellTest, QuittingDuringAnUploadAsksFirstByEveryWayOfQuitting)
{
    make(false);
    MainWindow& window = app->mainWindow();
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // An upload needs a machine and a file. The fake discovery supplies the machine, which is in
    // the model's list once events have settled.
    services.log->discoveries.back()->deliver(machine(QStringLiteral("Bench Router")));
    settle();
    app->model().selectMachine(app->model().machines().front());
    app->model().chooseFile(workspace.jobFile(QStringLiteral("part.nc")));
    app->model().upload(true);
    FakeUpload& upload = *services.log->uploads.back();

    // Closing the window, the shortcut and the menu action must all lead to the same question.
    // Each lambda has its own type, so std::function is what lets them share an array.
    const std::function<void()> ways[] = {
        [&] { window.close(); },
        [&] { QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier); },
        [&] { window.quitAction().trigger(); },
    };
    for (const auto& quit : ways) {
        quit();
        QMessageBox* question = window.quitQuestion();
        ASSERT_NE(question, nullptr);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(question->text(), QStringLiteral("An upload to Bench Router is running. Quit and cancel it?"));
        // Declining must leave the window and the upload as they were, which is also what allows
        // the next way of quitting to be tried on the same upload.
        QTest::mouseClick(child<QPushButton>(*question, QStringLiteral("keepUploadingButton")), Qt::LeftButton);
        EXPECT_EQ(upload.userCancels, 0);
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(app->model().isUploading());
    }

    window.close();
    QTest::mouseClick(
        child<QPushButton>(*window.quitQuestion(), QStringLiteral("cancelAndQuitButton")), Qt::LeftButton);
    // Agreeing sends the cancel but does not close the window yet. It waits for the upload to end,
    // so that the machine hears of the cancel.
    EXPECT_GT(upload.userCancels, 0);
    EXPECT_TRUE(window.isVisible()) << "the machine is told first";
    // The fake upload ends when told to. Its end, here with an error as after a cancel, is what
    // finally closes the window.
    upload.end(std::make_exception_ptr(std::runtime_error("cancelled")));
    EXPECT_FALSE(window.isVisible());
}

TEST_F(ShellTest, TheWindowComesBackWithItsSizeAndPlace)
{
    make(false);
    app->mainWindow().show();
    app->mainWindow().setGeometry(QRect(40, 50, 1111, 777));
    settle();
    // Read back after settling instead of using the requested rectangle, since the window system
    // may have adjusted it.
    const QRect before = app->mainWindow().geometry();
    app->mainWindow().close();
    // The first application is gone before the second is built, so the size and place can come
    // from nowhere but the stored preferences.
    app.reset();

    FakeServices next;
    QuorvelApp::Options options;
    options.feedLocation = feed.feedLocation();
    options.updateCheckTimings.allowPlainHttp = true;
    app = std::make_unique<QuorvelApp>(next.make(), workspace.makeStore(), options);
    app->mainWindow().show();
    settle();
    EXPECT_EQ(app->mainWindow().size(), before.size());
    EXPECT_EQ(app->mainWindow().geometry().topLeft(), before.topLeft());
}

TEST_F(ShellTest, ANetworkFailureOfTheUpdateCheckSaysWhatCouldNotBeReached)
{
    // Provides a port that refuses connections and stays alive for the whole test. The application
    // is built by hand here because make would point it at the working feed.
    const testing::RefusingTcpPort closed;
    QuorvelApp::Options options;
    options.feedLocation = QUrl(QStringLiteral("http://127.0.0.1:%1/vantoll/version.json").arg(closed.port()));
    options.updateCheckTimings.allowPlainHttp = true;
    options.openUrl = [](const QUrl&) {};
    workspace.store().setBool(QString::fromLatin1(UpdateChecker::automaticChecksKey), false);
    app = std::make_unique<QuorvelApp>(services.make(), workspace.makeStore(), options);
    app->mainWindow().show();
    app->mainWindow().checkForUpdatesAction().trigger();
    QTRY_VERIFY_WITH_TIMEOUT(updateAlert() != nullptr, 5000);
    // The rest of the sentence is the network layer's own reason, which varies by platform, so the
    // comparison stops before it.
    EXPECT_TRUE(updateAlert()->text().startsWith(QStringLiteral("Could not reach 127.0.0.1 to check for updates: ")))
        << updateAlert()->text().toStdString();
}

} // namespace
} // namespace quorvel::testing
