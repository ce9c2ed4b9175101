/*
 * Draws machine rows directly with a painter, without a widget per row. paint fetches the whole
 * machine from the index, asks colors for a matching set, then works from back to front:
 * highlight, dot, busy text, name, address, focus ring. The busy text goes before the name because
 * its width decides how much room the two text lines have left. sizeHint adds up the same margins,
 * fonts and line gap that paint places things with, so the two have to change together.
 */
#include "ui/MachineRowDelegate.h"

#include "base/InertText.h"
#include "ui/FocusRing.h"
#include "ui/MachineListModel.h"
#include "ui/Palette.h"
#include "ui/StatusPresentation.h"
#include "ui/TextStyle.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

namespace quorvel {

namespace {

constexpr int horizontalMargin = 6;
constexpr int verticalMargin = 4;
constexpr int dotDiameter = 9;
constexpr int gap = 11;
constexpr int lineGap = 2;
constexpr double cornerRadius = 6;

QFont addressFont()
{
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(fontFor(TextStyle::caption).pointSizeF());
    return mono;
}

} // namespace

// In a selected row the name, address and busy text share the highlighted text colour, while the
// dot keeps its status colour, adjusted for the background.
MachineRowDelegate::Colors MachineRowDelegate::colors(ConnectionStatus status, bool selected, const QPalette& palette)
{
    const QColor background = palette.color(selected ? QPalette::Highlight : QPalette::Base);
    const QColor dot = Palette::readable(StatusPresentation::of(status).color, {background});
    if (selected) {
        const QColor text = palette.color(QPalette::HighlightedText);
        return {background, dot, text, text, text};
    }
    return {background, dot, palette.color(QPalette::Text), Palette::readable(Palette::secondary(), {background}),
        Palette::readable(Palette::orange(), {background})};
}

QString MachineRowDelegate::busyText(const Machine& machine)
{
    return machine.status == ConnectionStatus::busy ? tr("Busy") : QString();
}

void MachineRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto machine = index.data(MachineListModel::machineRole).value<Machine>();
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // The local variable hides the method of the same name, hence the qualified call.
    const Colors colors = MachineRowDelegate::colors(machine.status, selected, option.palette);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(colors.background);
        painter->drawRoundedRect(QRectF(option.rect), cornerRadius, cornerRadius);
    }
    const QRect content = option.rect.adjusted(horizontalMargin, verticalMargin, -horizontalMargin, -verticalMargin);

    painter->setPen(Qt::NoPen);
    painter->setBrush(colors.dot);
    // center() names a pixel, and the 0.5 moves on to that pixel's middle. With top 4 and height
    // 39, center().y() is 23, the dot spans 19 to 28, and its middle is 23.5, as is the content's.
    painter->drawEllipse(
        QRectF(content.left(), content.center().y() - dotDiameter / 2.0 + 0.5, dotDiameter, dotDiameter));

    const int textLeft = content.left() + dotDiameter + gap;
    // right() is the last pixel inside, so 1 is added to get the edge. For a row 240 wide at 0,
    // content runs from 6 to 234 and textLeft is 26, leaving 208 for the text; a busy text 30 wide
    // moves textRight to 193 and leaves 167.
    int textRight = content.right() + 1;
    if (const QString busy = busyText(machine); !busy.isEmpty()) {
        const QFont caption = fontFor(TextStyle::caption);
        const int width = QFontMetrics(caption).horizontalAdvance(busy);
        painter->setFont(caption);
        painter->setPen(colors.busy);
        painter->drawText(QRect(textRight - width, content.top(), width, content.height()),
            Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, busy);
        textRight -= width + gap;
    }
    const int textWidth = std::max(0, textRight - textLeft);

    const QFont body = fontFor(TextStyle::body);
    const QFontMetrics bodyMetrics(body);
    painter->setFont(body);
    painter->setPen(colors.name);
    // Shortened before it is isolated, so that the isolate's end is never cut off.
    const QString name = bodyMetrics.elidedText(oneLineText(machine.name), Qt::ElideMiddle, textWidth);
    painter->drawText(QRect(textLeft, content.top(), textWidth, bodyMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, inertText(name));

    const QFont mono = addressFont();
    painter->setFont(mono);
    painter->setPen(colors.address);
    painter->drawText(
        QRect(textLeft, content.top() + bodyMetrics.height() + lineGap, textWidth, QFontMetrics(mono).height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetrics(mono).elidedText(MachineListModel::addressText(machine), Qt::ElideRight, textWidth));

    if (option.state.testFlag(QStyle::State_HasFocus)) {
        drawFocusRing(*painter, QRectF(option.rect), cornerRadius);
    }
    painter->restore();
}

// Takes nothing from the index, so rows with the same option get the same size, as the list's
// uniform item sizes require. Font heights of 17 and 15 give 8 + 17 + 2 + 15 = 42.
QSize MachineRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& /*index*/) const
{
    const int height = 2 * verticalMargin + QFontMetrics(fontFor(TextStyle::body)).height() + lineGap
        + QFontMetrics(addressFont()).height();
    return {std::max(0, option.rect.width()), height};
}

} // namespace quorvel
