#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace quorvel {

class AppModel;

// The sheet before an upload: where the file goes and under which name, the warning for a file
// sent to the same machine within 24 hours (which then needs "Upload it again"), and "Upload".
// Window-modal over the main window; "Upload" leaves closing to the model.
class UploadConfirmationView final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 520;
    static constexpr int plainHeight = 350;
    static constexpr int duplicateHeight = 430;

    explicit UploadConfirmationView(AppModel& model, QWidget* parent = nullptr);

    [[nodiscard]] bool duplicateConfirmed() const { return duplicateConfirmed_; }

private:
    void refresh();

    AppModel& model_;
    bool duplicateConfirmed_ = false;
    QLabel* destination_ = nullptr;
    QLabel* address_ = nullptr;
    QLabel* fileName_ = nullptr;
    QLabel* size_ = nullptr;
    QLabel* remotePath_ = nullptr;
    QWidget* warning_ = nullptr;
    QCheckBox* again_ = nullptr;
    QPushButton* upload_ = nullptr;
};

} // namespace quorvel
