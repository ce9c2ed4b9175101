#pragma once

#include "app/EngineServices.h"
#include "ui/UpdateAlert.h"
#include "values/UpdateCheckTimings.h"
#include "values/UpdateFeed.h"

#include <QObject>
#include <QUrl>

#include <memory>

namespace quorvel {

class AboutView;
class AppModel;
class MainWindow;
class PreferencesStore;
class SettingsView;
class SingleInstance;
class UpdateChecker;
class UploadNoticeSender;
class UploadNotifying;

// The application: one model over the given services and one update checker, both kept for the
// life of the process, and the main, About and Settings windows.
class QuorvelApp final : public QObject {
    Q_OBJECT

public:
    struct Options {
        QUrl feedLocation = UpdateFeed::feedURL();
        UpdateCheckTimings updateCheckTimings;
        // The user's web browser by default.
        UpdateAlert::UrlOpener openUrl;
        // Desktop notifications at an upload's end; the desktop's notification service by default.
        std::shared_ptr<UploadNotifying> notifier;
    };

    QuorvelApp(EngineServices services, std::unique_ptr<PreferencesStore> store);
    QuorvelApp(EngineServices services, std::unique_ptr<PreferencesStore> store, Options options);
    ~QuorvelApp() override;

    [[nodiscard]] PreferencesStore& store() { return *store_; }
    [[nodiscard]] AppModel& model() { return *model_; }
    [[nodiscard]] UpdateChecker& updateChecker() { return *updateChecker_; }
    [[nodiscard]] MainWindow& mainWindow() { return *mainWindow_; }
    [[nodiscard]] AboutView& aboutView() { return *aboutView_; }
    [[nodiscard]] SettingsView& settingsView() { return *settingsView_; }

    // Opens the window, or brings it forward when it is already open.
    void showAbout();
    void showSettings();
    // "Open with Quorvel" and files given on the command line: validated like a choice in the panel.
    void openJobFile(const QUrl& location);
    // Several of them are chosen together, to be sent one after another.
    void openJobFiles(const QList<QUrl>& locations);
    // Later starts of the program bring the main window forward; their files are taken as a drop.
    void answerLaterStarts(SingleInstance& instance);

private:
    std::unique_ptr<PreferencesStore> store_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<UpdateChecker> updateChecker_;
    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<AboutView> aboutView_;
    std::unique_ptr<SettingsView> settingsView_;
    std::unique_ptr<UploadNoticeSender> noticeSender_;
};

} // namespace quorvel
