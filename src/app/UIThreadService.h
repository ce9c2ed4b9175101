#pragma once

#include "app/EngineLifetime.h"
#include "app/UIThreadDelivery.h"
#include "app/UIThreadTaskHandle.h"
#include "values/FileUploading.h"
#include "values/JobFilePreparing.h"

#include <memory>
#include <utility>

namespace quorvel {

// What every UI-thread adapter keeps and how it runs one operation of the service it wraps.
template <typename Interface> class UIThreadServiceCore {
public:
    // engine: what inner runs on; it outlives inner and every handle.
    UIThreadServiceCore(std::shared_ptr<Interface> inner, std::shared_ptr<EngineLifetime> engine)
        : engine_(std::move(engine)), inner_(std::move(inner))
    { }

protected:
    // Calls start(inner, callbacks re-delivered on the UI thread...) and returns a handle that
    // stops the delivery first and keeps the engine and the inner service until it is gone.
    template <typename Start, typename... Signatures>
    [[nodiscard]] TaskHandlePtr deliver(Start start, std::function<Signatures>... callbacks) const
    {
        UIThreadDelivery delivery(engine_->operationToken());
        TaskHandlePtr inner = start(*inner_, delivery.wrap(std::move(callbacks))...);
        return std::make_unique<UIThreadTaskHandle>(
            std::make_shared<Owners>(Owners{engine_, inner_}), delivery, std::move(inner));
    }

    [[nodiscard]] Interface& inner() const { return *inner_; }

private:
    struct Owners {
        std::shared_ptr<EngineLifetime> engine;
        std::shared_ptr<Interface> service;
    };

    std::shared_ptr<EngineLifetime> engine_;
    std::shared_ptr<Interface> inner_;
};

// A service whose callbacks arrive on the UI thread, over one of the same interface that calls
// back on the engine's network thread. Each specialization only forwards its operations.
template <typename Interface> class UIThreadService;

template <>
class UIThreadService<FileUploading> final : public FileUploading, private UIThreadServiceCore<FileUploading> {
public:
    using UIThreadServiceCore::UIThreadServiceCore;

    [[nodiscard]] TaskHandlePtr upload(const JobFile& file, const Machine& machine,
        std::function<void(const TransferProgress&)> onProgress, std::function<void(std::exception_ptr)> onEnd) override
    {
        return deliver([&file, &machine](FileUploading& inner, auto onValue,
                           auto onDone) { return inner.upload(file, machine, std::move(onValue), std::move(onDone)); },
            std::move(onProgress), std::move(onEnd));
    }

    // Straight to the engine: its cancel is safe from any thread.
    void cancel() override { inner().cancel(); }
};

template <>
class UIThreadService<JobFilePreparing> final : public JobFilePreparing, private UIThreadServiceCore<JobFilePreparing> {
public:
    using UIThreadServiceCore::UIThreadServiceCore;

    [[nodiscard]] TaskHandlePtr prepare(const JobFile& file, std::function<void(std::exception_ptr)> onEnd) override
    {
        return deliver([&file](JobFilePreparing& inner, auto onDone) { return inner.prepare(file, std::move(onDone)); },
            std::move(onEnd));
    }
};

} // namespace quorvel
