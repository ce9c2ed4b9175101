/*
 * Builds the settings form in the constructor, then fills its controls from the stored values. A
 * user's change goes from a control's signal straight to the preferences store or the model; there
 * is no apply step. In the other direction syncFromStore copies the stored values into the
 * controls with their signals blocked, so that filling the form does not write to the store. It
 * runs at construction, on showing and after a change to the folder watch. The machine list is
 * also rebuilt on its own whenever the model reports that its machines changed.
 */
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
#include "values/FolderWatchTimings.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// The small wrapped text under a setting.
void addNote(QVBoxLayout& form, const QString& text, const QString& objectName)
{
    // The label is made without a parent; adding it to the installed form layout hands it to the
    // window, which then owns it.
    QLabel* note = makeLabel(text, TextStyle::caption, Palette::secondary());
    note->setObjectName(objectName);
    note->setWordWrap(true);
    form.addWidget(note);
}

// A labelled spin box of whole numbers from `least` to `most` with a unit after them.
QSpinBox* addCountRow(QVBoxLayout& form, const QString& label, const QString& unit, int least, int most)
{
    // The row's widgets have no parent until addLayout joins the row to the form, which gives them
    // to the form's window. The stretch of 1 on the text leaves the spin box at its own width at
    // the far end.
    auto* row = new QHBoxLayout;
    QLabel* text = makeLabel(label, TextStyle::body);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    auto* box = new QSpinBox;
    box->setRange(least, most);
    box->setSuffix(unit);
    // The buddy ties the text to the box, which has no name of its own apart from its value and
    // unit.
    text->setBuddy(box);
    row->addWidget(box);
    form.addLayout(row);
    return box;
}

// A line between two settings.
void addSeparator(QVBoxLayout& form)
{
    form.addSpacing(8);
    form.addWidget(makeDivider());
    form.addSpacing(8);
}

} // namespace

// Each section makes its controls, connects them and adds them to the form in the order they
// appear. The signals are connected before the first syncFromStore, which therefore has to block
// them.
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
    // The lambda stores the new state and syncs the store at once, so the choice does not wait for
    // the window to close.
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
    auto* machineRow = new QHBoxLayout;
    QLabel* uploadTo = makeLabel(tr("Upload to:"), TextStyle::body);
    machineRow->addWidget(uploadTo);
    machineChoice_ = new QComboBox;
    machineChoice_->setObjectName(QStringLiteral("watchedFolderMachineChoice"));
    machineChoice_->view()->setAccessibleName(tr("Machines"));
    uploadTo->setBuddy(machineChoice_);
    // The activated signal comes only from a choice by the user, not from setCurrentIndex, so
    // rebuilding the list never counts as choosing a machine.
    connect(machineChoice_, &QComboBox::activated, this, &SettingsView::machineChosen);
    machineRow->addWidget(machineChoice_, 1);
    form->addLayout(machineRow);
    settleTime_ = addCountRow(*form, tr("Take a file once unchanged for:"), tr(" s"), 1, 3600);
    settleTime_->setObjectName(QStringLiteral("watchSettleTime"));
    // The upper limit is one week in minutes: 7 * 24 * 60 = 10080.
    retryLimit_ = addCountRow(*form, tr("Wait for a machine that does not answer:"), tr(" min"), 1, 7 * 24 * 60);
    retryLimit_->setObjectName(QStringLiteral("watchRetryLimit"));
    // The model takes both times in one call, so a change in either box sends the current values
    // of both.
    for (QSpinBox* box : {settleTime_, retryLimit_}) {
        connect(box, &QSpinBox::valueChanged, this, [this] {
            model_.setWatchTimes(
                std::chrono::seconds(settleTime_->value()), std::chrono::minutes(retryLimit_->value()));
        });
    }
    addNote(*form,
        tr("A job file saved into the folder goes to this machine, whichever is selected, once it has been closed "
           "and has not changed for the time above. While the machine does not answer, the file waits and the "
           "machine is asked again every 10 seconds. Files already there when watching starts stay where they are."),
        QStringLiteral("watchFolderNote"));
    // Machines can come, go or be renamed while the window is open; only the list is rebuilt then,
    // and the other controls keep what they show.
    connect(&model_, &AppModel::machinesChanged, this, &SettingsView::syncMachineChoice);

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

    addSeparator(*form);
    rapidRate_ = addCountRow(*form, tr("Rapid rate for time estimates:"), tr(" mm/min"),
        static_cast<int>(AppPersistence::leastRapidRate), static_cast<int>(AppPersistence::mostRapidRate));
    rapidRate_->setObjectName(QStringLiteral("rapidRate"));
    connect(rapidRate_, &QSpinBox::valueChanged, this, [this](int rate) { model_.setRapidMillimetresPerMinute(rate); });
    addNote(*form,
        tr("How fast the machine moves between cuts. The sheet's estimated time of a job file takes its rapid moves "
           "at this rate and its cuts at the file's own feeds."),
        QStringLiteral("rapidRateNote"));

    // The controls are filled before the height is measured. The 400 in the next line has to match
    // the fixed width set above, since the wrapped notes need more or less height at another
    // width.
    syncFromStore();
    setFixedHeight(form->totalHeightForWidth(400));
}

