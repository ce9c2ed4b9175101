// Renders every window and card state into PNG files under the build folder, for a person to look
// at, in five looks: the light palette, a dark palette, an 11 pt font, German (its longer texts
// included), and (run with QT_SCALE_FACTOR=1.25, see tests/CMakeLists.txt) a scale of 1.25. Each picture must come out,
// and no label or button may cut its text: a text that does not fit must be shortened with "…" instead.
#include "SampleJob.h"
#include "app/QuorvelApp.h"
#include "core/AppPersistence.h"
#include "support/QtPrinters.h"
#include "support/UiHarness.h"
#include "ui/AboutView.h"
#include "ui/BatchFileList.h"
#include "ui/ContentView.h"
#include "ui/DetailColumn.h"
#include "ui/HistoryView.h"
#include "ui/MachineList.h"
#include "ui/MachineSidebar.h"
#include "ui/MainWindow.h"
#include "ui/MakerInspiration.h"
#include "ui/ManualEntryForm.h"
#include "ui/SettingsView.h"
#include "ui/TransferCard.h"
#include "ui/UserLanguage.h"
#include "update/UpdateChecker.h"
#include "values/ConnectionFailure.h"
#include "values/UploadError.h"
#include "values/UploadNotifying.h"
#include "values/UploadRecord.h"

#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <system_error>

namespace quorvel::testing {
namespace {

// Plays long upload sessions through a whole QuorvelApp over fake services, once for each look,
// and takes a picture at each stage. The fixture puts the palette, font and language in place
// before the test body builds the app. A test then moves the model or a logged fake service one
// step on and calls save(), which lets the layout settle, writes the PNG and measures the labels
// and buttons in it. The steps build on each other: machines, chosen files, upload records and the
// open alert carry over, so moving one step changes the pictures after it.
enum class Look { light, dark, largeFont, german };

// Gives the folder name for a look's pictures. With the scale variable set, the look no longer
// matters: a factor of 1.25 gives "scale-1.25" for each of them, so a scaled run should cover one
// look or its pictures overwrite each other.
QString lookName(Look look)
{
    // The scaled run is the light look under QT_SCALE_FACTOR.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        return QStringLiteral("scale-") + qEnvironmentVariable("QT_SCALE_FACTOR");
    }
    switch (look) {
    case Look::light:
        return QStringLiteral("light");
    case Look::dark:
        return QStringLiteral("dark");
    case Look::german:
        return QStringLiteral("german");
    case Look::largeFont:
        // Left to the return after the switch, so that each path returns a value while the
        // compiler can still warn about a look without a case.
        break;
    }
    return QStringLiteral("font-11pt");
}

// The German catalogue and German numbers for the life of the object.
class ScopedGerman {
public:
    // Both members are ready before the body runs, so before_ already holds the old default when
    // the German one replaces it.
    ScopedGerman() : language_(german()) { QLocale::setDefault(german()); }
    ScopedGerman(const ScopedGerman&) = delete;
    ScopedGerman& operator=(const ScopedGerman&) = delete;
    ~ScopedGerman() { QLocale::setDefault(before_); }

private:
    [[nodiscard]] static QLocale german() { return {QLocale::German, QLocale::Germany}; }

