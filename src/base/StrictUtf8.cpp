#include "base/StrictUtf8.h"

#include <QStringDecoder>

namespace quorvel {

std::optional<QString> decodeStrictUtf8(QByteArrayView bytes)
{
    // Stateless: a sequence cut short at the end is an error, not something to wait for.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace quorvel