// The default folder picker. The dialog returns an empty string when the user cancels, which
// becomes nullopt here so that callers have a single test for "no folder".
std::optional<QString> SettingsView::runFolderPanel(QWidget* parent, const QString& start)
{
    const QString folder = QFileDialog::getExistingDirectory(parent, tr("Choose the folder to watch"), start);
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return folder;
}

// Brings the controls in line with the store and the model. Each blocker is a local that holds
// until the function ends; a new control that writes on change needs one too, set before its
// value.
void SettingsView::syncFromStore()
{
    const QSignalBlocker blockUpdates(toggle_);
    const QSignalBlocker blockWatch(watchToggle_);
    const QSignalBlocker blockNotify(notifyToggle_);
    toggle_->setChecked(automaticUpdateChecks());
    const AppPersistence& stored = model_.persistence();
    const std::optional<QString> folder = stored.watchedFolder();
    // The switch shows on only when watching is stored as on and there is a folder to watch.
    watchToggle_->setChecked(stored.watchFolder() && folder.has_value());
    folder_->setFullText(folder.value_or(tr("No folder chosen")));
    notifyToggle_->setChecked(stored.notifyWhenUploadsEnd());
    // Both boxes are blocked before either is set. Otherwise setting the first would send the
    // model the new settle time together with the old retry limit still in the second box.
    const QSignalBlocker blockSettle(settleTime_);
    const QSignalBlocker blockRetry(retryLimit_);
    // With no settle time stored, the box shows the default from FolderWatchTimings, cut to whole
    // seconds because the box counts in those.
    settleTime_->setValue(int(std::chrono::duration_cast<std::chrono::seconds>(
        stored.watchSettleTime().value_or(
            std::chrono::duration_cast<std::chrono::seconds>(FolderWatchTimings{}.settleTime)))
                                  .count()));
    retryLimit_->setValue(int(stored.watchRetryLimit().count()));
    const QSignalBlocker blockRapid(rapidRate_);
    // The box holds whole numbers, so a rate of 2999.6 shows as 3000. The blocker keeps that
    // rounded value from going back to the model.
    rapidRate_->setValue(qRound(model_.rapidMillimetresPerMinute()));
    syncMachineChoice();
}

// Rebuilds the entries and machineChoices_ side by side, so that an entry's index finds its
// machine. With A and B listed and an unlisted C chosen before, the entries are "No machine
// chosen", A, B, C, and index 3 becomes current.
void SettingsView::syncMachineChoice()
{
    const QSignalBlocker blocker(machineChoice_);
    const std::optional<Machine> chosen = model_.persistence().watchedFolderMachine();
    machineChoices_.clear();
    machineChoice_->clear();
    // The first item added to an empty combo box becomes current, so this entry stays selected
    // when no machine is chosen.
    machineChoice_->addItem(tr("No machine chosen"));
    machineChoices_.append(std::nullopt);
    bool listed = false;
    for (const Machine& machine : model_.machines()) {
        // Machines are matched by id, so a chosen machine that is listed appears once, with the
        // name the model has for it now.
        listed = listed || (chosen && chosen->id() == machine.id());
        machineChoices_.append(machine);
    }
    // A chosen machine that is no longer listed keeps an entry, so the stored choice stays
    // visible.
    if (chosen && !listed) {
        machineChoices_.append(*chosen);
    }
    // Starts at 1 because entry 0 holds no machine and must not be dereferenced.
    for (qsizetype index = 1; index < machineChoices_.size(); ++index) {
        const Machine& machine = *machineChoices_.at(index);
        machineChoice_->addItem(tr("%1 (%2)").arg(machine.name, machine.id()));
        if (chosen && chosen->id() == machine.id()) {
            machineChoice_->setCurrentIndex(int(index));
        }
    }
}

// Index 0 passes nullopt to the model, which stands for no machine; an index outside the list is
// ignored.
void SettingsView::machineChosen(int index)
{
    if (index >= 0 && index < machineChoices_.size()) {
        model_.setWatchedFolderMachine(machineChoices_.at(index));
    }
}

// Settles the folder first, then the machine, then hands the watch to the model. Cancelling the
// folder picker leaves before anything is written.
void SettingsView::watchToggled(bool on)
{
    std::optional<QString> folder = model_.persistence().watchedFolder();
    if (on && !folder) {
        folder = folderPicker_(this, QDir::homePath());
        if (!folder) {
            // Without the blocker, setting the switch back would call this method again with false
            // and pass that change on to the model.
            const QSignalBlocker blocker(watchToggle_);
            watchToggle_->setChecked(false);
            return;
        }
    }
    // Turned on without a machine of its own: the one selected now, until another is chosen.
    if (on && !model_.persistence().watchedFolderMachine() && model_.selectedMachine()) {
        // Set before setFolderWatch, so the machine is already in place when the watch is turned
        // on.
        model_.setWatchedFolderMachine(model_.selectedMachine());
    }
    model_.setFolderWatch(folder.value_or(QString()), on);
    // Shows what is stored now, such as the folder just picked and the machine just filled in.
    syncFromStore();
}

// Changes the folder but not the switch: a folder picked while watching is off is passed on with
// watching still off. The picker opens at the current folder, or at the home folder when there is
// none.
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

// Asks the checker and does not read the key itself, so the window shows the same answer the
// checker gives, including its default.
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
