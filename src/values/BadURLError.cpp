#include "values/BadURLError.h"

namespace quorvel {

QString BadURLError::description() const
{
    return QStringLiteral("unsupported URL");
}

} // namespace quorvel
