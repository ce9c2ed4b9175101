#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quorvel {

// The bytes as UTF-8 text; nothing when any sequence is malformed or cut short at the end.
[[nodiscard]] std::optional<QString> decodeStrictUtf8(QByteArrayView bytes);

} // namespace quorvel
