#include "ui/DisplayFormat.h"

#include <cmath>

namespace quorvel {

namespace {

// Fewer decimals for small units: a kilobyte more or less never matters, a gigabyte might.
int precisionFor(qint64 bytes)
{
    const qint64 magnitude = std::llabs(bytes);
    if (magnitude < 1'000'000) {
        return 0;
    }
    if (magnitude < 1'000'000'000) {
        return 1;
    }
    return 2;
}

// "20.0 kB" -> "20 kB", "1.50 GB" -> "1.5 GB".
QString withoutTrailingZeros(const QString& text, const QLocale& locale)
{
    const QString point = locale.decimalPoint();
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    const qsizetype pointAt = text.indexOf(point);
    if (pointAt < 0 || space < 0 || pointAt > space) {
        return text;
    }
    qsizetype end = space;
    while (end > pointAt + point.size() && text.at(end - 1) == locale.zeroDigit().front()) {
        --end;
    }
    if (end == pointAt + point.size()) {
        end = pointAt;
    }
    return text.left(end) + text.mid(space);
}

} // namespace

QString DisplayFormat::byteCount(qint64 bytes, const QLocale& locale)
{
    const QString text = locale.formattedDataSize(bytes, precisionFor(bytes), QLocale::DataSizeSIFormat);
    // Qt writes every count of bytes in the plural.
    return std::llabs(bytes) == 1 ? tr("%1 byte").arg(locale.toString(bytes)) : withoutTrailingZeros(text, locale);
}

QString DisplayFormat::percentage(double fraction, const QLocale& locale)
{
    return locale.toString(fraction * 100.0, 'f', 0) + locale.percent();
}

} // namespace quorvel
