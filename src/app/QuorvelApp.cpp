/*
 * Builds the program's object graph and joins its parts: the model and the update checker work
 * over one store, and the windows work over those. The public methods pass job files to the main
 * window's content and bring windows forward. Signals of the main window open the other two, and
 * signals of the SingleInstance stand for later starts of the program.
 */
#include "app/QuorvelApp.h"

#include "QuorvelConfig.h"
#include "app/SingleInstance.h"
#include "core/AppModel.h"
#include "core/AppPersistence.h"
#include "core/PreferencesStore.h"
#include "desktop/DesktopNotifier.h"
#include "ui/AboutView.h"
#include "ui/AccessibleTree.h"
#include "ui/ContentView.h"
#include "ui/MainWindow.h"
#include "ui/SettingsView.h"
#include "ui/UploadNoticeSender.h"
#include "ui/WindowBlocking.h"
#include "update/UpdateChecker.h"

#include <QDesktopServices>

namespace quorvel {

QuorvelApp::QuorvelApp(EngineServices services, std::unique_ptr<PreferencesStore> store)
    : QuorvelApp(std::move(services), std::move(store), Options{})
{ }

// The order of construction follows the references: the store comes first, then the model and the
// checker, then the windows and the notice sender that refer to them. The members are declared in
// the same order, so destruction runs backwards and the store goes last.
QuorvelApp::QuorvelApp(EngineServices services, std::unique_ptr<PreferencesStore> store, Options options)
    : store_(std::move(store))
{
    leaveHiddenWidgetsOutOfTheAccessibleTree();
    model_ = std::make_unique<AppModel>(std::move(services), std::make_unique<AppPersistence>(*store_));
    updateChecker_ = std::make_unique<UpdateChecker>(
        QString::fromUtf8(config::version), *store_, options.feedLocation, options.updateCheckTimings);

    UpdateAlert::UrlOpener openUrl = options.openUrl;
    // An empty opener in the options means the desktop's default handler for the URL.
    if (!openUrl) {
        openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    }
    mainWindow_ = std::make_unique<MainWindow>(*model_, *updateChecker_, *store_, std::move(openUrl));

    aboutView_ = std::make_unique<AboutView>();
    settingsView_ = std::make_unique<SettingsView>(*store_, *model_, *updateChecker_);
    // Closing the main window ends the program even while these are open.
    aboutView_->setAttribute(Qt::WA_QuitOnClose, false);
    settingsView_->setAttribute(Qt::WA_QuitOnClose, false);

    std::shared_ptr<UploadNotifying> notifier = options.notifier;
    if (!notifier) {
        notifier = std::make_shared<DesktopNotifier>();
    }
    noticeSender_ = std::make_unique<UploadNoticeSender>(*model_, *mainWindow_, std::move(notifier));

    connect(mainWindow_.get(), &MainWindow::aboutRequested, this, &QuorvelApp::showAbout);
    connect(mainWindow_.get(), &MainWindow::settingsRequested, this, &QuorvelApp::showSettings);
}

QuorvelApp::~QuorvelApp() = default;

void QuorvelApp::showAbout()
{
    aboutView_->present();
}

void QuorvelApp::showSettings()
{
    // On a window already open show() changes nothing; the two calls after it bring it forward.
    settingsView_->show();
    settingsView_->raise();
    settingsView_->activateWindow();
}

void QuorvelApp::openJobFile(const QUrl& location)
{
    mainWindow_->content().openJobFile(location);
}

void QuorvelApp::openJobFiles(const QList<QUrl>& locations)
{
    mainWindow_->content().openJobFiles(locations);
}

// Must be called before the event loop delivers a later start, since a signal emitted without a
// connection is lost.
void QuorvelApp::answerLaterStarts(SingleInstance& instance)
{
    // With this as the context object the connections end with the application, which matters
    // because main's instance outlives it.
    connect(&instance, &SingleInstance::activated, this, [this] { bringForward(mainWindow_.get()); });
    connect(&instance, &SingleInstance::filesHandedOver, this, [this](const QList<QUrl>& locations) {
        bringForward(mainWindow_.get());
        mainWindow_->content().takeFilesAsDrop(locations);
    });
}

} // namespace quorvel
