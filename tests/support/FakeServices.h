#pragma once

#include "app/EngineServices.h"
#include "rules/BatchUploading.h"
#include "values/FolderWatching.h"
#include "values/JobFileOpening.h"
#include "values/MachineConnecting.h"
#include "values/MachineDiscovering.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace quorvel::testing {

// One operation started on a fake service. The test ends it when it likes; like the real
// services, an operation whose handle is gone calls back no more, and one asked to stop (the
// user's cancel) still ends when the test ends it.
struct FakeOperation {
    // The handle is gone.
    bool cancelled = false;
    bool ended = false;
    // How often the handle's cancel() asked it to stop.
    int userCancels = 0;
};

class FakeHandle final : public TaskHandle {
public:
    explicit FakeHandle(std::shared_ptr<FakeOperation> operation) : operation_(std::move(operation)) { }
    ~FakeHandle() override { operation_->cancelled = true; }
    void cancel() override { ++operation_->userCancels; }

private:
    // Shared with the log, so the record outlives the handle and the test can still inspect it.
    // The shared_ptr remembers the concrete type it was made with, so FakeOperation needs no
    // virtual destructor.
    std::shared_ptr<FakeOperation> operation_;
};

struct DiscoveryRun : FakeOperation {
    std::chrono::milliseconds duration{};
    std::function<void(const Machine&)> onMachine;
    std::function<void(std::exception_ptr)> onEnd;

    void deliver(const Machine& machine) const
    {
        if (!cancelled) {
            onMachine(machine);
        }
    }
    // On a cancelled run this still sets ended but calls nothing. A null error stands for success.
    void end(const std::exception_ptr& error = nullptr)
    {
        ended = true;
        if (!cancelled) {
            onEnd(error);
        }
    }
};

struct ConnectionCheck : FakeOperation {
    Machine machine;
    std::function<void(std::exception_ptr)> onEnd;

    void end(const std::exception_ptr& error = nullptr)
    {
        // Set before the callback, so that code run from onEnd, endPendingChecks() included,
        // already sees this check as ended and does not end it twice.
        ended = true;
        if (!cancelled) {
            onEnd(error);
        }
    }
};

struct FakeUpload : FakeOperation {
    JobFile file;
    Machine machine;
    std::function<void(const TransferProgress&)> onProgress;
    std::function<void(std::exception_ptr)> onEnd;

    void progress(const TransferProgress& value) const
    {
        if (!cancelled) {
            onProgress(value);
        }
    }
    void end(const std::exception_ptr& error = nullptr)
    {
        ended = true;
        if (!cancelled) {
            onEnd(error);
        }
    }
};

// Has no end(): a watch stays live until its handle is cancelled or dropped, and ready() can be
// called for it any number of times.
struct FolderWatch : FakeOperation {
    QString folder;
    std::function<void(const QString&)> onReady;

    void ready(const QString& path) const
    {
        if (!cancelled) {
            onReady(path);
        }
    }
};

struct FileOpening : FakeOperation {
    QList<QUrl> locations;
    std::function<void(QList<OpenedLocation>)> onOpened;

    // Reads the files now, as the worker would.
    void finish()
    {
        ended = true;
        if (!cancelled) {
            onOpened(openLocations(locations));
        }
    }
};

struct FakeInspection : FakeOperation {
    JobFile file;
    std::function<void(const JobInspection&)> onInspected;
    std::function<void(std::exception_ptr)> onEnd;

    // The file was read: its inspection, then the end.
    void deliver(const JobInspection& inspection)
    {
        ended = true;
        if (!cancelled) {
            onInspected(inspection);
        }
        // The inspection's receiver may have let go of the handle.
        if (!cancelled) {
            onEnd(nullptr);
        }
    }
    void fail(const std::exception_ptr& error)
    {
        ended = true;
        if (!cancelled) {
            onEnd(error);
        }
    }
};

// Everything the fakes were asked to do, shared by the test and the fakes that the model owns.
struct ServiceLog {
    std::vector<std::shared_ptr<DiscoveryRun>> discoveries;
    std::vector<std::shared_ptr<ConnectionCheck>> checks;
    std::vector<std::shared_ptr<FakeUpload>> uploads;
    std::vector<std::shared_ptr<FolderWatch>> folderWatches;
    std::vector<std::shared_ptr<FileOpening>> openings;
    std::vector<std::shared_ptr<FakeInspection>> inspections;
    // Files given to the model are read at once, inside the call; while held, when the test
    // finishes their opening.
    bool holdOpenings = false;

    // Ends every check so far that is neither ended nor cancelled.
    void endPendingChecks(const std::exception_ptr& error = nullptr);
    // The newest upload to the machine of that id or name; fails the test when there is none.
    [[nodiscard]] FakeUpload& newestUploadTo(const QString& machine) const;
};

