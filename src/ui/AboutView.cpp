/*
 * Builds a fixed-size About window whose height follows the quotation it shows. Each new quotation
 * goes through setQuote, which stores it, puts it in the label and fits the height again.
 * present() shows the window, which makes showEvent draw a quotation, and then centres it at its
 * final size.
 */
#include "ui/AboutView.h"

#include "QuorvelConfig.h"
#include "ui/EscapeCloses.h"
#include "ui/MakerInspiration.h"
#include "ui/Palette.h"
#include "ui/TextStyle.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace quorvel {

namespace {

constexpr int windowWidth = 380;

QString orDash(const QString& text)
{
    // A version of 1.4 with an empty build number thus reads "Version 1.4 (—)" before translation.
    return text.isEmpty() ? QStringLiteral("\u2014") : text;
}

} // namespace

AboutView::AboutView(QWidget* parent)
    : AboutView(QString::fromUtf8(config::version), QString::fromUtf8(config::buildNumber), parent)
{ }

AboutView::AboutView(const QString& shortVersion, const QString& buildNumber, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("aboutView"));
    setWindowTitle(tr("About Quorvel"));
    setFixedWidth(windowWidth);
    closeOnEscape(*this);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(36, 28, 36, 24);
    stack->setSpacing(12);

    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setPixmap(QIcon(QStringLiteral(":/quorvel/quorvel.svg")).pixmap(96, 96));
    icon->setFixedSize(96, 96);
    stack->addWidget(icon, 0, Qt::AlignHCenter);

    QLabel* name = makeLabel(QStringLiteral("Quorvel"), TextStyle::body);
    name->setFont(systemFont(26, QFont::Bold));
    stack->addWidget(name, 0, Qt::AlignHCenter);

    QLabel* version = makeLabel(versionLine(shortVersion, buildNumber), TextStyle::callout, Palette::secondary());
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    stack->addWidget(version, 0, Qt::AlignHCenter);

    quoteLabel_ = makeLabel({}, TextStyle::body, Palette::secondary());
    quoteLabel_->setObjectName(QStringLiteral("quoteLabel"));
    QFont serif = quoteLabel_->font();
    serif.setFamily(QStringLiteral("serif"));
    serif.setStyleHint(QFont::Serif);
    serif.setItalic(true);
    quoteLabel_->setFont(serif);
    // Wrapping makes the label's height depend on its width, which is why fitHeight asks the
    // layout for a height at the window's width.
    quoteLabel_->setWordWrap(true);
    quoteLabel_->setAlignment(Qt::AlignHCenter);
    quoteLabel_->setContentsMargins(24, 10, 24, 10);
    stack->addWidget(quoteLabel_);

    QLabel* notice = makeLabel(tr("Made by and for makers. Quorvel only copies files; the machine is yours to run."),
        TextStyle::caption, Palette::secondary());
    notice->setObjectName(QStringLiteral("noticeLabel"));
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignHCenter);
    stack->addWidget(notice);

    // Comes last because fitHeight measures the whole layout, so every label has to be in it. It
    // also gives the window a valid height and text before it is first shown.
    setQuote(MakerInspiration::draw());
}

QString AboutView::versionLine(const QString& shortVersion, const QString& buildNumber)
{
    // Both values go into one arg() call, so a percent sign in the first is not taken for a place
    // marker.
    return tr("Version %1 (%2)").arg(orDash(shortVersion), orDash(buildNumber));
}

void AboutView::setQuote(const QString& quote)
{
    quote_ = quote;
    //: The quotation marks around the maker's saying in About.
    quoteLabel_->setText(tr("“%1”").arg(quote));
    fitHeight();
}

void AboutView::fitHeight()
{
    // The window is as tall as its content at the fixed width, so a long quotation is never cut.
    setFixedHeight(layout()->totalHeightForWidth(windowWidth));
}

void AboutView::present()
{
    // A window that is already visible keeps its place and its quotation; it is only raised and
    // activated.
    if (!isVisible()) {
        // Draws its quotation in showEvent; placing it needs its final size first.
        show();
        if (const QScreen* screen = this->screen()) {
            // The available geometry leaves out panels and docks. With its centre at (960, 540)
            // and a window of 380 by 400, whose own centre is (189, 199), the window moves to
            // (771, 341).
            move(screen->availableGeometry().center() - rect().center());
        }
    }
    raise();
    activateWindow();
}

void AboutView::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored. Those keep the quotation, while a show() from the program draws a new one.
    if (!event->spontaneous()) {
        setQuote(MakerInspiration::draw());
    }
    QWidget::showEvent(event);
}

} // namespace quorvel
