#pragma once

#include "values/Machine.h"

#include <QColor>
#include <QStyledItemDelegate>

namespace quorvel {

// Paints one row of the machine list: status dot, name over address (with the port when it is
// not the usual one), and "Busy" for a busy machine. A long name is shortened in the middle and
// stays one line; a selected row draws in the palette's highlighted text over its highlight; the
// current row of a focused list carries the focus ring.
class MachineRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    struct Colors {
        QColor background;
        QColor dot;
        QColor name;
        QColor address;
        QColor busy;
    };

    using QStyledItemDelegate::QStyledItemDelegate;

    // What a row of this status paints with.
    [[nodiscard]] static Colors colors(ConnectionStatus status, bool selected, const QPalette& palette);
    // "Busy" for a busy machine, otherwise empty.
    [[nodiscard]] static QString busyText(const Machine& machine);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace quorvel
