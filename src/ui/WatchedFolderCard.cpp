/*
 * Shows the state of the watched folder as a card with a heading, a detail line and an optional
 * note. The constructor builds the labels once and connects three model signals to refresh(),
 * which reads everything anew from the model, so the card keeps no copy of that state.
 */
#include "ui/WatchedFolderCard.h"

#include "base/InertText.h"
#include "core/AppModel.h"
#include "ui/ElidedLabel.h"
#include "ui/Palette.h"
#include "ui/TextStyle.h"

#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

namespace quorvel {

WatchedFolderCard::WatchedFolderCard(AppModel& model, QWidget* parent)
    : CardBox(tr("Watched folder"), QStringLiteral("folder"), parent), model_(model)
{
    setObjectName(QStringLiteral("watchedFolderCard"));
    content().setContentsMargins(8, 8, 8, 8);
    content().setSpacing(4);
    heading_ = makeElidedLabel({}, TextStyle::headline);
    heading_->setObjectName(QStringLiteral("watchedFolderHeading"));
    content().addWidget(heading_);
    lastFile_ = makeElidedLabel({}, TextStyle::body, Palette::secondary());
    lastFile_->setObjectName(QStringLiteral("watchedFolderLastFile"));
    content().addWidget(lastFile_);
    note_ = makeLabel({}, TextStyle::callout, Palette::secondary());
    note_->setObjectName(QStringLiteral("watchedFolderNote"));
    note_->setWordWrap(true);
    content().addWidget(note_);

    connect(&model_, &AppModel::watchedFolderChanged, this, &WatchedFolderCard::refresh);
    connect(&model_, &AppModel::selectedMachineChanged, this, &WatchedFolderCard::refresh);
    connect(&model_, &AppModel::transferNoteChanged, this, &WatchedFolderCard::refresh);
    refresh();
}

QString WatchedFolderCard::shortFolderName(const QString& folder)
{
    const QString home = QDir::homePath();
    QString clean = QDir::cleanPath(folder);
    if (clean == home) {
        return QStringLiteral("~");
    }
    // The slash keeps the match to whole folder names: with home /home/me, /home/me/jobs becomes
    // ~/jobs, while /home/me2 stays as it is.
    if (clean.startsWith(home + QLatin1Char('/'))) {
        return QStringLiteral("~") + clean.mid(home.size());
    }
    return clean;
}

void WatchedFolderCard::refresh()
{
    const std::optional<QString>& folder = model_.watchedFolder();
    setVisible(folder.has_value());
    // The hidden card keeps its old texts; they are rewritten when a folder is set again.
    if (!folder) {
        return;
    }
    const std::optional<Machine>& machine = model_.selectedMachine();
    // Both names go into one arg() call, which replaces the markers in a single pass, so a "%2"
    // inside a folder name is not taken for the machine's place.
    heading_->setFullText(machine
            ? tr("Watching %1 \u2192 %2").arg(inertText(shortFolderName(*folder)), inertText(machine->name))
            : tr("Watching %1 \u2192 no machine selected").arg(inertText(shortFolderName(*folder))),
        *folder);

    QString detail = model_.lastWatchedFile() ? tr("Last file taken: %1").arg(inertText(*model_.lastWatchedFile()))
                                              : tr("New job files saved here are uploaded when they are complete.");
    if (const qsizetype waiting = model_.watchedFilesWaiting(); waiting > 0) {
        detail
            += QStringLiteral(" \u00B7 ") + (waiting == 1 ? tr("1 file waiting") : tr("%1 files waiting").arg(waiting));
    }
    lastFile_->setFullText(detail);
    // Without a note the label is emptied and hidden, so it takes no room in the card.
    note_->setText(model_.transferNote().value_or(QString()));
    note_->setVisible(model_.transferNote().has_value());
}

} // namespace quorvel
