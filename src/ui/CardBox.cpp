#include "ui/CardBox.h"

#include "ui/Palette.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QVBoxLayout>

namespace quorvel {

namespace {

void clearLayout(QLayout& layout)
{
    while (QLayoutItem* item = layout.takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // The widget may be the button whose click led here: let it finish its event first.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(*inner);
        }
        delete item;
    }
}

} // namespace

CardBox::CardBox(const QString& title, const QString& symbol, QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);

    auto* label = new QHBoxLayout;
    label->setSpacing(6);
    label->addWidget(SymbolIcon::label(symbol, 16, palette().color(QPalette::WindowText)));
    QLabel* titleLabel = makeLabel(title, TextStyle::body);
    titleLabel->setObjectName(QStringLiteral("cardTitle"));
    label->addWidget(titleLabel);
    label->addStretch();
    outer->addLayout(label);

    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("cardFrame"));
    // A soft panel a shade off the window background, like a grouped box.
    frame->setStyleSheet(QStringLiteral("#cardFrame { background: palette(alternate-base); border: 1px solid %1; "
                                        "border-radius: 8px; }")
                             .arg(Palette::cardEdge().name()));
    content_ = new QVBoxLayout(frame);
    content_->setContentsMargins(8, 8, 8, 8);
    content_->setSpacing(0);
    outer->addWidget(frame);
}

void CardBox::clearContent()
{
    clearLayout(*content_);
}

QFrame* makeDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    // A hairline, fainter than text: the frame's own line would take the text colour.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Midlight).darker(108));
    line->setPalette(palette);
    return line;
}

} // namespace quorvel
