// The windows as assistive technology reads them: the accessible tree of each window in the states
// a user meets, and the events that tell of a changed status.
#include "SampleJob.h"
#include "app/QuorvelApp.h"
#include "support/QtPrinters.h"
#include "support/UiHarness.h"
#include "ui/AboutView.h"
#include "ui/ContentView.h"
#include "ui/HistoryView.h"
#include "ui/MainWindow.h"
#include "ui/SettingsView.h"
#include "values/UploadError.h"

#include <QAccessible>
#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace quorvel::testing {
namespace {

// Roles a user acts on or reads a value from: each needs a name of its own.
bool isInteractive(QAccessible::Role role)
{
    // A role missing from this list falls to the default and is never checked for a name, so a new
    // kind of control is covered only once its role is added here.
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::TreeItem:
    case QAccessible::MenuItem:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::ProgressBar:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

// What the tree of one window says, walked whole.
struct Reading {
    // Where each unnamed interactive control and each node of a widget not shown in the window is.
    std::vector<std::string> unnamed;
    // Both lists hold paths made by describe(), so a failed comparison with an empty vector prints
    // where each offending node sits.
    std::vector<std::string> notShown;
    // The trimmed name of each node visited, parents before children, with empty names kept; tests
    // look up expected texts here.
    QStringList names;
};

// Adds one step to the path: role number, class and object name. A QPushButton called okButton,
// read at the root, gives "/43:QPushButton#okButton", since the button role is 0x2B.
std::string describe(const QAccessibleInterface& node, const std::string& path)
{
    const QObject* object = node.object();
    // Nodes without a QObject, such as the rows of an item view, have no class or object name to
    // print.
    return path + "/" + std::to_string(node.role()) + ":"
        + (object != nullptr ? std::string(object->metaObject()->className()) + "#" + object->objectName().toStdString()
                             : std::string("item"));
}

// Goes depth first and passes its own path down. An early return leaves out the node together with
// everything below it.
void walk(QAccessibleInterface* node, const QWidget& window, const std::string& path, Reading& reading)
{
    if (node == nullptr) {
        return;
    }
    const QObject* object = node->object();
    // isWidgetType() is what makes the static_cast valid. For nodes that are no widget the pointer
    // is null, and the widget checks below pass them by.
    const auto* widget = object != nullptr && object->isWidgetType() ? static_cast<const QWidget*>(object) : nullptr;
    // Popup menus, a combo box's list and dialogs are windows of their own.
    if (widget != nullptr && widget->window() != &window) {
        // This holds for the root too: read() has to be given a widget that is a window, or the
        // walk ends here with empty lists.
        return;
    }
    // A field's own buttons (the clear button shows only over text) are the field's business: Qt
    // reports them invisible while they are not shown.
    if (widget != nullptr && qobject_cast<const QLineEdit*>(widget->parentWidget()) != nullptr
        && node->state().invisible) {
        return;
    }
    const std::string here = describe(*node, path);
    // Asks about visibility relative to the window, so a widget hidden by itself or by a parent is
    // found without regard to what covers the window on screen.
    if (widget != nullptr && !widget->isVisibleTo(&window)) {
        reading.notShown.push_back(here);
    }
    // Trimmed so that a name made only of spaces counts as missing.
    const QString name = node->text(QAccessible::Name).trimmed();
    // A node whose state is invisible needs no name. If it is a hidden widget, the check above has
    // already listed it.
    if (isInteractive(node->role()) && !node->state().invisible && name.isEmpty()) {
        reading.unnamed.push_back(here);
    }
    reading.names.append(name);
    for (int index = 0; index < node->childCount(); ++index) {
        // A child may come back null; the guard at the top of walk() takes care of that.
        walk(node->child(index), window, here, reading);
    }
}

Reading read(QWidget& window)
{
    Reading reading;
    walk(QAccessible::queryAccessibleInterface(&window), window, {}, reading);
    return reading;
}

QAccessibleInterface& nodeOf(QWidget& window, const char* objectName)
{
    auto* widget = window.findChild<QWidget*>(QString::fromLatin1(objectName));
    EXPECT_NE(widget, nullptr) << objectName;
    // The interface belongs to Qt's own cache, so callers must not delete it, and it is good only
    // as long as the widget lives.
    return *QAccessible::queryAccessibleInterface(widget);
}

// The accessibility events of the windows while it lives, as a screen reader is sent them. Qt
// sends none until its AT-SPI bridge is on: with the assistive technology bus running on the
// session bus (asked for here, which starts it) and QT_LINUX_ACCESSIBILITY_ALWAYS_ON, as
// with-assistive-bus.sh sets it up.
class SentEvents {
public:
    // The handler is a plain function pointer and carries no object, so current_ tells it where to
    // record. Only one SentEvents may therefore live at a time.
    SentEvents() : previous_(QAccessible::installUpdateHandler(&SentEvents::handle)) { current_ = this; }
    ~SentEvents()
    {
        // The old handler goes back first; with current_ cleared before that, an event in between
        // would reach handle() with a null pointer.
        QAccessible::installUpdateHandler(previous_);
        current_ = nullptr;
    }
    // A copy would restore the handler a second time and clear current_ under the object still
    // recording.
    SentEvents(const SentEvents&) = delete;
    SentEvents& operator=(const SentEvents&) = delete;

    // Whether the bridge came on ("not frozen": it takes a few round trips on the bus).
    [[nodiscard]] static bool bridgeOn()
    {
        // On the offscreen platform, or once accessibility is active, the answer is given at once
        // without the bus call or the wait.
        if (QGuiApplication::platformName() == QStringLiteral("offscreen") || QAccessible::isActive()) {
            return QAccessible::isActive();
        }
        const QDBusMessage answer
            = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
        // An error reply means that no accessibility bus can be reached, so waiting would be
        // useless.
        if (answer.type() != QDBusMessage::ReplyMessage) {
            return false;
        }
        // qWaitFor() keeps the event loop running, which the bridge needs to finish starting, and
        // gives up after 20 seconds.
        return QTest::qWaitFor([] { return QAccessible::isActive(); }, 20'000);
    }

    [[nodiscard]] bool sent(QAccessible::Event type, const QObject* object) const
    {
        // Matches type and object together, whatever the order or number of events. The pointers
        // are only compared, never followed, so a recorded object may since have been deleted.
        return std::find(events_.begin(), events_.end(), std::pair{type, object}) != events_.end();
    }
    // Called between two steps of a test, so that an event from the earlier step cannot satisfy
    // the later check.
    void clear() { events_.clear(); }

private:
    // Keeps type and object rather than the event, which belongs to its sender. The previous
    // handler is not called, so it sees nothing while this one is installed.
    static void handle(QAccessibleEvent* event) { current_->events_.emplace_back(event->type(), event->object()); }

    static inline SentEvents* current_ = nullptr;
    QAccessible::UpdateHandler previous_;
    std::vector<std::pair<QAccessible::Event, const QObject*>> events_;
};

class AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = quietApp(workspace, services);
        window().show();
        settle();
    }

    void TearDown() override
    {
        // The application goes first, while the workspace and the services it was built on still
        // exist.
        app.reset();
        settle();
    }

    // A machine selected and answering, a file chosen.
    void makeReady()
    {
        // Takes the newest discovery, so the application must have started one by now.
        services.log->discoveries.back()->deliver(machine(QStringLiteral("Bench Router")));
        settle();
        app->model().selectMachine(app->model().machines().front());
        // Called without an error, this lets the machine's check succeed; the last test passes an
        // exception instead.
        services.log->endPendingChecks();
        app->model().chooseFile(workspace.jobFile(QStringLiteral("part.nc")));
        settle();
    }

    FakeUpload& startUpload()
    {
        app->model().upload(true);
        settle();
        // The newest upload is the one just started. The test plays the machine's part through its
        // progress() and end().
        return *services.log->uploads.back();
    }

    void expectReadable(QWidget& shown, const char* state)
    {
        // The same two checks run for many states, so the trace puts the state's name into each
        // failure message.
        SCOPED_TRACE(state);
        const Reading reading = read(shown);
        EXPECT_EQ(reading.unnamed, std::vector<std::string>{});
        EXPECT_EQ(reading.notShown, std::vector<std::string>{});
    }

    // Usable only between SetUp() and TearDown(), while the application exists.
    [[nodiscard]] MainWindow& window() { return app->mainWindow(); }

    Workspace workspace;
    FakeServices services;
    std::unique_ptr<QuorvelApp> app;
};

// One long pass: each state is reached from the one before, so the order of the steps matters.
TEST_F(AccessibilityTest, EveryControlOfEveryWindowIsNamedAndNothingHiddenIsInTheTree)
{
    expectReadable(window(), "empty");
    const QStringList empty = read(window()).names;
    // These are texts of a transfer. Before any upload they must be missing from the tree
    // altogether, not merely out of sight.
    EXPECT_FALSE(empty.contains(QStringLiteral("Preparing")));
    EXPECT_FALSE(empty.contains(QStringLiteral("0 bytes of 0 bytes")));

    makeReady();
    QTest::mouseClick(window().findChild<QPushButton*>(QStringLiteral("enterAddressButton")), Qt::LeftButton);
    settle();
    expectReadable(window(), "ready, address form open");

    app->model().setShowConfirmation(true);
    settle();
    // An assertion that stops the test, because the sheet is dereferenced on the next line.
    ASSERT_NE(window().content().confirmationSheet(), nullptr);
    expectReadable(*window().content().confirmationSheet(), "confirmation sheet, file being read");
    deliverSampleReadings(*services.log);
    settle();
    expectReadable(*window().content().confirmationSheet(), "confirmation sheet, file read");
    EXPECT_TRUE(read(*window().content().confirmationSheet()).names.contains(QStringLiteral("Toolpath")));
    app->model().setShowConfirmation(false);
    settle();
    expectReadable(window(), "ready, file read");

    // Choosing two files makes the same sheet show its batch form, which is read before and after
    // the readings arrive.
    app->model().chooseFiles(
        {workspace.jobFile(QStringLiteral("part.nc")), workspace.jobFile(QStringLiteral("lid.nc"))});
    app->model().setShowConfirmation(true);
    settle();
    expectReadable(*window().content().confirmationSheet(), "batch sheet, a file being read");
    deliverSampleReadings(*services.log);
    settle();
    expectReadable(*window().content().confirmationSheet(), "batch sheet, files read");
    // Each file's row reads with its line of what the file holds.
    const QStringList batchNames = read(*window().content().confirmationSheet()).names;
    EXPECT_TRUE(batchNames.contains(QStringLiteral("lid.nc, mm \u00B7 30 s \u00B7 1 warning")))
        << batchNames.join(QLatin1Char('|')).toStdString();
    app->model().setShowConfirmation(false);
    settle();

    FakeUpload& upload = startUpload();
    upload.progress({TransferProgress::Phase::uploading, 480, 1000, 3'900'000});
    settle();
    expectReadable(window(), "uploading");
    // The error ends the upload and also raises the alert, which is a window of its own and is
    // read separately.
    upload.end(std::make_exception_ptr(UploadError::timedOut()));
    settle();
    expectReadable(window(), "failed");
    ASSERT_NE(window().content().errorAlert(), nullptr);
    expectReadable(*window().content().errorAlert(), "error alert");

    app->showSettings();
    app->showAbout();
    settle();
    expectReadable(app->settingsView(), "settings");
    expectReadable(app->aboutView(), "about");

    window().findChild<QAction*>(QStringLiteral("historyAction"))->trigger();
    settle();
    ASSERT_NE(window().historyView(), nullptr);
    expectReadable(*window().historyView(), "history");
}

TEST_F(AccessibilityTest, TheFieldsTheListAndTheBarAreNamedAndTheBarReadsItsValueAsText)
{
    makeReady();
    EXPECT_EQ(nodeOf(window(), "manualAddressField").text(QAccessible::Name), QStringLiteral("IP address"));
    EXPECT_EQ(nodeOf(window(), "manualPortField").text(QAccessible::Name), QStringLiteral("Port"));
    EXPECT_EQ(nodeOf(window(), "machineList").text(QAccessible::Name), QStringLiteral("Machines"));
    // Only the presence of a description is required; its wording is left free.
    EXPECT_FALSE(nodeOf(window(), "manualAddressField").text(QAccessible::Description).isEmpty());

    startUpload().progress({TransferProgress::Phase::uploading, 480, 1000, 3'900'000});
    settle();
    QAccessibleInterface& bar = nodeOf(window(), "transferBar");
    EXPECT_EQ(bar.text(QAccessible::Name), QStringLiteral("Upload progress"));
    EXPECT_EQ(bar.text(QAccessible::Value), QStringLiteral("48%"));
    ASSERT_NE(bar.valueInterface(), nullptr);
    // Dividing by the maximum makes the check independent of the bar's range: 480 of 1000 and 48
    // of 100 both give exactly 0.48.
    EXPECT_EQ(bar.valueInterface()->currentValue().toDouble() / bar.valueInterface()->maximumValue().toDouble(), 0.48);
}

// Run by ctest through with-assistive-bus.sh; skipped where no bridge can come on.
TEST_F(AccessibilityTest, TheEndOfAnUploadAndAnUnavailableMachineAreToldByEvents)
{
    if (!SentEvents::bridgeOn()) {
        GTEST_SKIP() << "no AT-SPI bridge here";
    }
    makeReady();
    // Created after makeReady(), so the events of selecting the machine and choosing the file are
    // not recorded.
    SentEvents events;
    FakeUpload& upload = startUpload();
    upload.progress({TransferProgress::Phase::uploading, 480, 1000, 3'900'000});
    settle();
    auto* bar = window().findChild<QWidget*>(QStringLiteral("transferBar"));
    EXPECT_TRUE(events.sent(QAccessible::ValueChanged, bar));

    auto* title = window().findChild<QWidget*>(QStringLiteral("transferTitle"));
    // The title may already have changed when the upload began; only a change caused by the end
    // should count below.
    events.clear();
    upload.progress({TransferProgress::Phase::completed, 1000, 1000, 0});
    upload.end();
    settle();
    EXPECT_TRUE(events.sent(QAccessible::NameChanged, title));

    events.clear();
    // makeReady() has already ended the earlier checks, so a new search comes first, and the
    // checks pending after it fail.
    app->model().discover();
    services.log->endPendingChecks(std::make_exception_ptr(std::runtime_error("Connection refused")));
    settle();
    EXPECT_TRUE(events.sent(QAccessible::NameChanged, window().findChild<QWidget*>(QStringLiteral("statusBadge"))));
}

} // namespace
} // namespace quorvel::testing
