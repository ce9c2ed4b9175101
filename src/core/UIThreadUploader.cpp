/*
 * Forwards an upload to the inner uploader with both callbacks wrapped by one delivery for the UI
 * thread. The returned handle shares ownership of the engine and the uploader, so it may outlive
 * this object.
 */
#include "core/UIThreadUploader.h"

#include "core/UIThreadTaskHandle.h"

namespace quorvel {

namespace {

// The handle keeps the network thread and the engine uploader until it is gone.
struct UploadOwners {
    // Declared first so that it is released last, after the uploader that runs on it.
    std::shared_ptr<EngineLifetime> engine;
    std::shared_ptr<FileUploading> uploader;
};

} // namespace

UIThreadUploader::UIThreadUploader(std::shared_ptr<FileUploading> inner, std::shared_ptr<EngineLifetime> engine)
    : engine_(std::move(engine)), inner_(std::move(inner))
{ }

UIThreadUploader::~UIThreadUploader() = default;

TaskHandlePtr UIThreadUploader::upload(const JobFile& file, const Machine& machine,
    std::function<void(const TransferProgress&)> onProgress, std::function<void(std::exception_ptr)> onEnd)
{
    UIThreadDelivery delivery(engine_->operationToken());
    TaskHandlePtr inner = inner_->upload(file, machine, delivery.wrap<const TransferProgress&>(std::move(onProgress)),
        delivery.wrap<std::exception_ptr>(std::move(onEnd)));
    return std::make_unique<UIThreadTaskHandle>(
        std::make_shared<UploadOwners>(UploadOwners{engine_, inner_}), delivery, std::move(inner));
}

void UIThreadUploader::cancel()
{
    // Goes past the delivery, so onEnd can still report the cancelled upload; cancelling the
    // handle silences it instead.
    inner_->cancel();
}

} // namespace quorvel
