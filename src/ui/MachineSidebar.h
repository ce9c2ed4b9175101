#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace quorvel {

class AppModel;
class ManualEntryForm;

// The left column: "Machines" with the scan button, the machine list (with a note when a scan
// heard from more machines than it lists), and the manual entry.
class MachineSidebar final : public QWidget {
    Q_OBJECT

public:
    explicit MachineSidebar(AppModel& model, QWidget* parent = nullptr);

    [[nodiscard]] ManualEntryForm& manualEntry() { return *manualEntry_; }

private:
    void updateScanButton();

    AppModel& model_;
    QToolButton* scanButton_ = nullptr;
    // Under the list: the scan heard from more machines than it lists.
    QLabel* moreMachinesNote_ = nullptr;
    ManualEntryForm* manualEntry_ = nullptr;
};

} // namespace quorvel
