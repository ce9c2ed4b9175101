#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace quorvel {

class AppModel;
class BatchFileList;
class DestinationList;
class JobPreview;
class StatusBadge;
class WrappingLabel;

// The sheet before an upload: where the files go (each machine with its status) and under which
// names, all shown whole, what the files hold (in a batch, the file of the selected row), the
// warning for a file sent to the same machine within 24 hours (which then needs "Upload it
// again"), and "Upload". Window-modal over the main window; "Upload" leaves
// closing to the model.
class UploadConfirmationView final : public QDialog {
    Q_OBJECT

public:
    // The smallest sheet; it grows with its content, up to the screen.
    static constexpr int sheetWidth = 520;
    static constexpr int plainHeight = 350;
    static constexpr int duplicateHeight = 430;

    explicit UploadConfirmationView(AppModel& model, QWidget* parent = nullptr);

    [[nodiscard]] bool duplicateConfirmed() const { return duplicateConfirmed_; }

private:
    void refresh();
    void fitContent(int minimumHeight);

    AppModel& model_;
    bool duplicateConfirmed_ = false;
    WrappingLabel* destination_ = nullptr;
    StatusBadge* destinationStatus_ = nullptr;
    QLabel* address_ = nullptr;
    // One machine's warning while it was unavailable at its last check.
    QWidget* unavailable_ = nullptr;
    WrappingLabel* fileName_ = nullptr;
    QLabel* size_ = nullptr;
    WrappingLabel* remotePath_ = nullptr;
    // Several machines: their list stands in for the machine's rows.
    DestinationList* destinationList_ = nullptr;
    // Several files: their list stands in for the file's rows.
    BatchFileList* batchFiles_ = nullptr;
    JobPreview* preview_ = nullptr;
    QWidget* warning_ = nullptr;
    QCheckBox* again_ = nullptr;
    QPushButton* upload_ = nullptr;
};

} // namespace quorvel
