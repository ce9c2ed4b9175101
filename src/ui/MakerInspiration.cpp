/*
 * Builds the list of sayings afresh on each call, translating as it goes, and draws one of them by
 * a random index. Nothing is kept between calls, so a draw can repeat the one before.
 */
#include "ui/MakerInspiration.h"

#include <QRandomGenerator>

namespace quorvel {

namespace {

// Translated when shown, in the language of the moment.
constexpr const char* sayings[] = {
    QT_TRANSLATE_NOOP("quorvel::MakerInspiration", "Stand on the shoulders of giants."),
    QT_TRANSLATE_NOOP("quorvel::MakerInspiration", "Measure twice, cut once."),
    QT_TRANSLATE_NOOP("quorvel::MakerInspiration", "The best way to predict the future is to invent it."),
    QT_TRANSLATE_NOOP("quorvel::MakerInspiration", "Make it work, make it right, make it fast."),
    QT_TRANSLATE_NOOP("quorvel::MakerInspiration", "The details are not the details. They make the design."),
    QT_TRANSLATE_NOOP(
        "quorvel::MakerInspiration", "A ship in harbour is safe, but that is not what ships are built for."),
    QT_TRANSLATE_NOOP("quorvel::MakerInspiration", "If a job's worth doing, it's worth doing well."),
    QT_TRANSLATE_NOOP("quorvel::MakerInspiration", "Perfect is the enemy of done."),
    QT_TRANSLATE_NOOP("quorvel::MakerInspiration", "Every expert was once a beginner."),
    QT_TRANSLATE_NOOP("quorvel::MakerInspiration", "First make the thing, then make the thing better."),
    QT_TRANSLATE_NOOP("quorvel::MakerInspiration", "Spread a little happiness with a random act of kindness today."),
};

} // namespace

QStringList MakerInspiration::quotes()
{
    QStringList list;
    for (const char* saying : sayings) {
        // The table holds source texts that are only marked for translation; the lookup happens
        // here. Its context must stay the same as the one in the table's macros, or the source
        // text is shown untranslated.
        list.append(tr(saying));
    }
    return list;
}

QString MakerInspiration::draw()
{
    // bounded(n) gives 0 to n - 1, so the 11 sayings yield indexes 0 to 10. The table must keep at
    // least one entry for at() to be valid.
    const QStringList list = quotes();
    return list.at(static_cast<qsizetype>(QRandomGenerator::system()->bounded(static_cast<quint32>(list.size()))));
}

} // namespace quorvel
