#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace quorvel {

// The quotations of the About window.
struct MakerInspiration {
    // In the user's language.
    [[nodiscard]] static QStringList quotes();
    // One of quotes(), chosen uniformly by the system's random source.
    [[nodiscard]] static QString draw();

    Q_DECLARE_TR_FUNCTIONS(quorvel::MakerInspiration)
};

} // namespace quorvel
