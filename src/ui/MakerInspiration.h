#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

// The quotations of the About window.
struct MakerInspiration {
    [[nodiscard]] static const QStringList& quotes();
    // One of quotes(), chosen uniformly by the system's random source.
    [[nodiscard]] static QString draw();
};

} // namespace quorvel
