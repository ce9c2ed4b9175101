#pragma once

#include "ui/UpdateAlert.h"

#include <QMainWindow>

class QAction;

namespace quorvel {

class AppModel;
class ContentView;
class UpdateChecker;

// The application's main window: ContentView, the File and Help menus, the update alert, and the
// automatic update check when the window appears.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int minimumWindowWidth = 900;
    static constexpr int minimumWindowHeight = 620;

    // The model and the checker must outlive the window.
    MainWindow(AppModel& model, UpdateChecker& checker, UpdateAlert::UrlOpener openUrl, QWidget* parent = nullptr);

    [[nodiscard]] ContentView& content() { return *content_; }
    [[nodiscard]] UpdateAlert& updateAlert() { return *updateAlert_; }
    [[nodiscard]] QAction& chooseJobFileAction() { return *chooseJobFile_; }
    [[nodiscard]] QAction& settingsAction() { return *settings_; }
    [[nodiscard]] QAction& aboutAction() { return *about_; }
    [[nodiscard]] QAction& checkForUpdatesAction() { return *checkForUpdates_; }

signals:
    void aboutRequested();
    void settingsRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    UpdateChecker& checker_;
    ContentView* content_ = nullptr;
    UpdateAlert* updateAlert_ = nullptr;
    QAction* chooseJobFile_ = nullptr;
    QAction* settings_ = nullptr;
    QAction* about_ = nullptr;
    QAction* checkForUpdates_ = nullptr;
};

} // namespace quorvel
