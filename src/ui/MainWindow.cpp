/*
 * Holds the main window together: its menus, the central content, its stored geometry and the
 * question asked before quitting during an upload. The Quit action and the title bar both lead to
 * closeEvent, which refuses while an upload runs and asks instead. Agreeing sets
 * quitWhenUploadEnds_ and cancels the upload; when the model reports the end, the window closes
 * again and this time gets through. Geometry is written on a closing that succeeds and read back
 * in the constructor.
 */
#include "ui/MainWindow.h"

#include "core/AppModel.h"
#include "core/PreferencesStore.h"
#include "ui/ContentView.h"
#include "ui/HistoryView.h"

#include <QAction>
#include <QCloseEvent>
#include <QIcon>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QStringList>

namespace quorvel {

MainWindow::MainWindow(
    AppModel& model, UpdateChecker& checker, PreferencesStore& store, UpdateAlert::UrlOpener openUrl, QWidget* parent)
    : QMainWindow(parent), model_(model), checker_(checker), store_(store)
{
    setObjectName(QStringLiteral("mainWindow"));
    // The desktop's own title bar stays: a frameless window cannot be moved on many Linux desktops.
    setWindowTitle(QStringLiteral("Quorvel"));
    setWindowIcon(QIcon(QStringLiteral(":/quorvel/quorvel.svg")));
    setMinimumSize(minimumWindowWidth, minimumWindowHeight);
    resize(1040, 720);
    // The size set above stands when nothing is stored or when restoreGeometry rejects the data.
    if (const std::optional<QByteArray> geometry = store_.data(QString::fromLatin1(geometryKey))) {
        restoreGeometry(*geometry);
    }

    content_ = new ContentView(model_);
    setCentralWidget(content_);
    updateAlert_ = new UpdateAlert(checker_, *this, std::move(openUrl));
    // After content_ is made, since the file action connects to it, and before the handler below,
    // which uses chooseJobFile_.
    buildMenus();

    // Runs when an upload starts and when it ends. At the end an open question is closed first, as
    // there is nothing left to cancel; close() then enters closeEvent again, where isUploading is
    // now false.
    connect(&model_, &AppModel::isUploadingChanged, this, [this] {
        chooseJobFile_->setEnabled(!model_.isUploading());
        if (!model_.isUploading()) {
            if (quitQuestion_) {
                quitQuestion_->close();
            }
            if (quitWhenUploadEnds_) {
                close();
            }
        }
    });
}

void MainWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    chooseJobFile_ = file->addAction(tr("&Choose Job File\u2026"));
    chooseJobFile_->setObjectName(QStringLiteral("chooseJobFileAction"));
    chooseJobFile_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    chooseJobFile_->setShortcutContext(Qt::WindowShortcut);
    connect(chooseJobFile_, &QAction::triggered, content_, &ContentView::openFilePanel);
    history_ = file->addAction(tr("&History"));
    history_->setObjectName(QStringLiteral("historyAction"));
    history_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(history_, &QAction::triggered, this, [this] {
        // Made on first use and then reused, so its filters survive between openings; as a child
        // it goes with the window.
        if (historyView_ == nullptr) {
            historyView_ = new HistoryView(model_, this);
        }
        historyView_->present();
    });
    file->addSeparator();
    settings_ = file->addAction(tr("&Settings\u2026"));
    settings_->setObjectName(QStringLiteral("settingsAction"));
    // Menu roles matter on macOS, where Qt moves such actions into the application menu.
    settings_->setMenuRole(QAction::PreferencesRole);
    settings_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settings_, &QAction::triggered, this, &MainWindow::settingsRequested);
    file->addSeparator();
    quit_ = file->addAction(tr("&Quit"));
    quit_->setObjectName(QStringLiteral("quitAction"));
    // Ctrl+Q also where the platform names no key for quitting.
    QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    // Added only when missing, so that the action does not list the same key twice.
    if (!quitKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Q))) {
        quitKeys.append(QKeySequence(Qt::CTRL | Qt::Key_Q));
    }
    quit_->setShortcuts(quitKeys);
    quit_->setMenuRole(QAction::QuitRole);
    // Through the window's closing, which asks while an upload runs.
    connect(quit_, &QAction::triggered, this, &QWidget::close);

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    about_ = help->addAction(tr("&About Quorvel"));
    about_->setObjectName(QStringLiteral("aboutAction"));
    about_->setMenuRole(QAction::AboutRole);
    connect(about_, &QAction::triggered, this, &MainWindow::aboutRequested);
    checkForUpdates_ = help->addAction(tr("Check for &Updates\u2026"));
    checkForUpdates_->setObjectName(QStringLiteral("checkForUpdatesAction"));
    checkForUpdates_->setMenuRole(QAction::ApplicationSpecificRole);
    connect(checkForUpdates_, &QAction::triggered, this, [this] { checker_.check(true); });
    connect(&checker_, &UpdateChecker::isCheckingChanged, this,
        [this] { checkForUpdates_->setEnabled(!checker_.isChecking()); });
    // The signal reports only later changes, so a check already running when the menu is built is
    // taken into account here.
    checkForUpdates_->setEnabled(!checker_.isChecking());
}

