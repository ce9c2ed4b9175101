#pragma once

#include "base/DecimalText.h"

#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace quorvel {

// What a port text may hold besides its digits.
struct PortSyntax {
    SignRule signs = SignRule::none;
    quint16 lowest = 1;
};

// A TCP or UDP port: one or more ASCII digits (leading zeros read as such) after the sign the
// syntax allows, nothing else (no blanks), with a value from syntax.lowest to 65535. The default
// syntax is the strict one: digits only, 1 to 65535.
[[nodiscard]] std::optional<quint16> parsePort(QStringView text, PortSyntax syntax = {});

} // namespace quorvel
