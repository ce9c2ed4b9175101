#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace quorvel {

class AppModel;
class BatchFileList;
class ElidedLabel;

// The sheet before an upload: where the file goes and under which name, the warning for a file
// sent to the same machine within 24 hours (which then needs "Upload it again"), and "Upload".
// Window-modal over the main window; "Upload" leaves closing to the model.
class UploadConfirmationView final : public QDialog {
    Q_OBJECT

public:
    // The smallest sheet; it grows where a larger font or a long warning needs the room.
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
    ElidedLabel* destination_ = nullptr;
    QLabel* address_ = nullptr;
    ElidedLabel* fileName_ = nullptr;
    QLabel* size_ = nullptr;
    ElidedLabel* remotePath_ = nullptr;
    // Several files: their list stands in for the file's rows.
    BatchFileList* batchFiles_ = nullptr;
    QWidget* warning_ = nullptr;
    QCheckBox* again_ = nullptr;
    QPushButton* upload_ = nullptr;
};

} // namespace quorvel
