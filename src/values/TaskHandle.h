#pragma once

#include <memory>

namespace quorvel {

// A running service operation, the one handle of every kind of operation. cancel() asks it to
// stop: it ends at its next wait and its end is still reported (a cancelled upload's as
// UploadError::cancelled()). Destroying the handle detaches: the operation is stopped the same way
// and none of its callbacks runs any more.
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
