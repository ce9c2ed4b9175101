#pragma once

#include "gcode/GcodeUnits.h"
#include "gcode/ToolpathDrawing.h"
#include "gcode/ToolpathSketch.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QWidget>

namespace quorvel {

// A job file's toolpath as the person about to send it checks it: the top view, and the side view
// beside it (or below it) where the widget has room for both. The drawings are laid out and
// stroked once per size, sketch and look, so that a repaint only copies the picture.
class ToolpathPicture final : public QWidget {
    Q_OBJECT

public:
    // The smallest pane the side view takes a share of the room for.
    static constexpr int sideViewLeast = 140;

    explicit ToolpathPicture(QWidget* parent = nullptr);

    void setSketch(const ToolpathSketch& sketch, GcodeUnits units);
    // A thumbnail shows the top view only, with neither scale bar text nor captions.
    void setThumbnail(bool thumbnail);

    // The views shown at the widget's present size, in the order they are drawn.
    [[nodiscard]] QList<ToolpathView> views() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Pane {
        ToolpathView view = ToolpathView::top;
        QRectF rect;
        ToolpathDrawing drawing;
    };

    // The views and their places at the present size, not yet laid out.
    [[nodiscard]] QList<Pane> arrange() const;
    void paintPicture(QPainter& painter) const;
    void paintPane(QPainter& painter, const Pane& pane, bool captioned) const;
    void describe();

    ToolpathSketch sketch_;
    GcodeUnits units_ = GcodeUnits::millimetres;
    bool thumbnail_ = false;
    // Laid out for the size of the last paint; empty until then or after a change.
    QList<Pane> panes_;
    bool laidOut_ = false;
    // The picture as last painted, at the widget's size in device pixels: a repaint only copies it.
    QImage painted_;
};

} // namespace quorvel
