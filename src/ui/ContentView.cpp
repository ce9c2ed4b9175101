/*
 * Turns user input into calls on the model, and the model's signals back into dialogs. A location
 * from the file panel or a drop goes through openJobFile, which either hands the model a JobFile
 * or sets its error message. The model's errorMessageChanged and showConfirmationChanged then run
 * the two sync methods, which open, update or close the alert and the sheet, and a dialog that
 * finishes writes its dismissal back to the model. Both dialogs delete themselves on closing, so
 * they are held by QPointer and tested before use.
 */
#include "ui/ContentView.h"

#include "base/Caught.h"
#include "base/FileSystemError.h"
#include "base/QuorvelError.h"
#include "core/AppModel.h"
#include "core/JobFile.h"
#include "ui/DetailColumn.h"
#include "ui/FileCard.h"
#include "ui/MachineSidebar.h"
#include "ui/UploadConfirmationView.h"
#include "ui/UploadLock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>

#include <algorithm>

namespace quorvel {

namespace {

// The first dropped location, when it is a local file.
std::optional<QUrl> droppedFile(const QMimeData* data)
{
    // Only the first location counts: a drop that starts with a web link is refused even if a
    // local file follows it.
    if (data == nullptr || !data->hasUrls() || data->urls().isEmpty() || !data->urls().front().isLocalFile()) {
        return std::nullopt;
    }
    return data->urls().front();
}

} // namespace

ContentView::ContentView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("contentView"));
    setAcceptDrops(true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal);
    split->setChildrenCollapsible(false);
    sidebar_ = new MachineSidebar(model_);
    detailColumn_ = new DetailColumn(model_);
    split->addWidget(sidebar_);
    split->addWidget(detailColumn_);
    // With factors 0 and 1 the detail column takes the extra width: widening the window by 200
    // leaves the sidebar about as it was.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 700});
    layout->addWidget(split);

    connect(&detailColumn_->fileCard(), &FileCard::chooseFileRequested, this, &ContentView::openFilePanel);
    connect(&model_, &AppModel::errorMessageChanged, this, &ContentView::syncErrorAlert);
    connect(&model_, &AppModel::showConfirmationChanged, this, &ContentView::syncConfirmationSheet);
}

std::optional<QUrl> ContentView::runOpenFilePanel(QWidget* parent)
{
    QStringList patterns;
    QStringList extensions(JobFile::acceptedExtensions().begin(), JobFile::acceptedExtensions().end());
    // Sorting gives the filter a fixed order whatever the container's own: cnc and nc become
    // "*.cnc *.CNC *.nc *.NC".
    std::sort(extensions.begin(), extensions.end());
    for (const QString& extension : extensions) {
        // Name filters of some desktops' panels compare letter case; job files come in both.
        patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    }
    QFileDialog panel(parent, tr("Choose a job file"));
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setLabelText(QFileDialog::Accept, tr("Choose"));
    panel.setNameFilter(tr("Job files (%1)").arg(patterns.join(QLatin1Char(' '))));
    // An accepted panel without a selection counts as a cancel.
    if (panel.exec() != QDialog::Accepted || panel.selectedUrls().isEmpty()) {
        return std::nullopt;
    }
    return panel.selectedUrls().front();
}

void ContentView::openFilePanel()
{
    const std::optional<QUrl> location = filePicker_(window());
    if (location) {
        openJobFile(*location);
    }
}

void ContentView::openJobFile(const QUrl& location)
{
    // Checked before the location is read, so the running upload keeps its file; the refusal
    // reaches the user through the same alert as any error.
    if (model_.isUploading()) {
        model_.setErrorMessage(uploadLockText());
        return;
    }
    try {
        model_.chooseFile(JobFile::fromLocation(location));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // The system's own text ("No such file or directory") does not say which file it means.
        if (const std::optional<FileSystemError> fileError = caught<FileSystemError>(error)) {
            // The name is fully decoded for display: "my%20part.nc" reads "my part.nc".
            model_.setErrorMessage(
                AppModel::fileErrorText(location.fileName(QUrl::FullyDecoded), fileError->description()));
        } else {
            model_.setErrorMessage(describeError(error));
        }
    }
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; they must not start discovery again.
    if (!event->spontaneous()) {
        model_.discover();
    }
}

void ContentView::dragEnterEvent(QDragEnterEvent* event)
{
    // A drop would change the file of the running upload's card: refused until it ends.
    if (!model_.isUploading() && droppedFile(event->mimeData())) {
        // Without this acceptance Qt would deliver no drop event for the drag.
        event->acceptProposedAction();
    }
}

void ContentView::dropEvent(QDropEvent* event)
{
    // Asked again because an upload may have started while the drag was over the window.
    if (model_.isUploading()) {
        return;
    }
    if (const std::optional<QUrl> location = droppedFile(event->mimeData())) {
        event->acceptProposedAction();
        openJobFile(*location);
    }
}

void ContentView::keyPressEvent(QKeyEvent* event)
{
    // Outside dialogs a push button ignores Return; here, as in a native window, Return presses
    // the button that has the focus.
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // isAncestorOf is false across windows, so a focused button in a dialog is not pressed from
    // here. Other keys and other focus widgets go to the base class.
    if (isReturn && button != nullptr && isAncestorOf(button) && button->isEnabled() && button->isVisible()) {
        button->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ContentView::syncErrorAlert()
{
    const std::optional<QString>& message = model_.errorMessage();
    if (!message) {
        // Closing also runs the finished handler below, which clears a message that is already
        // empty.
        if (errorAlert_) {
            errorAlert_->close();
        }
        return;
    }
    // A closed alert lingers until its deferred deletion: a new message needs a new alert.
    if (!errorAlert_ || !errorAlert_->isVisible()) {
        errorAlert_ = new QMessageBox(window());
        errorAlert_->setObjectName(QStringLiteral("errorAlert"));
        errorAlert_->setAttribute(Qt::WA_DeleteOnClose);
        errorAlert_->setIcon(QMessageBox::Warning);
        errorAlert_->setWindowTitle(QStringLiteral("Quorvel"));
        // Messages may hold file names, and markup in them must show as typed.
        errorAlert_->setTextFormat(Qt::PlainText);
        errorAlert_->addButton(tr("OK"), QMessageBox::RejectRole)->setObjectName(QStringLiteral("okButton"));
        // Any way of closing the alert dismisses the message.
        connect(errorAlert_, &QMessageBox::finished, this, [this] { model_.setErrorMessage(std::nullopt); });
        errorAlert_->setText(*message);
        // open() returns at once, so the model's signal is not held up until the user answers.
        errorAlert_->open();
        return;
    }
    // The alert is still on show: its text is replaced instead of stacking a second alert on top.
    errorAlert_->setText(*message);
}

void ContentView::syncConfirmationSheet()
{
    if (!model_.showConfirmation()) {
        if (sheet_) {
            sheet_->close();
        }
        return;
    }
    // A sheet on show is left alone, with whatever the user has already set in it.
    if (sheet_ && sheet_->isVisible()) {
        return;
    }
    // A fresh sheet each time, so "Upload it again" starts unticked.
    sheet_ = new UploadConfirmationView(model_, window());
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    // However the sheet ends, the model's flag goes back to false, so the two agree.
    connect(sheet_, &QDialog::finished, this, [this] { model_.setShowConfirmation(false); });
    sheet_->open();
}

} // namespace quorvel
