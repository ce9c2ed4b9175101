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

    // Longer version texts (after trimming) are refused: a feed could otherwise offer a version of
    // a million components, each comparison and every display of it paying for them all.
    static constexpr qsizetype maximumLength = 64;

    // Trims, splits at ".", drops empty pieces; each piece an optional sign and digits.
    [[nodiscard]] static std::optional<AppVersion> parse(const QString& text);

    // Components joined with ".", written as they are (1.2.0 stays 1.2.0).
    [[nodiscard]] QString description() const;

    [[nodiscard]] std::strong_ordering operator<=>(const AppVersion& other) const;
    [[nodiscard]] bool operator==(const AppVersion& other) const { return std::is_eq(*this <=> other); }
};

} // namespace quorvel
