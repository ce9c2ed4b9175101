#pragma once

#include <memory>

namespace quorvel {

// A running service operation. cancel() stops it; after cancel() or destruction none of its
// callbacks runs any more. Destroying the handle cancels the operation.
class TaskHandle {
public:
    TaskHandle() = default;
    TaskHandle(const TaskHandle&) = delete;
    TaskHandle& operator=(const TaskHandle&) = delete;
    virtual ~TaskHandle() = default;

    virtual void cancel() = 0;
};

using TaskHandlePtr = std::unique_ptr<TaskHandle>;

} // namespace quorvel
