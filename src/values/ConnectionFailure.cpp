/*
 * Words the failure by describing the wrapped cause, adding nothing.
 */
#include "values/ConnectionFailure.h"

namespace quorvel {

QString ConnectionFailure::description() const
{
    return describeError(cause_);
}

} // namespace quorvel
