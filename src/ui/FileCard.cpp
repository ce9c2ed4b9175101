/*
 * Switches between a button for choosing a job file and a row that describes the chosen one. The
 * constructor builds both once and connects the model's signals to refresh(), which works out the
 * whole card again from the model, so the card keeps no copy of the selection. A wish to choose a
 * file leaves as the chooseFileRequested signal, while the review button calls the model's
 * prepareUpload() directly.
 */
#include "ui/FileCard.h"

#include "base/InertText.h"
#include "core/AppModel.h"
#include "core/JobInspections.h"
#include "ui/DisplayFormat.h"
#include "ui/ElidedLabel.h"
#include "ui/Palette.h"
#include "ui/ProminentButton.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/ToolpathPicture.h"
#include "ui/UploadLock.h"
#include "values/CncFilename.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel {

FileCard::FileCard(AppModel& model, QWidget* parent)
    : CardBox(tr("Job file"), QStringLiteral("doc.badge.plus"), parent), model_(model)
{
    setObjectName(QStringLiteral("fileCard"));
    content().setContentsMargins(16, 16, 16, 16);
    content().setSpacing(15);

    chooseButton_ = new QPushButton(tr("Choose an .nc, .cnc or .gcode file\u2026"));
    chooseButton_->setObjectName(QStringLiteral("chooseFileButton"));
    SymbolIcon::setOn(*chooseButton_, QStringLiteral("folder"), palette().color(QPalette::ButtonText));
    chooseButton_->setMinimumHeight(32);
    connect(chooseButton_, &QPushButton::clicked, this, &FileCard::chooseFileRequested);
    lockDuringUpload(model_, *chooseButton_);
    content().addWidget(chooseButton_);

    // Icon and thumbnail sit side by side in this row, but refresh() shows just one of them at a
    // time.
    fileRow_ = new QWidget;
    auto* row = new QHBoxLayout(fileRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    fileIcon_ = SymbolIcon::label(QStringLiteral("doc.text.fill"), 28, Palette::readable(Palette::orange()));
    fileIcon_->setObjectName(QStringLiteral("fileIcon"));
    row->addWidget(fileIcon_, 0, Qt::AlignVCenter);
    thumbnail_ = new ToolpathPicture;
    thumbnail_->setObjectName(QStringLiteral("fileThumbnail"));
    thumbnail_->setThumbnail(true);
    // The hint is asked for after setThumbnail(true), so that it is the hint of the thumbnail
    // form. The fixed size keeps the row steady whatever sketch is drawn.
    thumbnail_->setFixedSize(thumbnail_->sizeHint());
    row->addWidget(thumbnail_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    fileName_ = makeElidedLabel({}, TextStyle::headline);
    fileName_->setObjectName(QStringLiteral("fileName"));
    texts->addWidget(fileName_);
    fileSize_ = makeLabel({}, TextStyle::body, Palette::secondary());
    fileSize_->setObjectName(QStringLiteral("fileSize"));
    texts->addWidget(fileSize_);
    row->addLayout(texts, 1);
    // No member is needed: the button shows and hides with fileRow_, and lockDuringUpload() is
    // given it here.
    auto* another = new QPushButton(tr("Choose Another\u2026"));
    another->setObjectName(QStringLiteral("chooseAnotherButton"));
    connect(another, &QPushButton::clicked, this, &FileCard::chooseFileRequested);
    lockDuringUpload(model_, *another);
    row->addWidget(another, 0, Qt::AlignVCenter);
    content().addWidget(fileRow_);

    content().addWidget(makeDivider());

    // The note drops the last character of the remote folder, so "/sd/gcodes/" would read
    // "/sd/gcodes".
    auto* bottom = new QHBoxLayout;
    //: %1 is the machine's folder for job files, such as "/sd/gcodes".
    QLabel* note = makeLabel(
        tr("Sent uncompressed to %1 on the machine").arg(QString::fromLatin1(CncFilename::remoteFolder).chopped(1)),
        TextStyle::callout, Palette::secondary());
    note->setObjectName(QStringLiteral("uncompressedNote"));
    bottom->addWidget(note);
    bottom->addStretch();
    reviewButton_ = makeProminentButton(tr("Review Upload"), ControlSize::large);
    reviewButton_->setObjectName(QStringLiteral("reviewUploadButton"));
    connect(reviewButton_, &QPushButton::clicked, &model_, &AppModel::prepareUpload);
    bottom->addWidget(reviewButton_);
    content().addLayout(bottom);

    connect(&model_, &AppModel::selectedFileChanged, this, &FileCard::refresh);
    connect(&model_, &AppModel::selectedMachineChanged, this, &FileCard::refresh);
    connect(&model_, &AppModel::isUploadingChanged, this, &FileCard::refresh);
    connect(&model_.inspections(), &JobInspections::changed, this, &FileCard::refresh);
    // The signals report changes only, so the first state has to be fetched here.
    refresh();
}

void FileCard::refresh()
{
    const std::optional<JobFile>& file = model_.selectedFile();
    chooseButton_->setVisible(!file.has_value());
    fileRow_->setVisible(file.has_value());
    const QList<JobFile>& files = model_.selectedFiles();
    // Several files are tested for first, because a single selected file may be set at the same
    // time. With no file at all, the old texts stay in the hidden row.
    if (files.size() > 1) {
        QStringList names;
        QStringList shownNames;
        qint64 total = 0;
        for (const JobFile& each : files) {
            names << each.fileName();
            shownNames << inertText(each.fileName());
            total += each.size;
        }
        // The label gets the inert names on one line, the tool tip the names as they are, one per
        // line. For a.nc with 1,500,000 bytes and b.nc with 500,000, an English locale shows "2
        // files: a.nc, b.nc" and "2 MB in all, sent one after another".
        fileName_->setFullText(tr("%1 files: %2").arg(files.size()).arg(shownNames.join(QStringLiteral(", "))),
            names.join(QLatin1Char('\n')));
        fileSize_->setText(tr("%1 in all, sent one after another").arg(DisplayFormat::byteCount(total)));
    } else if (file) {
        fileName_->setFullText(inertText(file->fileName()), file->id());
        fileSize_->setText(DisplayFormat::byteCount(file->size));
    }
    // One file's toolpath, once read: a batch keeps the icon.
    const JobInspections::Entry* entry = file && files.size() <= 1 ? model_.inspections().entry(*file) : nullptr;
    // The tests run from left to right, so the inspection is read only when an entry exists and is
    // ready.
    const bool drawn = entry != nullptr && entry->state == JobInspections::State::ready && entry->inspection.isGcode()
        && !entry->inspection.sketch.isEmpty();
    // The summary is dereferenced only under this condition. Otherwise the thumbnail keeps its
    // earlier sketch but is hidden below.
    if (drawn) {
        thumbnail_->setSketch(entry->inspection.sketch, entry->inspection.summary->units);
    }
    thumbnail_->setVisible(drawn);
    fileIcon_->setVisible(!drawn);
    // Needs a machine as well as a file, which is why a change of machine or of the uploading
    // state also leads to refresh().
    reviewButton_->setEnabled(model_.selectedMachine().has_value() && file.has_value() && !model_.isUploading());
}

} // namespace quorvel
