#pragma once

#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace quorvel {

// Which leading sign a decimal text may carry.
enum class SignRule { none, plusOnly, plusOrMinus };

// Reads an optional sign (as the rule allows) followed by one or more ASCII digits and nothing
// else: no blanks, no locale digits. Leading zeros are read as such. Nothing when the value does
// not fit a qint64, however long the text.
[[nodiscard]] std::optional<qint64> parseDecimal(QStringView text, SignRule signs);

} // namespace quorvel
