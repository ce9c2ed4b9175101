#pragma once

#include "ui/UpdateAlert.h"

#include <QMainWindow>
#include <QPointer>

class QAction;
class QMessageBox;

namespace quorvel {

class AppModel;
class ContentView;
class HistoryView;
class PreferencesStore;
class UpdateChecker;

// The application's main window: ContentView, the File and Help menus, the update alert, and the
// automatic update check when the window appears. Its size and place are kept in the store from
// one run to the next. Closing it while an upload runs asks first.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int minimumWindowWidth = 900;
    static constexpr int minimumWindowHeight = 620;
    static constexpr const char* geometryKey = "mainWindowGeometry";

    // The model, the checker and the store must outlive the window.
    MainWindow(AppModel& model, UpdateChecker& checker, PreferencesStore& store, UpdateAlert::UrlOpener openUrl,
        QWidget* parent = nullptr);

    [[nodiscard]] ContentView& content() { return *content_; }
    [[nodiscard]] UpdateAlert& updateAlert() { return *updateAlert_; }
    [[nodiscard]] QAction& chooseJobFileAction() { return *chooseJobFile_; }
    [[nodiscard]] QAction& settingsAction() { return *settings_; }
    [[nodiscard]] QAction& quitAction() { return *quit_; }
    [[nodiscard]] QAction& aboutAction() { return *about_; }
    [[nodiscard]] QAction& checkForUpdatesAction() { return *checkForUpdates_; }
    [[nodiscard]] QAction& historyAction() { return *history_; }
    // The History window, once it was opened.
    [[nodiscard]] HistoryView* historyView() const { return historyView_; }
    // "An upload to NAME is running. Quit and cancel it?", while it is asked.
    [[nodiscard]] QMessageBox* quitQuestion() const;

signals:
    void aboutRequested();
    void settingsRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void askBeforeQuitting();
    void saveGeometryToStore();

    AppModel& model_;
    UpdateChecker& checker_;
    PreferencesStore& store_;
    ContentView* content_ = nullptr;
    UpdateAlert* updateAlert_ = nullptr;
    QAction* chooseJobFile_ = nullptr;
    QAction* settings_ = nullptr;
    QAction* quit_ = nullptr;
    QAction* about_ = nullptr;
    QAction* checkForUpdates_ = nullptr;
    QAction* history_ = nullptr;
    HistoryView* historyView_ = nullptr;
    QPointer<QMessageBox> quitQuestion_;
    // The user chose to cancel the upload and quit: the window closes once the upload has ended.
    bool quitWhenUploadEnds_ = false;
};

} // namespace quorvel
