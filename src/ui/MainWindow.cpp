#include "ui/MainWindow.h"

#include "ui/ContentView.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenuBar>
#include <QShowEvent>

namespace quorvel {

MainWindow::MainWindow(AppModel& model, UpdateChecker& checker, UpdateAlert::UrlOpener openUrl, QWidget* parent)
    : QMainWindow(parent), checker_(checker)
{
    setObjectName(QStringLiteral("mainWindow"));
    // The desktop's own title bar stays: a frameless window cannot be moved on many Linux desktops.
    setWindowTitle(QStringLiteral("Quorvel"));
    setWindowIcon(QIcon(QStringLiteral(":/quorvel/quorvel.svg")));
    setMinimumSize(minimumWindowWidth, minimumWindowHeight);
    resize(1040, 720);

    content_ = new ContentView(model);
    setCentralWidget(content_);
    updateAlert_ = new UpdateAlert(checker_, *this, std::move(openUrl));

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    chooseJobFile_ = file->addAction(QStringLiteral("Choose Job File\u2026"));
    chooseJobFile_->setObjectName(QStringLiteral("chooseJobFileAction"));
    chooseJobFile_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    chooseJobFile_->setShortcutContext(Qt::WindowShortcut);
    connect(chooseJobFile_, &QAction::triggered, content_, &ContentView::openFilePanel);
    file->addSeparator();
    settings_ = file->addAction(QStringLiteral("Settings\u2026"));
    settings_->setObjectName(QStringLiteral("settingsAction"));
    settings_->setMenuRole(QAction::PreferencesRole);
    connect(settings_, &QAction::triggered, this, &MainWindow::settingsRequested);
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, qApp, &QApplication::quit);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    about_ = help->addAction(QStringLiteral("About Quorvel"));
    about_->setObjectName(QStringLiteral("aboutAction"));
    about_->setMenuRole(QAction::AboutRole);
    connect(about_, &QAction::triggered, this, &MainWindow::aboutRequested);
    checkForUpdates_ = help->addAction(QStringLiteral("Check for Updates\u2026"));
    checkForUpdates_->setObjectName(QStringLiteral("checkForUpdatesAction"));
    checkForUpdates_->setMenuRole(QAction::ApplicationSpecificRole);
    connect(checkForUpdates_, &QAction::triggered, this, [this] { checker_.check(true); });
    connect(&checker_, &UpdateChecker::isCheckingChanged, this,
        [this] { checkForUpdates_->setEnabled(!checker_.isChecking()); });
    checkForUpdates_->setEnabled(!checker_.isChecking());
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Each opening of the window, not each return from being minimised.
    if (!event->spontaneous() && checker_.automaticChecksEnabled()) {
        checker_.check(false);
    }
}

} // namespace quorvel
