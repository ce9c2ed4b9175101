#pragma once

#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <QtGlobal>

namespace quorvel {

// Numbers as the windows write them, in the user's locale.
struct DisplayFormat {
    // Decimal multiples as a file manager writes them: "512 bytes", "20 kB", "1.5 MB", "2.25 GB".
    [[nodiscard]] static QString byteCount(qint64 bytes, const QLocale& locale = QLocale());
    // fraction (0...1) as a whole percentage: "42%".
    [[nodiscard]] static QString percentage(double fraction, const QLocale& locale = QLocale());

    Q_DECLARE_TR_FUNCTIONS(quorvel::DisplayFormat)
};

} // namespace quorvel