    // A default-constructed QLocale copies the current default, which is how the old one is
    // remembered without an initialiser.
    QLocale before_;
    UserLanguage language_;
};

// What the text of a label needs: one line per line of text, or the wrapped height.
bool isClipped(const QLabel& label)
{
    const QMargins margins = label.contentsMargins();
    // QLabel's margin lies on both sides, so it counts twice in the width and twice in the height.
    const int extra = 2 * label.margin();
    const int roomWidth = label.width() - margins.left() - margins.right() - extra;
    const int roomHeight = label.height() - margins.top() - margins.bottom() - extra;
    if (label.wordWrap()) {
        // heightForWidth() takes the full width and answers with the full height, margins
        // included, so it is compared with the label's outer size and not with the room computed
        // above.
        return label.heightForWidth(label.width()) > label.height();
    }
    // Line breaks in the text count here: the result is as wide as the longest line and as high as
    // the lines together.
    const QSize needed = label.fontMetrics().size(0, label.text());
    if (needed.width() > roomWidth || needed.height() > roomHeight) {
        return true;
    }
    // Room the label has but a parent (a list, a column) hides: nothing here scrolls sideways.
    const QRegion shown = label.visibleRegion();
    const int neededWidth = needed.width() + margins.left() + margins.right() + extra;
    // With 150 pixels needed in a label 200 wide, 160 visible ones pass and 120 fail. An empty
    // region means the label is scrolled out of sight or not on screen, which is no cut text. The
    // height is left out, since the column does scroll up and down.
    return !shown.isEmpty() && shown.boundingRect().width() < std::min(label.width(), neededWidth);
}

void expectNothingClipped(const QWidget& window, const QString& picture)
{
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        // isVisibleTo() asks whether the label would show if the window did, so pages and cards
        // hidden inside the window are skipped. Labels with a picture or without text have nothing
        // to measure.
        if (label->isVisibleTo(&window) && !label->text().isEmpty() && label->pixmap().isNull()) {
            EXPECT_FALSE(isClipped(*label))
                << picture.toStdString() << ": \"" << label->text().toStdString() << "\" in " << label->width() << "x"
                << label->height() << " (" << label->objectName().toStdString() << ")";
        }
    }
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&window) && !button->text().isEmpty()) {
            // A button's size hint has room for its text and its frame, so a smaller button is
            // taken as one that cuts its text.
            EXPECT_GE(button->width(), button->sizeHint().width())
                << picture.toStdString() << ": button \"" << button->text().toStdString() << "\"";
            EXPECT_GE(button->height(), button->sizeHint().height())
                << picture.toStdString() << ": button \"" << button->text().toStdString() << "\"";
        }
    }
}

class NoNotices final : public UploadNotifying {
public:
    void show(const UploadNotice& /*notice*/) override { }
};

class GalleryTest : public ::testing::TestWithParam<Look> {
protected:
    void SetUp() override
    {
        // Set here and not in the test body, because the app's widgets must find the look and the
        // language in place when they are built.
        look_.emplace(palette(), font());
        if (GetParam() == Look::german) {
            german_.emplace();
        }
        // Written to the store before the app is made from it, so that no automatic update check
        // begins during a run.
        workspace.store().setBool(QString::fromLatin1(UpdateChecker::automaticChecksKey), false);
    }

    // The window is rarely the active one here: its uploads' ends must not reach the desktop.
    [[nodiscard]] static QuorvelApp::Options quietOptions()
    {
        QuorvelApp::Options options;
        options.notifier = std::make_shared<NoNotices>();
        // A loopback address, so that even a check which did start would not leave this computer.
        options.feedLocation = QUrl(QStringLiteral("http://127.0.0.1:9/vantoll/version.json"));
        options.openUrl = [](const QUrl&) {};
        return options;
    }

    // Saves one picture and checks its texts. The ASSERT inside ends only this function, so after
    // a failed grab the test goes on with the next state.
    void save(QWidget& widget, const QString& name)
    {
        // A card that appears asks its column, the column its scroll area, and that the window for
        // room, each in an event round of its own.
        for (int round = 0; round < 4; ++round) {
            settle();
        }
        // The macro has to be a string literal, since it is joined to the "/" at compile time.
        const QString folder = QStringLiteral(QUORVEL_GALLERY_DIR "/") + lookName(GetParam());
        // mkpath() also succeeds when the folder is there already; if it fails, the saving below
        // reports it.
        QDir().mkpath(folder);
        const QImage image = widget.grab().toImage();
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        // Catches a widget that was grabbed before it got a real size.
        EXPECT_GT(image.width(), 100);
        EXPECT_TRUE(image.save(folder + QStringLiteral("/%1.png").arg(name))) << name.toStdString();
        expectNothingClipped(widget, lookName(GetParam()) + QLatin1Char('/') + name);
    }

    [[nodiscard]] static QPalette palette()
    {
        return GetParam() == Look::dark ? darkPalette() : QApplication::palette();
    }
    [[nodiscard]] static QFont font()
    {
        QFont font = QApplication::font();
        if (GetParam() == Look::largeFont) {
            font.setPointSizeF(11);
        }
        return font;
    }

private:
    std::optional<ScopedLook> look_;
    std::optional<ScopedGerman> german_;

protected:
    Workspace workspace;
    FakeServices services;
};

