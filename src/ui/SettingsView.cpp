/*
 * Builds a fixed-width dialog from one checkbox and a note, with the preferences store as the
 * source of the checkbox state. A click writes the value and syncs the store at once, so there is
 * no separate apply step. When the window is shown, the checkbox is read from the store again.
 */
#include "ui/SettingsView.h"

#include "QuorvelConfig.h"
#include "core/PreferencesStore.h"
#include "ui/EscapeCloses.h"
#include "ui/Palette.h"
#include "ui/TextStyle.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace quorvel {

SettingsView::SettingsView(PreferencesStore& defaults, QWidget* parent)
    : QWidget(parent, Qt::Dialog), defaults_(defaults)
{
    setObjectName(QStringLiteral("settingsView"));
    setWindowTitle(tr("Settings"));
    setFixedWidth(400);
    closeOnEscape(*this);

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(20, 20, 20, 20);
    form->setSpacing(8);

    toggle_ = new QCheckBox(tr("Check for updates automatically"));
    toggle_->setObjectName(QStringLiteral("automaticUpdateChecksToggle"));
    // Set before the signal is connected, so that the initial state, which may be just the
    // default, is not written to the store.
    toggle_->setChecked(automaticUpdateChecks());
    connect(toggle_, &QCheckBox::toggled, this, [this](bool on) {
        defaults_.setBool(QString::fromLatin1(automaticUpdateChecksKey), on);
        defaults_.sync();
    });
    form->addWidget(toggle_);

    QLabel* note = makeLabel(tr("At launch, Quorvel asks %1/vantoll whether a newer version is available. "
                                "The request carries a random install identifier used only to count "
                                "installs — nothing about you or your files is sent.")
                                 .arg(QString::fromUtf8(config::updateHost)),
        TextStyle::caption, Palette::secondary());
    note->setObjectName(QStringLiteral("updateNote"));
    note->setWordWrap(true);
    form->addWidget(note);

    // The note wraps, so the height can be worked out only for the fixed width and once both rows
    // are in.
    setFixedHeight(form->totalHeightForWidth(400));
}

bool SettingsView::automaticUpdateChecks() const
{
    return defaults_.boolValue(QString::fromLatin1(automaticUpdateChecksKey)).value_or(true);
}

void SettingsView::showEvent(QShowEvent* event)
{
    // Another window of this process may have written the store meanwhile.
    const QSignalBlocker blocker(toggle_);
    // Signals are blocked because the toggled handler would otherwise write the value just read
    // straight back.
    toggle_->setChecked(automaticUpdateChecks());
    QWidget::showEvent(event);
}

} // namespace quorvel
