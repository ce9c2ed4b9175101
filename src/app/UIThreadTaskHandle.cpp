/*
 * Silences the callbacks before touching the engine operation, so whatever it reports while being
 * cancelled never reaches the UI.
 */
#include "app/UIThreadTaskHandle.h"

namespace quorvel {

UIThreadTaskHandle::UIThreadTaskHandle(std::shared_ptr<void> keepAlive, UIThreadDelivery delivery, TaskHandlePtr inner)
    : keepAlive_(std::move(keepAlive)), delivery_(std::move(delivery)), inner_(std::move(inner))
{ }

UIThreadTaskHandle::~UIThreadTaskHandle()
{
    delivery_.stop();
    // Released while keepAlive_ still holds the service.
    inner_.reset();
}

void UIThreadTaskHandle::cancel()
{
    delivery_.stop();
    if (inner_) {
        inner_->cancel();
    }
}

} // namespace quorvel
