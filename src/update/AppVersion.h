#pragma once

#include <QString>
#include <QtGlobal>

#include <compare>
#include <optional>
#include <vector>

namespace quorvel {

// A dotted version number. Missing trailing components count as 0 when comparing.
struct AppVersion {
    std::vector<qint64> components;

    // Trims, splits at ".", drops empty pieces; each piece an optional sign and digits.
    [[nodiscard]] static std::optional<AppVersion> parse(const QString& text);

    // Components joined with ".", written as they are (1.2.0 stays 1.2.0).
    [[nodiscard]] QString description() const;

    [[nodiscard]] std::strong_ordering operator<=>(const AppVersion& other) const;
    [[nodiscard]] bool operator==(const AppVersion& other) const { return std::is_eq(*this <=> other); }
};

} // namespace quorvel
