/*
 * Stores the callbacks of each service call so that the test can play the worker, sending values
 * and ending the work by hand. The returned handle shares a cancelled flag with the stored
 * callbacks, so once it is cancelled or destroyed later calls from the test reach nobody.
 */
#include "ui/FakeServices.h"

namespace quorvel::uitest {

TaskHandlePtr FakeDiscoverer::discover(std::chrono::milliseconds /*duration*/,
    std::function<void(const Machine&)> onMachine, std::function<void(std::exception_ptr)> onEnd)
{
    runs.push_back(Run{std::move(onMachine), std::move(onEnd)});
    return std::make_unique<FakeHandle>(runs.back().cancelled);
}

void FakeDiscoverer::deliver(const Machine& machine)
{
    if (!runs.empty() && !*runs.back().cancelled) {
        runs.back().onMachine(machine);
    }
}

void FakeDiscoverer::finish(std::exception_ptr error)
{
    if (!runs.empty() && !*runs.back().cancelled) {
        // A copy, because onEnd may start another discovery, and the growing vector could move the
        // run whose callback is executing.
        const Run run = runs.back();
        run.onEnd(std::move(error));
    }
}

TaskHandlePtr FakeConnector::checkConnection(const Machine& machine, std::function<void(std::exception_ptr)> onEnd)
{
    checks.push_back(Check{machine, std::move(onEnd)});
    return std::make_unique<FakeHandle>(checks.back().cancelled);
}

void FakeConnector::finishAll(std::exception_ptr error)
{
    // Emptying the list first means that a check started from inside a callback stays pending for
    // the next finishAll().
    const std::vector<Check> pending = std::exchange(checks, {});
    for (const Check& check : pending) {
        if (!*check.cancelled) {
            check.onEnd(error);
        }
    }
}

TaskHandlePtr FakeUploader::upload(const JobFile& jobFile, const Machine& destination,
    std::function<void(const TransferProgress&)> onProgress, std::function<void(std::exception_ptr)> onEnd)
{
    file = jobFile;
    machine = destination;
    onProgress_ = std::move(onProgress);
    onEnd_ = std::move(onEnd);
    return std::make_unique<FakeHandle>(cancelled_);
}

void FakeUploader::progress(const TransferProgress& value)
{
    if (!*cancelled_) {
        onProgress_(value);
    }
}

void FakeUploader::finish(std::exception_ptr error)
{
    if (!*cancelled_) {
        *cancelled_ = true;
        // The flag is already set, so progress() and a second finish() do nothing from here on.
        const auto onEnd = onEnd_;
        onEnd(std::move(error));
    }
}

UploaderFactory FakeUploaderFactory::factory()
{
    return [this] {
        made.push_back(std::make_shared<FakeUploader>());
        return made.back();
    };
}

} // namespace quorvel::uitest
