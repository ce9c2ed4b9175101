#pragma once

#include "values/JobFile.h"
#include "values/TaskHandle.h"

#include <exception>
#include <functional>

namespace quorvel {

// Gets a job file ready for its upload ahead of time (opened, checked and digested), so that an
// upload confirmed later starts its transfer at once; an upload of the same, unchanged file uses
// what was prepared. onEnd runs once: nullptr when the file is ready, else the error (the upload
// reports it again). Cancelling or destroying the handle stops a preparation nobody else waits
// for; onEnd does not run after that.
// The engine's implementation calls back on a file worker; the model is given the adapter that
// re-delivers the callback on the UI thread.
class JobFilePreparing {
public:
    virtual ~JobFilePreparing() = default;
    [[nodiscard]] virtual TaskHandlePtr prepare(const JobFile& file, std::function<void(std::exception_ptr)> onEnd) = 0;
};

} // namespace quorvel
