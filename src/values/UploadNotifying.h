#pragma once

#include "values/UploadNotice.h"

namespace quorvel {

// Shows a notice outside the program's windows (a desktop notification). Returns at once; a notice
// that cannot be shown is dropped.
class UploadNotifying {
public:
    virtual ~UploadNotifying() = default;
    virtual void show(const UploadNotice& notice) = 0;
};

} // namespace quorvel
