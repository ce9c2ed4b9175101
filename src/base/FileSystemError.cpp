/*
 * Carries a message fixed at construction and returns it unchanged.
 */
#include "base/FileSystemError.h"

namespace quorvel {

FileSystemError::FileSystemError(QString text) : text_(std::move(text)) { }

QString FileSystemError::description() const
{
    return text_;
}

} // namespace quorvel
