/*
 * Shows the watched folder's state in four labels that are built once and refilled from the model.
 * The constructor connects three model signals to refresh and then calls it once, so the card is
 * right before any signal comes. refresh reads everything anew from the model, so it does not
 * matter which signal called it. Without a folder it hides the card and leaves the labels as they
 * were; the next call with a folder refills them all.
 */
#include "ui/WatchedFolderCard.h"

#include "base/InertText.h"
#include "core/AppModel.h"
#include "ui/ElidedLabel.h"
#include "ui/Palette.h"
#include "ui/StatusPresentation.h"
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
    status_ = makeLabel({}, TextStyle::callout);
    status_->setObjectName(QStringLiteral("watchedFolderStatus"));
    status_->setWordWrap(true);
    content().addWidget(status_);
    lastFile_ = makeElidedLabel({}, TextStyle::body, Palette::secondary());
    lastFile_->setObjectName(QStringLiteral("watchedFolderLastFile"));
    content().addWidget(lastFile_);
    note_ = makeLabel({}, TextStyle::callout, Palette::secondary());
    note_->setObjectName(QStringLiteral("watchedFolderNote"));
    note_->setWordWrap(true);
    content().addWidget(note_);

    connect(&model_, &AppModel::watchedFolderChanged, this, &WatchedFolderCard::refresh);
    connect(&model_, &AppModel::machinesChanged, this, &WatchedFolderCard::refresh);
    connect(&model_, &AppModel::transferNoteChanged, this, &WatchedFolderCard::refresh);
    refresh();
}

QString WatchedFolderCard::shortFolderName(const QString& folder)
{
    // The path is cleaned before it is compared, so a trailing slash does not matter: with the
    // home /home/user, both "/home/user/" and "/home/user" give "~".
    const QString home = QDir::homePath();
    QString clean = QDir::cleanPath(folder);
    if (clean == home) {
        return QStringLiteral("~");
    }
    // The added slash keeps a sibling of the home apart: with the home /home/user,
    // "/home/user/cam" becomes "~/cam", but "/home/user2/cam" stays whole.
    if (clean.startsWith(home + QLatin1Char('/'))) {
        return QStringLiteral("~") + clean.mid(home.size());
    }
    return clean;
}

void WatchedFolderCard::refresh()
{
    const std::optional<QString>& folder = model_.watchedFolder();
    setVisible(folder.has_value());
    if (!folder) {
        return;
    }
    const std::optional<Machine> machine = model_.watchedFolderMachine();
    heading_->setFullText(machine
            ? tr("Watching %1 \u2192 %2").arg(inertText(shortFolderName(*folder)), inertText(machine->name))
            : tr("Watching %1 \u2192 no machine chosen").arg(inertText(shortFolderName(*folder))),
        *folder);

    // What holds the files up, or else the machine's status.
    QString status;
    QColor color = Palette::secondary();
    // The first case that holds wins: an unreadable folder hides a wait, and a wait hides a
    // missing machine. The last branch may use machine because the one before it took the empty
    // case.
    if (!model_.watchedFolderReadable()) {
        status = tr("The folder cannot be read. It is watched again once it is back.");
        color = Palette::red();
    } else if (const std::optional<Machine>& waitingFor = model_.watchedFolderWaitingFor()) {
        status = tr("Waiting for %1").arg(inertText(waitingFor->name));
        color = Palette::orange();
    } else if (!machine) {
        status = tr("Choose the machine for this folder in Settings.");
        color = Palette::orange();
    } else {
        const StatusPresentation presentation = StatusPresentation::of(machine->status);
        status = tr("%1: %2").arg(inertText(machine->name), presentation.text);
        color = presentation.color;
    }
    status_->setText(status);
    Palette::setTextColor(*status_, Palette::readable(color));

    QString detail = model_.lastWatchedFile() ? tr("Last file taken: %1").arg(inertText(*model_.lastWatchedFile()))
                                              : tr("New job files saved here are uploaded when they are complete.");
    // The count is added only above zero: with 3 waiting, the line ends in "3 files waiting" after
    // the dot. One file has its own text for the singular.
    if (const qsizetype waiting = model_.watchedFilesWaiting(); waiting > 0) {
        detail
            += QStringLiteral(" \u00B7 ") + (waiting == 1 ? tr("1 file waiting") : tr("%1 files waiting").arg(waiting));
    }
    lastFile_->setFullText(detail);
    // Without a note the text is emptied as well as hidden, so no old note stays in the label.
    note_->setText(model_.transferNote().value_or(QString()));
    note_->setVisible(model_.transferNote().has_value());
}

} // namespace quorvel
