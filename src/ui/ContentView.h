#pragma once

#include "ui/UploadConfirmationView.h"

#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {

class AppModel;
class DetailColumn;
class MachineSidebar;

// The main window's content: the machine sidebar and the detail column, the error alert and the
// confirmation sheet, both driven by the model alone. Discovery starts when it appears.
class ContentView final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* invalidManualMachineText = "Enter a valid IPv4 address and port.";

    // Asks the user for job files; none when the user cancels.
    using FilePicker = std::function<QList<QUrl>(QWidget* parent)>;

    explicit ContentView(AppModel& model, QWidget* parent = nullptr);

    // The platform's open-file panel restricted to job files; several may be chosen.
    [[nodiscard]] static QList<QUrl> runOpenFilePanel(QWidget* parent);
    void setFilePicker(FilePicker picker) { filePicker_ = std::move(picker); }

    // Shows the open-file panel and hands the choice to the model, which validates it.
    void openFilePanel();
    // AppModel::openFiles of the one location, or of the locations together (to be sent one
    // after another).
    void openJobFile(const QUrl& location);
    void openJobFiles(const QList<QUrl>& locations);
    // Files handed over from outside, taken as a drop onto the window now would be: not while an
    // upload runs or a modal window blocks this one. Whether they were taken.
    bool takeFilesAsDrop(const QList<QUrl>& locations);

    [[nodiscard]] MachineSidebar& sidebar() { return *sidebar_; }
    [[nodiscard]] DetailColumn& detailColumn() { return *detailColumn_; }
    [[nodiscard]] QMessageBox* errorAlert() const { return errorAlert_; }
    [[nodiscard]] UploadConfirmationView* confirmationSheet() const { return sheet_; }

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void syncErrorAlert();
    void syncConfirmationSheet();

    AppModel& model_;
    FilePicker filePicker_ = &ContentView::runOpenFilePanel;
    MachineSidebar* sidebar_ = nullptr;
    DetailColumn* detailColumn_ = nullptr;
    QPointer<QMessageBox> errorAlert_;
    QPointer<UploadConfirmationView> sheet_;
};

} // namespace quorvel
