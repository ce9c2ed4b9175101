#pragma once

#include "values/Machine.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

namespace quorvel {

class AppModel;
class ElidedLabel;
class PreferencesStore;
class UpdateChecker;

// The Settings window: whether the update feed is asked at launch, the watched folder (its switch,
// its folder, its machine, its settle time and how long a file waits for its machine), desktop
// notifications and the rapid rate of the time estimates, each written to the store at once.
class SettingsView final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* automaticUpdateChecksKey = "automaticUpdateChecks";

    // Asks the user for a folder, starting in the given one; nothing when the user cancels.
    using FolderPicker = std::function<std::optional<QString>(QWidget* parent, const QString& start)>;

    // The store, the model and the checker must outlive the view.
    SettingsView(PreferencesStore& defaults, AppModel& model, const UpdateChecker& checker, QWidget* parent = nullptr);

    // The setting in effect: the stored one, else what the checker takes when nothing is stored.
    [[nodiscard]] bool automaticUpdateChecks() const;

    [[nodiscard]] static std::optional<QString> runFolderPanel(QWidget* parent, const QString& start);
    void setFolderPicker(FolderPicker picker) { folderPicker_ = std::move(picker); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void syncFromStore();
    // The switch turned on or off; on without a folder asks for one first.
    void watchToggled(bool on);
    void chooseFolder();
    // The machines the folder's files may go to: those listed, and the one chosen before.
    void syncMachineChoice();
    void machineChosen(int index);

    PreferencesStore& defaults_;
    AppModel& model_;
    const UpdateChecker& checker_;
    FolderPicker folderPicker_ = &SettingsView::runFolderPanel;
    QCheckBox* toggle_ = nullptr;
    QCheckBox* watchToggle_ = nullptr;
    ElidedLabel* folder_ = nullptr;
    QPushButton* chooseFolder_ = nullptr;
    QComboBox* machineChoice_ = nullptr;
    // The machine of each entry of machineChoice_; nothing for the first.
    QList<std::optional<Machine>> machineChoices_;
    QSpinBox* settleTime_ = nullptr;
    QSpinBox* retryLimit_ = nullptr;
    QCheckBox* notifyToggle_ = nullptr;
    QSpinBox* rapidRate_ = nullptr;
};

} // namespace quorvel
