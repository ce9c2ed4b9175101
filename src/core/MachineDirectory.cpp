#include "core/MachineDirectory.h"

#include "base/Caught.h"
#include "base/ConnectionCheckText.h"
#include "base/IPv4Address.h"
#include "base/InertText.h"
#include "base/QuorvelError.h"
#include "core/ObservedField.h"
#include "values/DiscoveryPacketError.h"
#include "values/UploadError.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMetaObject>

#include <algorithm>
#include <utility>

namespace quorvel {

MachineDirectory::MachineDirectory(std::unique_ptr<MachineDiscovering> discoverer,
    std::unique_ptr<MachineConnecting> connector, AppPersistence& persistence, QObject* parent)
    : QObject(parent),
      discoverer_(std::move(discoverer)),
      connector_(std::move(connector)),
      persistence_(persistence),
      collator_(QLocale())
{
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    selectedMachine_ = persistence_.selectedMachine();
    if (selectedMachine_) {
        machines_ = {*selectedMachine_};
        // The store says nothing of where a machine came from: one whose name was kept, or that
        // carries the name a machine entered by hand gets, counts as entered by hand.
        const QString id = selectedMachine_->id();
        if (persistence_.machineNames().contains(id)
            || (!selectedMachine_->model && selectedMachine_->name == tr("Manual machine"))) {
            manualIDs_.insert(id);
        }
    }
}

// Dropping the handles stops the tasks: no callback reaches this object afterwards.
MachineDirectory::~MachineDirectory() = default;

void MachineDirectory::setMachines(const QList<Machine>& machines)
{
    listedIDsCurrent_ = false;
    changeField(*this, machines_, machines, &MachineDirectory::machinesChanged);
}

void MachineDirectory::setSelectedMachineValue(const std::optional<Machine>& machine)
{
    changeField(*this, selectedMachine_, machine, &MachineDirectory::selectedMachineChanged);
}

void MachineDirectory::discover()
{
    // A cancelled run calls back no more, so only the newest run ends the discovering state.
    discoveryTask_.reset();
    changeField(*this, isDiscovering_, true, &MachineDirectory::isDiscoveringChanged);
    emit errorReported(std::nullopt);
    // What the replaced run announced but was not merged yet belongs to that run.
    queuedMachines_.clear();
    changeField(*this, moreMachinesAnnounced_, false, &MachineDirectory::moreMachinesAnnouncedChanged);
    setMachines(selectedMachine_ ? QList<Machine>{*selectedMachine_} : QList<Machine>{});
    manualIDs_.removeIf([this](const QString& id) { return !selectedMachine_ || selectedMachine_->id() != id; });
    machinesSorted_ = true;
    discoveryTask_ = discoverer_->discover(
        discoveryDuration, [this](const Machine& machine) { queueMerge(machine); },
        [this](const std::exception_ptr& error) { finishDiscovery(error); });
    checkConnection(CheckReport::statusOnly);
}

void MachineDirectory::finishDiscovery(const std::exception_ptr& error)
{
    // Every machine of the run is listed before the run shows as ended.
    mergeQueuedMachines();
    if (error && !isCancellation(error)) {
        emit errorReported(tr("Discovery failed: %1").arg(describeError(error)));
    }
    changeField(*this, isDiscovering_, false, &MachineDirectory::isDiscoveringChanged);
}

void MachineDirectory::queueMerge(const Machine& machine)
{
    if (queuedMachines_.isEmpty()) {
        QMetaObject::invokeMethod(this, &MachineDirectory::mergeQueuedMachines, Qt::QueuedConnection);
    }
    queuedMachines_.append(machine);
}

void MachineDirectory::mergeQueuedMachines()
{
    if (queuedMachines_.isEmpty()) {
        return;
    }
    const QList<Machine> queued = std::exchange(queuedMachines_, {});
    QList<Machine> merged = machines_;
    if (!listedIDsCurrent_) {
        listedIDs_.clear();
        for (const Machine& machine : merged) {
            listedIDs_.insert(machine.id());
        }
    }
    const auto byName = [this](const Machine& a, const Machine& b) { return collator_.compare(a.name, b.name) < 0; };
    if (!machinesSorted_) {
        std::stable_sort(merged.begin(), merged.end(), byName);
        machinesSorted_ = true;
    }
    bool dropped = false;
    for (const Machine& machine : queued) {
        const QString id = machine.id();
        if (listedIDs_.contains(id)) {
            const auto entry = std::find_if(merged.begin(), merged.end(),
                [&](const Machine& m) { return m.port == machine.port && m.ipAddress == machine.ipAddress; });
            *entry = machine;
            manualIDs_.remove(id);
        } else if (merged.size() >= machineLimit) {
            dropped = true;
        } else {
            // After any of the same name: the order a stable sort of the appended list would give.
            merged.insert(std::upper_bound(merged.begin(), merged.end(), machine, byName), machine);
            listedIDs_.insert(id);
        }
    }
    setMachines(merged);
    listedIDsCurrent_ = true;
    if (dropped) {
        changeField(*this, moreMachinesAnnounced_, true, &MachineDirectory::moreMachinesAnnouncedChanged);
    }
}

void MachineDirectory::addManualMachine(const QString& ipAddress, quint16 port, const QString& name)
{
    if (!isDottedDecimalIPv4(ipAddress) || port == 0) {
        throw DiscoveryPacketError(DiscoveryPacketError::Kind::invalidAddress);
    }
    // The entry of an announced machine at this id takes part, even one not merged yet.
    mergeQueuedMachines();
    Machine machine{QString(), std::nullopt, ipAddress, port, ConnectionStatus::discovered};
    const QString id = machine.id();
    if (const QString given = name.trimmed(); !given.isEmpty()) {
        QMap<QString, QString> names = persistence_.machineNames();
        names.insert(id, given);
        persistence_.setMachineNames(names);
    }
    machine.name = manualName(id);
    if (std::none_of(machines_.begin(), machines_.end(), [&](const Machine& m) { return m.id() == id; })) {
        setMachines(machines_ + QList<Machine>{machine});
        machinesSorted_ = machines_.size() < 2;
        manualIDs_.insert(id);
    } else if (manualIDs_.contains(id)) {
        showName(id, machine.name);
    }
    choose(machine);
}

bool MachineDirectory::isManualMachine(const QString& machineID) const
{
    return manualIDs_.contains(machineID);
}

QString MachineDirectory::manualName(const QString& machineID) const
{
    return persistence_.machineNames().value(machineID, tr("Manual machine"));
}

std::optional<Machine> MachineDirectory::listedMachine(const QString& machineID) const
{
    for (const Machine& machine : machines_) {
        if (machine.id() == machineID) {
            return machine;
        }
    }
    return std::nullopt;
}

std::optional<QString> MachineDirectory::nameOf(const QString& machineID) const
{
    if (const std::optional<Machine> listed = listedMachine(machineID)) {
        return listed->name;
    }
    if (selectedMachine_ && selectedMachine_->id() == machineID) {
        return selectedMachine_->name;
    }
    const QMap<QString, QString> names = persistence_.machineNames();
    if (const auto kept = names.constFind(machineID); kept != names.cend()) {
        return *kept;
    }
    return std::nullopt;
}

bool MachineDirectory::renameMachine(const QString& machineID, const QString& name)
{
    if (!isManualMachine(machineID)) {
        return false;
    }
    QMap<QString, QString> names = persistence_.machineNames();
    if (const QString given = name.trimmed(); !given.isEmpty()) {
        names.insert(machineID, given);
    } else {
        names.remove(machineID);
    }
    persistence_.setMachineNames(names);
    showName(machineID, manualName(machineID));
    return true;
}

void MachineDirectory::showName(const QString& machineID, const QString& name)
{
    QList<Machine> renamed = machines_;
    for (Machine& machine : renamed) {
        if (machine.id() == machineID) {
            machine.name = name;
        }
    }
    setMachines(renamed);
    // The entry keeps its place; the next merge sorts the list by the new name.
    machinesSorted_ = false;
    if (selectedMachine_ && selectedMachine_->id() == machineID) {
        Machine selected = *selectedMachine_;
        selected.name = name;
        setSelectedMachineValue(selected);
        persistence_.setSelectedMachine(selectedMachine_);
    }
}

bool MachineDirectory::removeMachine(const QString& machineID)
{
    if (!isManualMachine(machineID)) {
        return false;
    }
    manualIDs_.remove(machineID);
    QMap<QString, QString> names = persistence_.machineNames();
    if (names.remove(machineID) > 0) {
        persistence_.setMachineNames(names);
    }
    // The selection goes first: a list never shows a selected machine that is no longer listed.
    if (selectedMachine_ && selectedMachine_->id() == machineID) {
        setSelectedMachineValue(std::nullopt);
        persistence_.setSelectedMachine(std::nullopt);
    }
    QList<Machine> remaining = machines_;
    remaining.removeIf([&](const Machine& machine) { return machine.id() == machineID; });
    setMachines(remaining);
    return true;
}

void MachineDirectory::selectMachine(const std::optional<Machine>& machine)
{
    if (machine) {
        choose(*machine);
    }
}

void MachineDirectory::choose(const Machine& machine)
{
    setSelectedMachineValue(machine);
    persistence_.setSelectedMachine(selectedMachine_);
    checkConnection();
    emit machineChosen();
}

void MachineDirectory::checkConnection(CheckReport report)
{
    if (!selectedMachine_) {
        return;
    }
    const Machine machine = *selectedMachine_;
    changeField(*this, isCheckingConnection_, true, &MachineDirectory::isCheckingConnectionChanged);
    updateStatus(ConnectionStatus::connecting, machine.id());

    const quint64 checkID = nextCheckID_++;
    // The slot exists before the call so that an end delivered during it is not followed by a
    // handle kept for ever.
    connectionChecks_.emplace(checkID, nullptr);
    TaskHandlePtr handle
        = connector_->checkConnection(machine, [this, checkID, machine, report](const std::exception_ptr& error) {
              finishConnectionCheck(checkID, machine, report, error);
          });
    if (const auto slot = connectionChecks_.find(checkID); slot != connectionChecks_.end()) {
        slot->second = std::move(handle);
    }
}

void MachineDirectory::finishConnectionCheck(
    quint64 checkID, const Machine& machine, CheckReport report, const std::exception_ptr& error)
{
    const QString machineID = machine.id();
    if (const auto slot = connectionChecks_.find(checkID); slot != connectionChecks_.end()) {
        // Released after this callback has returned, not from inside it.
        std::shared_ptr<TaskHandle> finished(std::move(slot->second));
        connectionChecks_.erase(slot);
        if (finished) {
            QMetaObject::invokeMethod(
                this, [finished] {}, Qt::QueuedConnection);
        }
    }
    if (!error) {
        updateStatus(ConnectionStatus::connected, machineID);
    } else {
        updateStatus(ConnectionStatus::unavailable, machineID);
        if (report == CheckReport::failure) {
            // The connector's time-out is the upload's error; for a check it names the machine.
            // The text is the command line's too, so its catalogue context is the model's.
            const std::optional<UploadError> uploadError = caught<UploadError>(error);
            const QString reason = uploadError && uploadError->kind() == UploadError::Kind::timedOut
                ? QCoreApplication::translate(
                    "quorvel::AppModel", unansweredCheckSource, nullptr, connectionCheckSeconds)
                      .arg(inertText(machine.name))
                : describeError(error);
            emit errorReported(tr("Connection check failed: %1").arg(reason));
        }
    }
    changeField(*this, isCheckingConnection_, false, &MachineDirectory::isCheckingConnectionChanged);
}

void MachineDirectory::updateStatus(ConnectionStatus status, const QString& machineID)
{
    // A machine announced in this turn has its place in the list before its status is set.
    mergeQueuedMachines();
    const auto listed
        = std::find_if(machines_.cbegin(), machines_.cend(), [&](const Machine& m) { return m.id() == machineID; });
    if (listed == machines_.cend()) {
        return;
    }
    QList<Machine> updated = machines_;
    Machine& entry = updated[listed - machines_.cbegin()];
    entry.status = status;
    const Machine updatedEntry = entry;
    setMachines(updated);
    if (selectedMachine_ && selectedMachine_->id() == machineID) {
        setSelectedMachineValue(updatedEntry);
        persistence_.setSelectedMachine(selectedMachine_);
    }
}

} // namespace quorvel