TEST_P(GalleryTest, RendersEveryWindowAndCardStateWithoutCuttingText)
{
    QuorvelApp app(services.make(), workspace.makeStore(), quietOptions());
    MainWindow& window = app.mainWindow();
    // The smallest window the program allows: the hardest place for the texts to fit.
    window.resize(window.minimumSize());
    window.show();
    save(window, QStringLiteral("main-empty"));

    // One ordinary machine, one busy with a name too long for the list, and one unavailable
    // without a model, whose name looks like markup.
    services.log->discoveries.back()->deliver(Machine{QStringLiteral("Bench Router"), QStringLiteral("R2"),
        QStringLiteral("192.168.1.20"), 2222, ConnectionStatus::discovered});
    services.log->discoveries.back()->deliver(
        Machine{QStringLiteral("Garage Mill with a very long name from the network"), QStringLiteral("R3"),
            QStringLiteral("127.0.0.1"), 2223, ConnectionStatus::busy});
    services.log->discoveries.back()->deliver(Machine{QStringLiteral("<b>Mill</b>"), std::nullopt,
        QStringLiteral("192.168.1.44"), 2222, ConnectionStatus::unavailable});
    services.log->discoveries.back()->end();
    app.model().selectMachine(app.model().machines().front());
    services.log->endPendingChecks();
    // The last file chosen is the selected one, so the file card has to cope with the longest name
    // while the other two fill the recent files.
    for (const QString& name : {QStringLiteral("bracket.gcode"), QStringLiteral("lid pocket.cnc"),
             QStringLiteral("enclosure lid with ventilation slots and cable gland holes, second try.nc")}) {
        app.model().chooseFile(workspace.jobFile(name, 48'213));
    }
    // Taken before the readings are delivered, which is the one moment the reading state can be
    // seen.
    save(window, QStringLiteral("main-reading"));
    // The file card's thumbnail, the sheet's picture and facts.
    deliverSampleReadings(*services.log);
    save(window, QStringLiteral("main-ready"));
    window.content().sidebar().manualEntry().setShowingEntry(true);
    save(window, QStringLiteral("main-manual-entry"));
    window.content().sidebar().manualEntry().setShowingEntry(false);

    app.model().prepareUpload();
    // The sheet exists only once prepareUpload() has asked for it, so these two lines cannot
    // change places.
    save(*window.content().confirmationSheet(), QStringLiteral("sheet"));
    window.content().confirmationSheet()->reject();
    settle();

    app.model().upload(false);
    // Points at this one upload. Each later upload() adds another to the log, so the pointer is
    // fetched again after it.
    FakeUpload* upload = services.log->uploads.back().get();
    save(window, QStringLiteral("main-preparing"));
    // 20'480 of 48'213 bytes is about 42%.
    upload->progress({TransferProgress::Phase::uploading, 20'480, 48'213, 18'400.5});
    save(window, QStringLiteral("main-transfer"));
    // Closing during an upload brings up the question instead; rejecting it below keeps the window
    // and the transfer for the next pictures.
    window.close();
    save(*window.quitQuestion(), QStringLiteral("quit-question"));
    window.quitQuestion()->reject();
    // A tenth of the usual timeout, so that the waiting title appears well within the two seconds
    // allowed below.
    window.content().detailColumn().transferCard().setStallTimeout(TransferCard::defaultStallTimeout / 10);
    auto* title = window.findChild<QLabel*>(QStringLiteral("transferTitle"));
    // Compared through TransferCard's own translation, so that the German look matches too.
    QTRY_COMPARE_WITH_TIMEOUT(title->text(), TransferCard::tr("Waiting for the machine\u2026"), 2000);
    save(window, QStringLiteral("main-waiting"));
    // Later states show their own titles, whatever the time a slow run takes between them.
    window.content().detailColumn().transferCard().setStallTimeout(TransferCard::defaultStallTimeout);
    upload->end(std::make_exception_ptr(UploadError::timedOut()));
    save(*window.content().errorAlert(), QStringLiteral("error-alert"));
    // Takes the alert away, so that the next picture shows the failed card by itself.
    app.model().setErrorMessage(std::nullopt);
    save(window, QStringLiteral("main-failed"));

    app.model().upload(false);
    upload = services.log->uploads.back().get();
    // Asks for the cancellation; the fake upload ends only with the next line, as a real one would
    // some time later.
    app.model().cancelUpload();
    upload->end(std::make_exception_ptr(UploadError::cancelled()));
    save(window, QStringLiteral("main-cancelled"));

    app.model().upload(false);
    upload = services.log->uploads.back().get();
    upload->progress({TransferProgress::Phase::completed, 48'213, 48'213, 0});
    upload->end();
    save(window, QStringLiteral("main-completed"));

    // The same file has just gone to the same machine, which is what this sheet has to point out.
    app.model().prepareUpload();
    save(*window.content().confirmationSheet(), QStringLiteral("sheet-duplicate"));
    window.content().confirmationSheet()->reject();

    // Several files: the sheet lists them, one of them sent within the last 24 hours.
    QList<JobFile> batch;
    for (const QString& name : {QStringLiteral("side panel left.nc"), QStringLiteral("side panel right.nc"),
             QStringLiteral("enclosure lid with ventilation slots and cable gland holes, third try.gcode"),
             QStringLiteral("BASE.CNC")}) {
        // The size is taken before the file is added, so the four files have 12'000, 13'000,
        // 14'000 and 15'000 bytes.
        batch << workspace.jobFile(name, 12'000 + 1000 * batch.size());
    }
    // Replaces the whole record list with one entry, an hour old, for the second file on the
    // selected machine.
    app.model().persistence().setUploads(QList<UploadRecord>{{app.model().selectedMachine()->id(), batch[1].id(),
        batch[1].size, QDateTime::currentDateTimeUtc().addSecs(-3600)}});
    app.model().chooseFiles(batch);
    app.model().prepareUpload();
    save(*window.content().confirmationSheet(), QStringLiteral("sheet-batch-reading"));
    deliverSampleReadings(*services.log);
    // Rows count from 0, so this is the third file, the one with the long name.
    window.content().confirmationSheet()->findChild<BatchFileList*>()->select(2);
    save(*window.content().confirmationSheet(), QStringLiteral("sheet-batch"));
    app.model().upload(true);
    // The end of the first file starts the second. After settling, back() is that second upload,
    // which is why the progress below has a total of 13'000.
    services.log->uploads.back()->end();
    settle();
    services.log->uploads.back()->progress({TransferProgress::Phase::uploading, 6'000, 13'000, 52'000});
    save(window, QStringLiteral("main-batch-transfer"));
    window.content().detailColumn().transferCard().setStallTimeout(TransferCard::defaultStallTimeout / 10);
    QTRY_COMPARE_WITH_TIMEOUT(title->text(), TransferCard::tr("Waiting for the machine\u2026"), 2000);
    save(window, QStringLiteral("main-batch-waiting"));
    window.content().detailColumn().transferCard().setStallTimeout(TransferCard::defaultStallTimeout);
    services.log->uploads.back()->end(std::make_exception_ptr(UploadError::timedOut()));
    app.model().setErrorMessage(std::nullopt);
    save(window, QStringLiteral("main-batch-failed"));

    // The same files to every listed machine at once: the sheet lists them, the card has a row each.
    app.model().setDestinations(app.model().machines());
    app.model().chooseFiles(batch.mid(0, 2));
    app.model().prepareUpload();
    save(*window.content().confirmationSheet(), QStringLiteral("sheet-machines"));
    // Several uploads now run side by side, so back() no longer tells them apart. They are found
    // by their place after this count, which stays right as the log grows.
    const std::size_t firstOfMachines = services.log->uploads.size();
    const auto showTransferCard = [&] {
        settle();
        // The card can lie below the visible part of the column at this window size, so it is
        // scrolled into view before each picture.
        window.content().detailColumn().ensureWidgetVisible(&window.content().detailColumn().transferCard(), 0, 0);
    };
    app.model().upload(true);
    // One running upload for each of the three machines; without them the indexes below would
    // reach past the end.
    ASSERT_EQ(services.log->uploads.size(), firstOfMachines + 3);
    services.log->uploads[firstOfMachines]->progress({TransferProgress::Phase::uploading, 9'000, 12'000, 61'000});
    services.log->uploads[firstOfMachines + 1]->progress({TransferProgress::Phase::uploading, 3'000, 12'000, 20'500});
    showTransferCard();
    save(window, QStringLiteral("main-machines-transfer"));
    services.log->uploads[firstOfMachines + 2]->end(std::make_exception_ptr(UploadError::timedOut()));
    settle();
    showTransferCard();
    save(window, QStringLiteral("main-machines-one-failed"));
    // This machine's first file is done, so its second one starts and becomes back(), which is
    // ended after the settling.
    services.log->uploads[firstOfMachines]->end();
    settle();
    services.log->uploads.back()->end();
    services.log->uploads[firstOfMachines + 1]->end(std::make_exception_ptr(UploadError::cancelled()));
    settle();
    // Taken after the third machine has failed, the first has finished and the second was
    // cancelled, so the alert speaks for the whole run.
    save(*window.content().errorAlert(), QStringLiteral("error-alert-machines"));
    app.model().setErrorMessage(std::nullopt);
    showTransferCard();
    save(window, QStringLiteral("main-machines-ended"));
    // An empty list ends the sending to several machines before the watched folder takes its turn.
    app.model().setDestinations({});

    // The watched folder, with its own machine and the last file it took.
    app.model().setWatchedFolderMachine(app.model().selectedMachine());
    app.model().setFolderWatch(QDir::homePath() + QStringLiteral("/cam-out"), true);
    // The watch reports a finished file by its id, and the upload starts without a sheet, so
    // back() is already that upload on the next line.
    services.log->folderWatches.back()->ready(workspace.jobFile(QStringLiteral("pocket 3mm.nc"), 8'400).id());
    services.log->uploads.back()->progress({TransferProgress::Phase::completed, 8'400, 8'400, 0});
    services.log->uploads.back()->end();
    settle();
    window.content().detailColumn().ensureWidgetVisible(
        window.findChild<QWidget*>(QStringLiteral("watchedFolderCard")), 0, 0);
    save(window, QStringLiteral("main-watched-folder"));
    // A file that waits for its machine, which did not take the connection.
    services.log->folderWatches.back()->ready(workspace.jobFile(QStringLiteral("slot 6mm.nc"), 5'200).id());
    // The refused connection is wrapped in a ConnectionFailure, which tells a machine that could
    // not be reached from a transfer that broke off; the file then waits instead of being given
    // up.
    services.log->uploads.back()->end(std::make_exception_ptr(ConnectionFailure(
        std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::connection_refused))))));
    settle();
    window.content().detailColumn().ensureWidgetVisible(
        window.findChild<QWidget*>(QStringLiteral("watchedFolderCard")), 0, 0);
    save(window, QStringLiteral("main-watched-folder-waiting"));
    // No machine of its own.
    app.model().setWatchedFolderMachine(std::nullopt);
    settle();
    save(window, QStringLiteral("main-watched-folder-no-machine"));

    // The outcome is set directly, so the alert appears without a feed being read. Clearing it
    // below takes the alert away again.
    app.updateChecker().setOutcome(UpdateChecker::Outcome{QUuid::createUuid(),
        UpdateChecker::Outcome::UpdateAvailable{*AppVersion::parse(QStringLiteral("1.2")), QUrl()}});
    save(*window.updateAlert().box(), QStringLiteral("update-alert"));
    app.updateChecker().setOutcome(std::nullopt);

    app.showSettings();
    save(app.settingsView(), QStringLiteral("settings"));
    app.showAbout();
    // The longest saying: "A ship in harbour is safe, ...".
    app.aboutView().setQuote(MakerInspiration::quotes().at(5));
    save(app.aboutView(), QStringLiteral("about"));

    // The opposite of the smallest window: here the layout has to spread over far more room than
    // it needs.
    window.resize(2000, 900);
    save(window, QStringLiteral("main-wide"));
}

TEST_P(GalleryTest, RendersTheHistoryAndTheNamedMachines)
{
    QuorvelApp app(services.make(), workspace.makeStore(), quietOptions());
    MainWindow& window = app.mainWindow();
    window.resize(window.minimumSize());
    window.show();
    AppModel& model = app.model();

    // The history view is made by this action, so it is triggered before the pointer is used.
    window.historyAction().trigger();
    HistoryView& history = *window.historyView();
    save(history, QStringLiteral("history-empty"));

    // Five machines, three of them entered by hand: each by its own name.
    services.log->discoveries.back()->deliver(Machine{QStringLiteral("Bench Router"), std::nullopt,
        QStringLiteral("192.168.1.20"), 2222, ConnectionStatus::discovered});
    services.log->discoveries.back()->end();
    model.addManualMachine(QStringLiteral("192.168.1.31"), 2222, QStringLiteral("Mill 1"));
    model.addManualMachine(QStringLiteral("192.168.1.32"), 2222,
        QStringLiteral("Mill 2 in the back room, next to the compressor and the dust extractor"));
    // Added without a name, so the list has to show something else for it.
    model.addManualMachine(QStringLiteral("192.168.1.33"), 2223);
    services.log->endPendingChecks();
    MachineSidebar& sidebar = window.content().sidebar();
    sidebar.manualEntry().setShowingEntry(true);
    save(window, QStringLiteral("main-named-machines"));
    sidebar.manualEntry().setShowingEntry(false);

    auto* list = window.findChild<MachineList*>(QStringLiteral("machineList"));
    // The centre of the third row in the viewport's coordinates, which is where the event has to
    // be sent.
    const QPoint row = list->visualRect(list->model()->index(2, 0)).center();
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, row, list->viewport()->mapToGlobal(row));
    // sendEvent() returns after the event is handled, so the menu can be looked up at once. This
    // needs a menu that opens without blocking.
    QApplication::sendEvent(list->viewport(), &menuKey);
    auto* menu = list->findChild<QMenu*>(QStringLiteral("machineMenu"));
    save(*menu, QStringLiteral("machine-menu"));
    menu->findChild<QAction*>(QStringLiteral("renameMachineAction"))->trigger();
    // trigger() runs the action but does not close an open menu, as a click would.
    menu->close();
    auto* rename = window.findChild<QInputDialog*>(QStringLiteral("renameMachineDialog"));
    save(*rename, QStringLiteral("rename-machine"));
    rename->reject();

    // Uploads that arrived and failed, to machines named and to one the window no longer lists.
    const QList<JobFile> files{workspace.jobFile(QStringLiteral("bracket.gcode"), 48'213),
        workspace.jobFile(
            QStringLiteral("enclosure lid with ventilation slots and cable gland holes, second try.nc"), 1'204'113),
        workspace.jobFile(QStringLiteral("pocket 3mm.nc"), 8'400)};
    // File n goes to machine n, so the list must hold at least three machines. The second upload
    // is rejected and the other two arrive, which gives the history both kinds of rows.
    for (qsizetype n = 0; n < files.size(); ++n) {
        model.selectMachine(model.machines().at(n));
        services.log->endPendingChecks();
        model.chooseFile(files[n]);
        model.upload(true);
        services.log->uploads.back()->end(n == 1 ? std::make_exception_ptr(UploadError::rejected(
                                              QStringLiteral("The SD card has no room for this file.")))
                                                 : nullptr);
        model.setErrorMessage(std::nullopt);
    }
    QList<UploadRecord> records = model.persistence().uploads().value();
    // A copy of the first file's record for an address outside the list, dated two days before the
    // newest entry. back() needs the loop above to have left a record.
    records.append(UploadRecord{
        QStringLiteral("10.0.0.9:2222"), files[0].id(), files[0].size, records.back().uploadedAt.addDays(-2)});
    model.persistence().setUploads(records);
    // The records were changed behind the view's back, straight in the store, so it is told to
    // read them again.
    history.reload();
    save(history, QStringLiteral("history"));
    // The records are still there; the filter matches none of them, which must look different from
    // an empty history.
    history.findChild<QLineEdit*>(QStringLiteral("historyFileFilter"))->setText(QStringLiteral("no such file"));
    save(history, QStringLiteral("history-no-match"));
}

// The names become part of the test names, where GoogleTest allows no hyphen. That is why the
// large font is "font11pt" here and "font-11pt" as a folder.
INSTANTIATE_TEST_SUITE_P(Looks, GalleryTest, ::testing::Values(Look::light, Look::dark, Look::largeFont, Look::german),
    [](const ::testing::TestParamInfo<Look>& info) {
        switch (info.param) {
        case Look::light:
            return "light";
        case Look::dark:
            return "dark";
        case Look::german:
            return "german";
        case Look::largeFont:
            break;
        }
        return "font11pt";
    });

} // namespace
} // namespace quorvel::testing
