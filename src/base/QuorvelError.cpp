/*
 * Turns exceptions into text by rethrowing a stored pointer and letting the order of the handlers
 * choose the wording.
 */
#include "base/QuorvelError.h"

#include "base/Caught.h"

#include <system_error>

namespace quorvel {

const char* QuorvelError::what() const noexcept
{
    // what() is noexcept but building the text may throw; the literal then stands in.
    try {
        // Kept in a member because the returned pointer must outlive this call; the next what()
        // replaces it.
        whatText_ = description().toUtf8();
    } catch (...) {
        return "Quorvel error";
    }
    return whatText_.constData();
}

QString CancellationError::description() const
{
    return QStringLiteral("The operation was cancelled.");
}

QString describeError(const std::exception_ptr& error)
{
    if (!error) {
        return QStringLiteral("Unknown error");
    }
    // The handlers go from special to general: std::exception first would catch the other two as
    // well.
    try {
        std::rethrow_exception(error);
    } catch (const QuorvelError& quorvelError) {
        return quorvelError.description();
    } catch (const std::system_error& systemError) {
        return QString::fromStdString(systemError.code().message());
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

bool isCancellation(const std::exception_ptr& error)
{
    return caught<CancellationError>(error).has_value();
}

} // namespace quorvel
