#pragma once

#include "core/FileUploading.h"
#include "core/MachineConnecting.h"
#include "core/MachineDiscovering.h"

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace quorvel::uitest {

// A handle whose cancellation the fakes can see.
class FakeHandle final : public TaskHandle {
public:
    explicit FakeHandle(std::shared_ptr<bool> cancelled) : cancelled_(std::move(cancelled)) { }
    ~FakeHandle() override { *cancelled_ = true; }
    void cancel() override { *cancelled_ = true; }

private:
    std::shared_ptr<bool> cancelled_;
};

// Each discover() call is a run that the test feeds and ends.
class FakeDiscoverer final : public MachineDiscovering {
public:
    struct Run {
        std::function<void(const Machine&)> onMachine;
        std::function<void(std::exception_ptr)> onEnd;
        std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
    };

    TaskHandlePtr discover(std::chrono::milliseconds duration, std::function<void(const Machine&)> onMachine,
        std::function<void(std::exception_ptr)> onEnd) override;

    // To the newest run, unless it was cancelled.
    void deliver(const Machine& machine);
    void finish(std::exception_ptr error = nullptr);

    std::vector<Run> runs;
};

// Checks stay pending until the test ends them.
class FakeConnector final : public MachineConnecting {
public:
    struct Check {
        Machine machine;
        std::function<void(std::exception_ptr)> onEnd;
        std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
    };

    TaskHandlePtr checkConnection(const Machine& machine, std::function<void(std::exception_ptr)> onEnd) override;
    // Ends every pending check.
    void finishAll(std::exception_ptr error = nullptr);

    std::vector<Check> checks;
};

// One upload, fed by the test.
class FakeUploader final : public FileUploading {
public:
    TaskHandlePtr upload(const JobFile& file, const Machine& machine,
        std::function<void(const TransferProgress&)> onProgress,
        std::function<void(std::exception_ptr)> onEnd) override;
    void cancel() override { cancelRequested = true; }

    void progress(const TransferProgress& value);
    void finish(std::exception_ptr error = nullptr);

    bool cancelRequested = false;
    std::optional<JobFile> file;
    std::optional<Machine> machine;

private:
    std::function<void(const TransferProgress&)> onProgress_;
    std::function<void(std::exception_ptr)> onEnd_;
    std::shared_ptr<bool> cancelled_ = std::make_shared<bool>(false);
};

// Makes FakeUploaders and keeps them for the test.
struct FakeUploaderFactory {
    std::vector<std::shared_ptr<FakeUploader>> made;
    [[nodiscard]] UploaderFactory factory();
};

} // namespace quorvel::uitest
