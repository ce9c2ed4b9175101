/*
 * Measures and paints a plain text with QTextLayout, so that a word too long for its line is
 * broken too. layOut does the line breaking for lineCount, heightForWidth and paintEvent, which
 * keeps the measured height and the painted lines in step at the same width. Callers pass the text
 * through laidOutText first and take the margins off the width.
 */
#include "ui/WrappingLabel.h"

#include "ui/Palette.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// Wide enough for a short name on one line; a longer one wraps rather than widening its window.
constexpr int preferredCharacters = 36;

// A text layout breaks lines at line separators, not at the newlines of a plain text.
QString laidOutText(QString text)
{
    return text.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

} // namespace

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappingLabel::horizontalExtra() const
{
    const QMargins margins = contentsMargins();
    // margin() counts once for each side: contents margins of 4 and 4 with a margin() of 2 give 4
    // + 4 + 2 * 2 = 12.
    return margins.left() + margins.right() + 2 * margin();
}

int WrappingLabel::verticalExtra() const
{
    const QMargins margins = contentsMargins();
    return margins.top() + margins.bottom() + 2 * margin();
}

int WrappingLabel::layOut(QTextLayout& layout, int textWidth) const
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(Qt::AlignLeft);
    layout.setTextOption(option);
    layout.setFont(font());
    layout.setCacheEnabled(true);
    // The margins can use up the whole width given, so the line width is kept at 1 or more.
    const qreal lineWidth = std::max(1, textWidth);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    // An empty text still takes one line, as a label does.
    return std::max(static_cast<int>(std::ceil(height)), fontMetrics().height());
}

int WrappingLabel::lineCount(int width) const
{
    QTextLayout layout(laidOutText(text()));
    layOut(layout, width - horizontalExtra());
    return std::max(1, layout.lineCount());
}

int WrappingLabel::heightForWidth(int width) const
{
    QTextLayout layout(laidOutText(text()));
    return layOut(layout, width - horizontalExtra()) + verticalExtra();
}

QSize WrappingLabel::sizeHint() const
{
    // The extra pixel leaves room for rounding, so a short text does not wrap at its own preferred
    // width. With an average character of 7 pixels the limit is 36 * 7 = 252, so a text 400 pixels
    // long asks for 252 plus the margins and the height of its wrapped lines.
    const int whole = fontMetrics().horizontalAdvance(text()) + 1;
    const int width = std::min(whole, fontMetrics().averageCharWidth() * preferredCharacters) + horizontalExtra();
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const
{
    // A few characters a line: the height follows the width the layout gives.
    const int width = fontMetrics().averageCharWidth() * 4 + horizontalExtra();
    return {width, fontMetrics().height() + verticalExtra()};
}

void WrappingLabel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QTextLayout layout(laidOutText(text()));
    layOut(layout, area.width());
    // The layout draws with the painter's pen, so the greyed colour of a disabled label has to be
    // picked here.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    layout.draw(&painter, area.topLeft());
}

WrappingLabel* makeWrappingLabel(
    const QString& text, TextStyle style, const std::optional<QColor>& color, QWidget* parent)
{
    auto* label = new WrappingLabel(parent);
    label->setFont(fontFor(style));
    if (color) {
        Palette::setTextColor(*label, *color);
    }
    label->setText(text);
    return label;
}

} // namespace quorvel
