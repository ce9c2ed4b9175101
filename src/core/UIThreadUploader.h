#pragma once

#include "core/FileUploading.h"

#include "core/EngineLifetime.h"

#include <memory>

namespace quorvel {

// An uploader whose callbacks arrive on the UI thread, over one that calls back on another.
class UIThreadUploader final : public FileUploading {
public:
    // engine: what inner runs on; it outlives inner and every handle.
    UIThreadUploader(std::shared_ptr<FileUploading> inner, std::shared_ptr<EngineLifetime> engine);
    ~UIThreadUploader() override;

    [[nodiscard]] TaskHandlePtr upload(const JobFile& file, const Machine& machine,
        std::function<void(const TransferProgress&)> onProgress,
        std::function<void(std::exception_ptr)> onEnd) override;
    void cancel() override;

private:
    std::shared_ptr<EngineLifetime> engine_;
    std::shared_ptr<FileUploading> inner_;
};

} // namespace quorvel
