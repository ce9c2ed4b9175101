#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace quorvel {

class AppModel;
class HistoryTableModel;

// The History window: the uploads that arrived and those that failed, the newest first, filtered
// by machine or file name, and "Send Again", which opens the confirmation sheet for the file of
// the chosen upload while that file is still there.
class HistoryView final : public QWidget {
    Q_OBJECT

public:
    explicit HistoryView(AppModel& model, QWidget* parent = nullptr);

    [[nodiscard]] HistoryTableModel& rows() const { return *rows_; }
    // Shows the window with the uploads as stored now, or brings it forward when it is open.
    void present();
    // Reads the stored uploads again; the filters stay.
    void reload();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillMachineFilter();
    void updateContent();
    void updateSendAgain();
    void sendAgain();

    AppModel& model_;
    HistoryTableModel* rows_ = nullptr;
    QComboBox* machineFilter_ = nullptr;
    QLineEdit* fileFilter_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* emptyNote_ = nullptr;
    QPushButton* sendAgain_ = nullptr;
};

} // namespace quorvel
