#pragma once

#include "core/AppPersistence.h"
#include "values/Machine.h"
#include "values/MachineConnecting.h"
#include "values/MachineDiscovering.h"
#include "values/TaskHandle.h"

#include <QCollator>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <optional>

namespace quorvel {

// The machines the window lists: discovery runs, machines entered by hand, connection checks and
// the statuses they find, and the selected machine (stored). Lives on the UI thread.
class MachineDirectory final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds discoveryDuration{3000};
    // A scan lists no more machines than this, however many announce themselves.
    static constexpr qsizetype machineLimit = 1000;
    // How long the connector waits for a machine, as the check's time-out text tells it.
    static constexpr int connectionCheckSeconds = 3;

    // Lists the stored selection, if any; starts nothing.
    MachineDirectory(std::unique_ptr<MachineDiscovering> discoverer, std::unique_ptr<MachineConnecting> connector,
        AppPersistence& persistence, QObject* parent = nullptr);
    ~MachineDirectory() override;

    [[nodiscard]] const QList<Machine>& machines() const { return machines_; }
    [[nodiscard]] const std::optional<Machine>& selectedMachine() const { return selectedMachine_; }
    // The listed machine with the id, as the list shows it now.
    [[nodiscard]] std::optional<Machine> listedMachine(const QString& machineID) const;
    [[nodiscard]] bool isDiscovering() const { return isDiscovering_; }
    [[nodiscard]] bool moreMachinesAnnounced() const { return moreMachinesAnnounced_; }
    [[nodiscard]] bool isCheckingConnection() const { return isCheckingConnection_; }

    // Starts a new discovery run of discoveryDuration, replacing a running one, and checks the
    // selected machine again, so that its status is never one remembered from earlier.
    void discover();
    // Throws DiscoveryPacketError (invalidAddress) for a bad address or port 0. A name (blanks
    // around it dropped) is kept for the id; without one the machine takes the name kept for its
    // id, or "Manual machine". A discovered machine listed at the id keeps its own name.
    void addManualMachine(const QString& ipAddress, quint16 port, const QString& name = {});
    // Whether the listed machine with the id was entered by hand (and not announced since).
    [[nodiscard]] bool isManualMachine(const QString& machineID) const;
    // The name a machine entered by hand would take at the id: the one kept for it, or
    // "Manual machine".
    [[nodiscard]] QString manualName(const QString& machineID) const;
    // The name of the listed or selected machine with the id, or else the one kept for the id.
    [[nodiscard]] std::optional<QString> nameOf(const QString& machineID) const;
    // A machine entered by hand takes the name (blanks around it dropped; none gives "Manual
    // machine"), in the list, the selection and the store. False for any other machine.
    bool renameMachine(const QString& machineID, const QString& name);
    // A machine entered by hand leaves the list and its name is forgotten; the selection, when it
    // is that machine, becomes none. False for any other machine.
    bool removeMachine(const QString& machineID);
    // Selects, stores and checks the machine; nothing is ignored.
    void selectMachine(const std::optional<Machine>& machine);
    // The listed machine with the id (and the selection, when it is that one) takes the status.
    void updateStatus(ConnectionStatus status, const QString& machineID);
    // Asks whether the machine takes a connection, without a status change or an alert (the
    // watched folder's wait for its machine).
    [[nodiscard]] TaskHandlePtr checkOnly(const Machine& machine, std::function<void(std::exception_ptr)> onEnd) const
    {
        return connector_->checkConnection(machine, std::move(onEnd));
    }

signals:
    void machinesChanged();
    void selectedMachineChanged();
    void isDiscoveringChanged();
    void moreMachinesAnnouncedChanged();
    void isCheckingConnectionChanged();
    // The user chose a machine, from the list or by its address.
    void machineChosen();
    // A failure for the alert; nothing clears the alert.
    void errorReported(const std::optional<QString>& message);

private:
    // A check the user asked for reports its failure; the one a re-scan makes only shows in the
    // machine's status.
    enum class CheckReport { failure, statusOnly };
    void checkConnection(CheckReport report = CheckReport::failure);
    void finishConnectionCheck(
        quint64 checkID, const Machine& machine, CheckReport report, const std::exception_ptr& error);
    // Announcements are queued and merged together once per turn of the event loop, so that a
    // flood of them costs one change of the list per turn, not one per machine.
    void queueMerge(const Machine& machine);
    void mergeQueuedMachines();
    void finishDiscovery(const std::exception_ptr& error);
    void choose(const Machine& machine);
    // The listed entry with the id takes the name, and the selection when it is that machine.
    void showName(const QString& machineID, const QString& name);

    void setMachines(const QList<Machine>& machines);
    void setSelectedMachineValue(const std::optional<Machine>& machine);

    std::unique_ptr<MachineDiscovering> discoverer_;
    std::unique_ptr<MachineConnecting> connector_;
    AppPersistence& persistence_;
    QCollator collator_;

    QList<Machine> machines_;
    std::optional<Machine> selectedMachine_;
    bool isDiscovering_ = false;
    bool moreMachinesAnnounced_ = false;
    bool isCheckingConnection_ = false;
    QList<Machine> queuedMachines_;
    // The ids in machines_, kept from one merge to the next while nothing else changed the list.
    QSet<QString> listedIDs_;
    bool listedIDsCurrent_ = false;
    // False once a machine entered was put last instead of at its place by name.
    bool machinesSorted_ = true;
    // The listed machines that were entered by hand.
    QSet<QString> manualIDs_;

    TaskHandlePtr discoveryTask_;
    // Every running connection check, kept until its end arrives; the user cannot cancel one.
    std::map<quint64, TaskHandlePtr> connectionChecks_;
    quint64 nextCheckID_ = 0;
};

} // namespace quorvel
