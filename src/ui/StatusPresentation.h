#pragma once

#include "values/ConnectionStatus.h"

#include <QColor>
#include <QCoreApplication>
#include <QString>

namespace quorvel {

// How a machine's state is shown: the badge text and the colour of the badge and the row's dot.
struct StatusPresentation {
    QString text;
    QColor color;

    [[nodiscard]] static StatusPresentation of(ConnectionStatus status);

    bool operator==(const StatusPresentation&) const = default;

    Q_DECLARE_TR_FUNCTIONS(quorvel::StatusPresentation)
};

} // namespace quorvel
