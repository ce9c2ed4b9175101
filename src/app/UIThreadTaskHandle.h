#pragma once

#include "app/UIThreadDelivery.h"
#include "values/TaskHandle.h"

#include <memory>

namespace quorvel {

// The handle of an engine operation whose callbacks a UIThreadDelivery re-delivers. Cancelling
// or destroying it (on the UI thread) stops the delivery at once and then the engine operation.
class UIThreadTaskHandle final : public TaskHandle {
public:
    // keepAlive: what the engine operation needs until its handle is gone (the network thread,
    // the engine service object).
    UIThreadTaskHandle(std::shared_ptr<void> keepAlive, UIThreadDelivery delivery, TaskHandlePtr inner);
    ~UIThreadTaskHandle() override;

    void cancel() override;

private:
    std::shared_ptr<void> keepAlive_; // released after inner_
    UIThreadDelivery delivery_;
    TaskHandlePtr inner_;
};

} // namespace quorvel
