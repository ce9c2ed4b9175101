/*
 * Turns a symbol name into a coloured picture for buttons and labels. pixmap() does the work: it
 * looks for a theme icon, then for the bundled SVG, and recolours what it finds in a way that
 * suits the source. icon() collects such pixmaps at several sizes, and the setOn() overloads put
 * the result on a widget and record the symbol name as a property. Colours are baked into the
 * pixels, so another colour needs a new call.
 */
#include "ui/SymbolIcon.h"

#include <QAbstractButton>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPainter>

// Resources of a static library must be registered by name from the global namespace.
static void registerUiResources()
{
    Q_INIT_RESOURCE(ui);
}

namespace quorvel {

namespace {

void ensureResources()
{
    // A function-local static runs its initialiser once, on the first call and thread-safely, so
    // later calls cost next to nothing.
    static const bool registered = [] {
        registerUiResources();
        return true;
    }();
    Q_UNUSED(registered);
}

QString bundledPath(const QString& symbol)
{
    return QStringLiteral(":/quorvel/icons/%1.svg").arg(symbol);
}

// The bundled icons are black shapes with white details: black becomes the colour and white
// stays white, so that a filled icon keeps its inner lines.
QImage tintBundled(QImage image, const QColor& color)
{
    // Straight, not premultiplied, alpha: the loop mixes the colour channels on their own, and the
    // cast to QRgb needs 32 bits a pixel.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = QColor::fromRgba(line[x]);
            // Lightness moves each channel from the colour towards white: for a channel of 0.2,
            // black gives 0.2, mid grey 0.2 + 0.8 * 0.5 = 0.6 and white 1.0. Alpha is multiplied,
            // so soft edges and a translucent colour both count.
            const double light = pixel.lightnessF();
            QColor out;
            out.setRgbF(static_cast<float>(color.redF() + (1.0 - color.redF()) * light),
                static_cast<float>(color.greenF() + (1.0 - color.greenF()) * light),
                static_cast<float>(color.blueF() + (1.0 - color.blueF()) * light),
                static_cast<float>(pixel.alphaF() * color.alphaF()));
            line[x] = out.rgba();
        }
    }
    return image;
}

// Symbolic theme icons are one colour: keep their shape, paint it over.
QImage tintSymbolic(QImage image, const QColor& color)
{
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // SourceIn takes the fill colour and weights it by the alpha already in the image, so the
    // icon's own colour is dropped and its outline stays.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

} // namespace

QString SymbolIcon::themeName(const QString& symbol)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("process-working-symbolic")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh-symbolic")},
        {QStringLiteral("plus"), QStringLiteral("list-add-symbolic")},
        {QStringLiteral("scope"), QStringLiteral("find-location-symbolic")},
        {QStringLiteral("doc.badge.plus"), QStringLiteral("document-new-symbolic")},
        {QStringLiteral("arrow.up.circle"), QStringLiteral("go-up-symbolic")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("document-open-recent-symbolic")},
        {QStringLiteral("square.and.arrow.up.on.square.fill"), QStringLiteral("document-send-symbolic")},
        {QStringLiteral("shield.checkered"), QStringLiteral("security-high-symbolic")},
        {QStringLiteral("desktopcomputer"), QStringLiteral("computer-symbolic")},
        {QStringLiteral("wifi"), QStringLiteral("network-wireless-symbolic")},
        {QStringLiteral("folder"), QStringLiteral("folder-open-symbolic")},
        {QStringLiteral("doc.text.fill"), QStringLiteral("text-x-generic-symbolic")},
        {QStringLiteral("clock"), QStringLiteral("preferences-system-time-symbolic")},
        {QStringLiteral("arrow.up.doc.fill"), QStringLiteral("document-send-symbolic")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning-symbolic")},
    };
    // An unlisted symbol gives an empty string, which sends pixmap() on to the bundled file.
    return names.value(symbol);
}

QPixmap SymbolIcon::pixmap(const QString& symbol, int size, const QColor& color, qreal devicePixelRatio)
{
    // Must come before the QFile::exists() test, which cannot see the bundled files until they are
    // registered.
    ensureResources();
    // The size is in logical units: 16 at a ratio of 2 asks for 32 by 32 pixels, and the ratio set
    // on the result makes them count as 16 again.
    const QSize pixels(qRound(size * devicePixelRatio), qRound(size * devicePixelRatio));
    const QString theme = themeName(symbol);
    QImage image;
    if (!theme.isEmpty() && QIcon::hasThemeIcon(theme)) {
        image = tintSymbolic(QIcon::fromTheme(theme).pixmap(pixels).toImage(), color);
    } else if (QFile::exists(bundledPath(symbol))) {
        image = tintBundled(QIcon(bundledPath(symbol)).pixmap(pixels).toImage(), color);
    } else {
        // A symbol found nowhere still gives a picture of the requested size, but a blank one.
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QIcon SymbolIcon::icon(const QString& symbol, const QColor& color)
{
    QIcon result;
    // Five sizes at two ratios make ten pixmaps, from 16 to 96 pixels, so that QIcon can pick a
    // near match instead of scaling far.
    for (const int size : {16, 20, 24, 32, 48}) {
        for (const qreal ratio : {1.0, 2.0}) {
            result.addPixmap(pixmap(symbol, size, color, ratio));
        }
    }
    return result;
}

void SymbolIcon::setOn(QAbstractButton& button, const QString& symbol, const QColor& color)
{
    button.setIcon(icon(symbol, color));
    button.setProperty(symbolProperty, symbol);
}

QLabel* SymbolIcon::label(const QString& symbol, int size, const QColor& color, QWidget* parent)
{
    auto* result = new QLabel(parent);
    setOn(*result, symbol, size, color);
    return result;
}

void SymbolIcon::setOn(QLabel& label, const QString& symbol, int size, const QColor& color)
{
    // Drawn for the label's pixel ratio at the time of the call.
    label.setPixmap(pixmap(symbol, size, color, label.devicePixelRatioF()));
    label.setFixedSize(size, size);
    label.setProperty(symbolProperty, symbol);
}

} // namespace quorvel
