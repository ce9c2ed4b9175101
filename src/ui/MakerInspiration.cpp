#include "ui/MakerInspiration.h"

#include <QRandomGenerator>

namespace quorvel {

const QStringList& MakerInspiration::quotes()
{
    static const QStringList list{
        QStringLiteral("Stand on the shoulders of giants."),
        QStringLiteral("Measure twice, cut once."),
        QStringLiteral("The best way to predict the future is to invent it."),
        QStringLiteral("Make it work, make it right, make it fast."),
        QStringLiteral("The details are not the details. They make the design."),
        QStringLiteral("A ship in harbour is safe, but that is not what ships are built for."),
        QStringLiteral("If a job's worth doing, it's worth doing well."),
        QStringLiteral("Perfect is the enemy of done."),
        QStringLiteral("Every expert was once a beginner."),
        QStringLiteral("First make the thing, then make the thing better."),
        QStringLiteral("Spread a little happiness with a random act of kindness today."),
    };
    return list;
}

QString MakerInspiration::draw()
{
    const auto& list = quotes();
    return list.at(static_cast<qsizetype>(QRandomGenerator::system()->bounded(static_cast<quint32>(list.size()))));
}

} // namespace quorvel