class FakeDiscoverer final : public MachineDiscovering {
public:
    explicit FakeDiscoverer(std::shared_ptr<ServiceLog> log) : log_(std::move(log)) { }
    TaskHandlePtr discover(std::chrono::milliseconds duration, std::function<void(const Machine&)> onMachine,
        std::function<void(std::exception_ptr)> onEnd) override
    {
        auto run = std::make_shared<DiscoveryRun>();
        run->duration = duration;
        run->onMachine = std::move(onMachine);
        run->onEnd = std::move(onEnd);
        // Logged before the handle is returned; no callback runs inside discover(), so the caller
        // has its handle before the first result.
        log_->discoveries.push_back(run);
        return std::make_unique<FakeHandle>(run);
    }

private:
    std::shared_ptr<ServiceLog> log_;
};

class FakeConnector final : public MachineConnecting {
public:
    explicit FakeConnector(std::shared_ptr<ServiceLog> log) : log_(std::move(log)) { }
    TaskHandlePtr checkConnection(const Machine& machine, std::function<void(std::exception_ptr)> onEnd) override
    {
        auto check = std::make_shared<ConnectionCheck>();
        check->machine = machine;
        check->onEnd = std::move(onEnd);
        log_->checks.push_back(check);
        return std::make_unique<FakeHandle>(check);
    }

private:
    std::shared_ptr<ServiceLog> log_;
};

// The engine's batch runner over fake uploads that the test ends when it likes. It runs on a
// context of its own, pumped on the caller's thread whenever a fake upload or the handle moves,
// so that the model meets the runner's order of reports at once. A batch's first upload starts
// inside upload(); each later one once the caller's event loop has run, as the network thread
// might start it, so that a cancel right after a file's end comes between two files.
class FakeBatchUploader final : public BatchUploading {
public:
    explicit FakeBatchUploader(std::shared_ptr<ServiceLog> log);
    ~FakeBatchUploader() override;

    TaskHandlePtr upload(UploadBatch batch, BatchReports reports, std::function<void(const BatchEnd&)> onEnd) override;

    struct Pump;

private:
    std::shared_ptr<ServiceLog> log_;
    std::shared_ptr<Pump> pump_;
};

class FakeFolderWatching final : public FolderWatching {
public:
    explicit FakeFolderWatching(std::shared_ptr<ServiceLog> log) : log_(std::move(log)) { }
    TaskHandlePtr watch(const QString& folder, std::function<void(const QString&)> onReady) override
    {
        auto watch = std::make_shared<FolderWatch>();
        watch->folder = folder;
        watch->onReady = std::move(onReady);
        log_->folderWatches.push_back(watch);
        // The caller must keep this handle for as long as it wants to hear of files.
        return std::make_unique<FakeHandle>(watch);
    }

private:
    std::shared_ptr<ServiceLog> log_;
};

class FakeFileOpener final : public JobFileOpening {
public:
    explicit FakeFileOpener(std::shared_ptr<ServiceLog> log) : log_(std::move(log)) { }
    TaskHandlePtr open(const QList<QUrl>& locations, std::function<void(QList<OpenedLocation>)> onOpened) override
    {
        auto opening = std::make_shared<FileOpening>();
        opening->locations = locations;
        opening->onOpened = std::move(onOpened);
        log_->openings.push_back(opening);
        auto handle = std::make_unique<FakeHandle>(opening);
        if (!log_->holdOpenings) {
            opening->finish();
        }
        return handle;
    }

private:
    std::shared_ptr<ServiceLog> log_;
};

class FakeInspector final : public JobFileInspecting {
public:
    explicit FakeInspector(std::shared_ptr<ServiceLog> log) : log_(std::move(log)) { }
    TaskHandlePtr inspect(const JobFile& file, std::function<void(const JobInspection&)> onInspected,
        std::function<void(std::exception_ptr)> onEnd) override
    {
        auto inspection = std::make_shared<FakeInspection>();
        inspection->file = file;
        inspection->onInspected = std::move(onInspected);
        inspection->onEnd = std::move(onEnd);
        log_->inspections.push_back(inspection);
        return std::make_unique<FakeHandle>(inspection);
    }

private:
    std::shared_ptr<ServiceLog> log_;
};

// The fakes in the shape the model and the program take them, all recording into one log.
struct FakeServices {
    // A fresh set each call, so that a test can make the model again over the same log.
    [[nodiscard]] EngineServices make() const;

    // Held by pointer, so the fakes from make() share it and its records remain after those fakes
    // are destroyed. Copies of FakeServices share the same log too.
    std::shared_ptr<ServiceLog> log = std::make_shared<ServiceLog>();
};

} // namespace quorvel::testing
