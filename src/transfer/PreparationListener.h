#pragma once

#include <QtGlobal>

namespace quorvel {

// What the preparation of a job file reports while it runs, on the worker that prepares it, so
// that an upload can go ahead with what does not need the digest.
class PreparationListener {
public:
    PreparationListener() = default;
    PreparationListener(const PreparationListener&) = delete;
    PreparationListener& operator=(const PreparationListener&) = delete;
    virtual ~PreparationListener() = default;

    // The file is open, a regular file of `size` bytes; the digest begins.
    virtual void opened(qint64 size) = 0;
    // The first `bytes` of the file are digested.
    virtual void digested(qint64 bytes) = 0;
};

} // namespace quorvel
