/*
 * Keeps the whole text in fullText_ and gives QLabel only what fits. A new text, a resize and a
 * font change each end in elide(), which starts from the whole text, so a label that grows shows
 * more again. The size hint also measures the whole text, so a shortened label still asks for its
 * full width.
 */
#include "ui/ElidedLabel.h"

#include "ui/Palette.h"

#include <QEvent>
#include <QTextDocument>

namespace quorvel {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text, const QString& toolTip)
{
    fullText_ = text;
    // Tool tips read markup in their text; names and paths must show as they are.
    setToolTip(Qt::convertFromPlainText(toolTip.isEmpty() ? text : toolTip));
    // The size hint follows the text, so the layout must ask for it again.
    updateGeometry();
    elide();
}

QSize ElidedLabel::sizeFor(const QString& text) const
{
    const QMargins margins = contentsMargins();
    const QSize textSize = fontMetrics().size(Qt::TextSingleLine, text);
    return {textSize.width() + margins.left() + margins.right() + 2 * margin(),
        textSize.height() + margins.top() + margins.bottom() + 2 * margin()};
}

QSize ElidedLabel::sizeHint() const
{
    return sizeFor(fullText_);
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Room for "…" is enough, which lets a layout squeeze the label far below its text's width.
    return sizeFor(QStringLiteral("\u2026"));
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        elide();
    }
}

void ElidedLabel::elide()
{
    // Until a layout has given the label its room, its width means nothing.
    if (!testAttribute(Qt::WA_Resized)) {
        QLabel::setText(fullText_);
        return;
    }
    // The label's margin counts on both sides: a contents width of 200 with a margin of 2 leaves
    // 196 for text.
    QLabel::setText(fontMetrics().elidedText(fullText_, Qt::ElideMiddle, contentsRect().width() - 2 * margin()));
}

ElidedLabel* makeElidedLabel(const QString& text, TextStyle style, const std::optional<QColor>& color, QWidget* parent)
{
    auto* label = new ElidedLabel(parent);
    label->setFont(fontFor(style));
    if (color) {
        Palette::setTextColor(*label, *color);
    }
    label->setFullText(text);
    return label;
}

} // namespace quorvel
