/*
 * Lays the sidebar beside the detail column and carries the user's files to the model, whether
 * they come from the open-file panel, a drop or a caller outside the window. All these ways end in
 * AppModel::openFiles. In the other direction, the model's change signals make the alert and the
 * sheet appear or disappear. Closing either one writes back to the model, so the window and the
 * model agree again whichever side began.
 */
#include "ui/ContentView.h"

#include "core/AppModel.h"
#include "ui/DetailColumn.h"
#include "ui/FileCard.h"
#include "ui/MachineSidebar.h"
#include "ui/UploadConfirmationView.h"
#include "ui/WindowBlocking.h"
#include "values/JobFile.h"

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

// The dropped locations that are local files.
QList<QUrl> droppedFiles(const QMimeData* data)
{
    // Other locations are dropped silently: a local file together with a web link yields the one
    // file. An empty result means there is nothing to take, which the callers test for.
    QList<QUrl> files;
    if (data == nullptr || !data->hasUrls()) {
        return files;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            files.append(url);
        }
    }
    return files;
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
    // Extra width goes to the detail column, while the sidebar keeps its own; the sizes below set
    // the starting split.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 700});
    layout->addWidget(split);

    connect(&detailColumn_->fileCard(), &FileCard::chooseFileRequested, this, &ContentView::openFilePanel);
    connect(&model_, &AppModel::errorMessageChanged, this, &ContentView::syncErrorAlert);
    connect(&model_, &AppModel::showConfirmationChanged, this, &ContentView::syncConfirmationSheet);
}

QList<QUrl> ContentView::runOpenFilePanel(QWidget* parent)
{
    QStringList patterns;
    QStringList extensions(JobFile::acceptedExtensions().begin(), JobFile::acceptedExtensions().end());
    // Sorted so that the filter text has the same order whatever order the extensions come in.
    std::sort(extensions.begin(), extensions.end());
    for (const QString& extension : extensions) {
        // Name filters of some desktops' panels compare letter case; job files come in both.
        patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    }
    QFileDialog panel(parent, tr("Choose a job file"));
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setLabelText(QFileDialog::Accept, tr("Choose"));
    panel.setNameFilter(tr("Job files (%1)").arg(patterns.join(QLatin1Char(' '))));
    // Cancelling yields an empty list, the same as choosing nothing.
    if (panel.exec() != QDialog::Accepted) {
        return {};
    }
    return panel.selectedUrls();
}

void ContentView::openFilePanel()
{
    // The picker is replaceable through setFilePicker(), and its result is passed on unchecked:
    // after a cancel the model receives an empty list.
    openJobFiles(filePicker_(window()));
}

void ContentView::openJobFile(const QUrl& location)
{
    model_.openFiles({location});
}

void ContentView::openJobFiles(const QList<QUrl>& locations)
{
    model_.openFiles(locations);
}

bool ContentView::takeFilesAsDrop(const QList<QUrl>& locations)
{
    // Wrapped as drop data so that the same filter decides here as for a real drop.
    QMimeData data;
    data.setUrls(locations);
    const QList<QUrl> files = droppedFiles(&data);
    // All the tests come before the model is touched, so a false result means that nothing has
    // changed.
    if (model_.isUploading() || isBlockedByModal(window()) || files.isEmpty()) {
        return false;
    }
    openJobFiles(files);
    return true;
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; they start no new discovery.
    if (!event->spontaneous()) {
        model_.discover();
    }
}

void ContentView::dragEnterEvent(QDragEnterEvent* event)
{
    // A drop would change the file of the running upload's card: refused until it ends.
    if (!model_.isUploading() && !droppedFiles(event->mimeData()).isEmpty()) {
        // Without this acceptance Qt delivers no drop for the drag.
        event->acceptProposedAction();
    }
}

void ContentView::dropEvent(QDropEvent* event)
{
    if (const QList<QUrl> locations = droppedFiles(event->mimeData()); !locations.isEmpty()) {
        event->acceptProposedAction();
        openJobFiles(locations);
    }
}

void ContentView::keyPressEvent(QKeyEvent* event)
{
    // Outside dialogs a push button ignores Return; here, as in a native window, Return presses
    // the button that has the focus.
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The key arrives here after the focused widget has ignored it. The ancestor test keeps the
    // click to buttons inside this view, and other keys go on to the base class.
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
        // The pointer is a QPointer and becomes null once the closed alert has been deleted, so
        // this test holds at any time.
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
        // Characters such as "<" in a message are then shown as they stand and not read as markup.
        errorAlert_->setTextFormat(Qt::PlainText);
        errorAlert_->addButton(tr("OK"), QMessageBox::RejectRole)->setObjectName(QStringLiteral("okButton"));
        // Any way of closing the alert dismisses the message.
        connect(errorAlert_, &QMessageBox::finished, this, [this] { model_.setErrorMessage(std::nullopt); });
        errorAlert_->setText(*message);
        // open() returns at once, so the answer comes through the finished connection, which has
        // to be made before this.
        errorAlert_->open();
        return;
    }
    // An alert that is still open takes over the new text, so a second message does not stack a
    // second alert.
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
    // A repeated signal leaves the open sheet, and whatever the user has set in it, alone.
    if (sheet_ && sheet_->isVisible()) {
        return;
    }
    // A fresh sheet each time, so "Upload it again" starts unticked.
    sheet_ = new UploadConfirmationView(model_, window());
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    // finished comes for accepting and for rejecting alike, so the model's flag is cleared however
    // the sheet ends.
    connect(sheet_, &QDialog::finished, this, [this] { model_.setShowConfirmation(false); });
    sheet_->open();
}

} // namespace quorvel
