#include "ui/SettingsView.h"

#include "QuorvelConfig.h"
#include "core/AppModel.h"
#include "core/AppPersistence.h"
#include "core/PreferencesStore.h"
#include "ui/CardBox.h"
#include "ui/ElidedLabel.h"
#include "ui/EscapeCloses.h"
#include "ui/Palette.h"
#include "ui/TextStyle.h"
#include "update/UpdateChecker.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// The small wrapped text under a setting.
void addNote(QVBoxLayout& form, const QString& text, const QString& objectName)
{
    QLabel* note = makeLabel(text, TextStyle::caption, Palette::secondary());
    note->setObjectName(objectName);
    note->setWordWrap(true);
    form.addWidget(note);
}

// A line between two settings.
void addSeparator(QVBoxLayout& form)
{
    form.addSpacing(8);
    form.addWidget(makeDivider());
    form.addSpacing(8);
}

} // namespace

SettingsView::SettingsView(PreferencesStore& defaults, AppModel& model, const UpdateChecker& checker, QWidget* parent)
    : QWidget(parent, Qt::Dialog), defaults_(defaults), model_(model), checker_(checker)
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

    addSeparator(*form);
    watchToggle_ = new QCheckBox(tr("Upload new job files from a folder"));
    watchToggle_->setObjectName(QStringLiteral("watchFolderToggle"));
    connect(watchToggle_, &QCheckBox::toggled, this, &SettingsView::watchToggled);
    form->addWidget(watchToggle_);
    auto* folderRow = new QHBoxLayout;
    folder_ = makeElidedLabel({}, TextStyle::body);
    folder_->setObjectName(QStringLiteral("watchedFolderPath"));
    folderRow->addWidget(folder_, 1);
    chooseFolder_ = new QPushButton(tr("Choose Folder\u2026"));
    chooseFolder_->setObjectName(QStringLiteral("chooseWatchedFolderButton"));
    connect(chooseFolder_, &QPushButton::clicked, this, &SettingsView::chooseFolder);
    folderRow->addWidget(chooseFolder_);
    form->addLayout(folderRow);
    addNote(*form,
        tr("A job file saved into the folder goes to the selected machine once it has not changed for 2 seconds. "
           "Files already there when watching starts stay where they are."),
        QStringLiteral("watchFolderNote"));

    addSeparator(*form);
    notifyToggle_ = new QCheckBox(tr("Notify me when an upload ends"));
    notifyToggle_->setObjectName(QStringLiteral("notifyToggle"));
    connect(notifyToggle_, &QCheckBox::toggled, this, [this](bool on) {
        model_.persistence().setNotifyWhenUploadsEnd(on);
        defaults_.sync();
    });
    form->addWidget(notifyToggle_);
    addNote(*form, tr("A desktop notification, only while the Quorvel window is not the active one."),
        QStringLiteral("notifyNote"));

    syncFromStore();
    setFixedHeight(form->totalHeightForWidth(400));
}

std::optional<QString> SettingsView::runFolderPanel(QWidget* parent, const QString& start)
{
    const QString folder = QFileDialog::getExistingDirectory(parent, tr("Choose the folder to watch"), start);
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return folder;
}

void SettingsView::syncFromStore()
{
    const QSignalBlocker blockUpdates(toggle_);
    const QSignalBlocker blockWatch(watchToggle_);
    const QSignalBlocker blockNotify(notifyToggle_);
    toggle_->setChecked(automaticUpdateChecks());
    const AppPersistence& stored = model_.persistence();
    const std::optional<QString> folder = stored.watchedFolder();
    watchToggle_->setChecked(stored.watchFolder() && folder.has_value());
    folder_->setFullText(folder.value_or(tr("No folder chosen")));
    notifyToggle_->setChecked(stored.notifyWhenUploadsEnd());
}

void SettingsView::watchToggled(bool on)
{
    std::optional<QString> folder = model_.persistence().watchedFolder();
    if (on && !folder) {
        folder = folderPicker_(this, QDir::homePath());
        if (!folder) {
            const QSignalBlocker blocker(watchToggle_);
            watchToggle_->setChecked(false);
            return;
        }
    }
    model_.setFolderWatch(folder.value_or(QString()), on);
    syncFromStore();
}

void SettingsView::chooseFolder()
{
    const std::optional<QString> start = model_.persistence().watchedFolder();
    const std::optional<QString> folder = folderPicker_(this, start.value_or(QDir::homePath()));
    if (!folder) {
        return;
    }
    model_.setFolderWatch(*folder, watchToggle_->isChecked());
    syncFromStore();
}

bool SettingsView::automaticUpdateChecks() const
{
    return checker_.automaticChecksEnabled();
}

void SettingsView::showEvent(QShowEvent* event)
{
    // Another window of this process may have written the store meanwhile.
    syncFromStore();
    QWidget::showEvent(event);
}

} // namespace quorvel
