/*
 * Gives the error its fixed text, translated at each call.
 */
#include "values/BadURLError.h"

#include "base/TranslatedText.h"

namespace quorvel {

QString BadURLError::description() const
{
    return translated("quorvel::BadURLError", "unsupported URL");
}

} // namespace quorvel