// Null also for a question that exists but is no longer visible, so that askBeforeQuitting makes a
// new one rather than raising a closed one.
QMessageBox* MainWindow::quitQuestion() const
{
    return quitQuestion_ && quitQuestion_->isVisible() ? quitQuestion_.data() : nullptr;
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Each opening of the window, not each return from being minimised.
    if (!event->spontaneous() && checker_.automaticChecksEnabled()) {
        checker_.check(false);
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (model_.isUploading()) {
        event->ignore();
        askBeforeQuitting();
        return;
    }
    // Reached only when no upload runs, so a refused closing leaves the stored geometry alone.
    saveGeometryToStore();
    QMainWindow::closeEvent(event);
}

void MainWindow::askBeforeQuitting()
{
    // A second try at closing brings the open question forward instead of stacking another on it.
    if (quitQuestion()) {
        quitQuestion_->raise();
        return;
    }
    const std::optional<Machine>& machine = model_.transferMachine();
    QString machineName = machine ? machine->name : tr("the machine");
    if (model_.transferCount() > 1) {
        // Every machine that quitting would cut off.
        QStringList names;
        for (qsizetype index = 0; index < model_.transferCount(); ++index) {
            // Transfers that have ended are left out: with A done and B and C running, the
            // question names "B, C".
            if (model_.transfer(index).isRunning()) {
                names << model_.transfer(index).batch.machine().name;
            }
        }
        machineName = names.join(QStringLiteral(", "));
    }
    quitQuestion_ = new QMessageBox(this);
    quitQuestion_->setObjectName(QStringLiteral("quitQuestion"));
    quitQuestion_->setAttribute(Qt::WA_DeleteOnClose);
    quitQuestion_->setIcon(QMessageBox::Question);
    quitQuestion_->setWindowTitle(QStringLiteral("Quorvel"));
    // Machine names go into the text, and one that looks like markup would otherwise be rendered
    // as rich text.
    quitQuestion_->setTextFormat(Qt::PlainText);
    //: %1 is the machine's name, or "the machine".
    quitQuestion_->setText(tr("An upload to %1 is running. Quit and cancel it?").arg(machineName));
    QPushButton* quit = quitQuestion_->addButton(tr("Cancel Upload and Quit"), QMessageBox::DestructiveRole);
    quit->setObjectName(QStringLiteral("cancelAndQuitButton"));
    QPushButton* keep = quitQuestion_->addButton(tr("Keep Uploading"), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("keepUploadingButton"));
    // Enter keeps the upload, and so does Escape, which QMessageBox gives to the only button with
    // the reject role.
    quitQuestion_->setDefaultButton(keep);
    connect(quit, &QPushButton::clicked, this, [this] {
        // The machine is told to stop before the program goes: the window closes at the end.
        quitWhenUploadEnds_ = true;
        // Called after the flag is set, so that an upload ending within this call still closes the
        // window.
        model_.cancelUpload();
    });
    // Returns at once, unlike exec, so closeEvent can finish; the answer arrives through the
    // button's signal.
    quitQuestion_->open();
}

// Uses the same key as the constructor, and saveGeometry's bytes are the form restoreGeometry
// reads.
void MainWindow::saveGeometryToStore()
{
    store_.setData(QString::fromLatin1(geometryKey), saveGeometry());
    store_.sync();
}

} // namespace quorvel
