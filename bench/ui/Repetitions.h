#pragma once

// The window benchmarks' one option, --repetitions N.

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace quorvel::bench {

// The number given, else the default; nothing (after saying why on stderr) for a bad number.
inline std::optional<int> repetitionsArgument(const char* program, int byDefault)
{
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype index = arguments.indexOf(QStringLiteral("--repetitions"));
    if (index < 0) {
        return byDefault;
    }
    bool ok = false;
    const int repetitions = arguments.value(index + 1).toInt(&ok);
    if (!ok || repetitions <= 0) {
        std::fprintf(stderr, "%s: --repetitions needs a number above 0\n", program);
        return std::nullopt;
    }
    return repetitions;
}

} // namespace quorvel::bench
