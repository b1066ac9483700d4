#include "VectorClip.h"

#include "LineClip.h"

#include <qcustomplot.h>

#include <QPaintEngine>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {
// Parts of the polyline p[0..n) inside `box`, each with the length drawn before it starts, so that
// a dashed line keeps its pattern across the cuts.
struct Piece {
    QPolygonF points;
    double before = 0;
};

std::vector<Piece> ClipPolyline(const QPointF *p, int n, const QRectF &box) {
    std::vector<Piece> out;
    double travelled = 0;
    bool open = false;
    for (int i = 0; i + 1 < n; ++i) {
        const QPointF a = p[i], b = p[i + 1];
        const double dx = b.x() - a.x(), dy = b.y() - a.y();
        const double length = std::hypot(dx, dy);
        double t0 = 0, t1 = 1;
        const bool inside = std::isfinite(length) &&
                            ClipLine(a.x(), a.y(), dx, dy,
                                     {box.left(), box.right(), box.top(), box.bottom()}, t0, t1);
        if (!inside) {
            open = false;
        } else {
            const QPointF from = a + t0 * QPointF(dx, dy), to = a + t1 * QPointF(dx, dy);
            if (!open || t0 > 0) {
                out.push_back({QPolygonF{from}, travelled + t0 * length});
                open = true;
            }
            out.back().points << to;
            open = t1 >= 1;
        }
        if (std::isfinite(length))
            travelled += length;
    }
    return out;
}

// The polygon cut to `box` (Sutherland–Hodgman), for its fill.
QPolygonF ClipPolygon(const QPolygonF &polygon, const QRectF &box) {
    QPolygonF in = polygon, out;
    const auto cut = [&](auto inside, auto cross) {
        out.clear();
        for (qsizetype i = 0; i < in.size(); ++i) {
            const QPointF a = in[i], b = in[(i + 1) % in.size()];
            if (inside(b)) {
                if (!inside(a))
                    out << cross(a, b);
                out << b;
            } else if (inside(a)) {
                out << cross(a, b);
            }
        }
        std::swap(in, out);
    };
    const auto atX = [](double x) {
        return [x](QPointF a, QPointF b) {
            return QPointF(x, a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x()));
        };
    };
    const auto atY = [](double y) {
        return [y](QPointF a, QPointF b) {
            return QPointF(a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()), y);
        };
    };
    cut([&](QPointF q) { return q.x() >= box.left(); }, atX(box.left()));
    cut([&](QPointF q) { return q.x() <= box.right(); }, atX(box.right()));
    cut([&](QPointF q) { return q.y() >= box.top(); }, atY(box.top()));
    cut([&](QPointF q) { return q.y() <= box.bottom(); }, atY(box.bottom()));
    return in;
}

bool Within(const QRectF &inner, const QRectF &box) {
    return inner.left() >= box.left() && inner.right() <= box.right() && inner.top() >= box.top() &&
           inner.bottom() <= box.bottom();
}

// Hands every drawing on to the target painter, the clip applied to the geometry: the state
// (pen, brush, font, transform…) follows, the clip is kept here, in the device's pixels.
class ClipEngine : public QPaintEngine {
public:
    explicit ClipEngine(QPainter &target)
        : QPaintEngine(AllFeatures), mOut(target), mBase(target.transform()) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }

    void updateState(const QPaintEngineState &s) override {
        const DirtyFlags f = s.state();
        if (f & DirtyTransform) {
            mTransform = s.transform();
            mInverse = mTransform.inverted();
            mOut.setTransform(mTransform * mBase);
        }
        if (f & DirtyPen)
            mOut.setPen(s.pen());
        if (f & DirtyBrush)
            mOut.setBrush(s.brush());
        if (f & DirtyBrushOrigin)
            mOut.setBrushOrigin(s.brushOrigin());
        if (f & DirtyFont)
            mOut.setFont(s.font());
        if (f & DirtyBackground)
            mOut.setBackground(s.backgroundBrush());
        if (f & DirtyBackgroundMode)
            mOut.setBackgroundMode(s.backgroundMode());
        if (f & DirtyHints)
            for (const QPainter::RenderHint hint :
                 {QPainter::Antialiasing, QPainter::TextAntialiasing,
                  QPainter::SmoothPixmapTransform, QPainter::LosslessImageRendering})
                mOut.setRenderHint(hint, s.renderHints().testFlag(hint));
        if (f & DirtyCompositionMode)
            mOut.setCompositionMode(s.compositionMode());
        if (f & DirtyOpacity)
            mOut.setOpacity(s.opacity());
        if (f & DirtyClipEnabled)
            mClipOn = s.isClipEnabled();
        if (f & DirtyClipRegion) {
            QPainterPath path;
            path.addRegion(s.clipRegion());
            setClip(path, s.clipOperation());
        }
        if (f & DirtyClipPath)
            setClip(s.clipPath(), s.clipOperation());
    }

    void drawPolygon(const QPointF *points, int n, PolygonDrawMode mode) override {
        if (n < 1)
            return;
        const std::optional<QRectF> box = clipBox();
        if (!box) {
            passPolygon(points, n, mode);
            return;
        }
        const QPolygonF device = mTransform.map(QPolygonF(QList<QPointF>(points, points + n)));
        if (Within(device.boundingRect(), *box)) {
            passPolygon(points, n, mode);
            return;
        }
        if (mode != PolylineMode) {
            if (mOut.brush().style() != Qt::NoBrush) {
                const QPolygonF fill = ClipPolygon(device, *box);
                if (fill.size() >= 3) {
                    const QPen pen = mOut.pen();
                    mOut.setPen(Qt::NoPen);
                    mOut.drawPolygon(mInverse.map(fill),
                                     mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
                    mOut.setPen(pen);
                }
            }
            QPolygonF outline = device;
            outline << device.front();
            strokeClipped(outline, *box);
            return;
        }
        strokeClipped(device, *box);
    }

    void drawPolygon(const QPoint *points, int n, PolygonDrawMode mode) override {
        QPolygonF p;
        for (int i = 0; i < n; ++i)
            p << QPointF(points[i]);
        drawPolygon(p.constData(), n, mode);
    }

    void drawLines(const QLineF *lines, int n) override {
        for (int i = 0; i < n; ++i) {
            const QPointF ends[] = {lines[i].p1(), lines[i].p2()};
            drawPolygon(ends, 2, PolylineMode);
        }
    }

    void drawLines(const QLine *lines, int n) override {
        for (int i = 0; i < n; ++i) {
            const QPointF ends[] = {QPointF(lines[i].p1()), QPointF(lines[i].p2())};
            drawPolygon(ends, 2, PolylineMode);
        }
    }

    void drawRects(const QRectF *rects, int n) override {
        for (int i = 0; i < n; ++i) {
            const QRectF r = rects[i];
            const std::optional<QRectF> box = clipBox();
            if (!box || Within(mTransform.mapRect(r), *box)) {
                mOut.drawRect(r);
                continue;
            }
            const QPointF corners[] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
            drawPolygon(corners, 4, OddEvenMode);
        }
    }

    void drawRects(const QRect *rects, int n) override {
        for (int i = 0; i < n; ++i) {
            const QRectF r(rects[i]);
            drawRects(&r, 1);
        }
    }

    void drawEllipse(const QRectF &r) override {
        const std::optional<QRectF> box = clipBox();
        if (!box || Within(mTransform.mapRect(r), *box)) {
            mOut.drawEllipse(r);
            return;
        }
        QPainterPath path;
        path.addEllipse(r);
        drawPath(path);
    }

    void drawEllipse(const QRect &r) override { drawEllipse(QRectF(r)); }

    void drawPath(const QPainterPath &path) override {
        const std::optional<QRectF> box = clipBox();
        const QPainterPath device = mTransform.map(path);
        if (!box || Within(device.boundingRect(), *box)) {
            mOut.drawPath(path);
            return;
        }
        if (mOut.brush().style() != Qt::NoBrush) {
            QPainterPath area;
            area.addRect(*box);
            const QPainterPath fill = device.intersected(area);
            if (!fill.isEmpty()) {
                const QPen pen = mOut.pen();
                mOut.setPen(Qt::NoPen);
                mOut.drawPath(mInverse.map(fill));
                mOut.setPen(pen);
            }
        }
        for (const QPolygonF &part : device.toSubpathPolygons())
            strokeClipped(part, *box);
    }

    void drawPoints(const QPointF *points, int n) override {
        const std::optional<QRectF> box = clipBox();
        for (int i = 0; i < n; ++i)
            if (!box || box->contains(mTransform.map(points[i])))
                mOut.drawPoint(points[i]);
    }

    void drawPoints(const QPoint *points, int n) override {
        for (int i = 0; i < n; ++i) {
            const QPointF p(points[i]);
            drawPoints(&p, 1);
        }
    }

    void drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &sr) override {
        QRectF to = r, from = sr;
        if (cutPicture(to, from))
            mOut.drawPixmap(to, pm, from);
    }

    void drawImage(const QRectF &r, const QImage &image, const QRectF &sr,
                   Qt::ImageConversionFlags flags) override {
        QRectF to = r, from = sr;
        if (cutPicture(to, from))
            mOut.drawImage(to, image, from, flags);
    }

    void drawTiledPixmap(const QRectF &r, const QPixmap &pm, const QPointF &s) override {
        const std::optional<QRectF> box = clipBox();
        if (!box || mTransform.mapRect(r).intersects(*box))
            mOut.drawTiledPixmap(r, pm, s);
    }

    void drawTextItem(const QPointF &p, const QTextItem &item) override {
        const std::optional<QRectF> box = clipBox();
        const QRectF extent(p.x(), p.y() - item.ascent(), item.width(),
                            item.ascent() + item.descent());
        if (!box || mTransform.mapRect(extent).intersects(*box))
            mOut.drawTextItem(p, item);
    }

private:
    // The clip as a rectangle of the device, when one is in force; a clip of another shape goes
    // to the target as it is.
    std::optional<QRectF> clipBox() const {
        if (!mClipOn || !mClip || mClipPath)
            return std::nullopt;
        return mClip;
    }

    void setClip(const QPainterPath &logical, Qt::ClipOperation op) {
        if (op == Qt::NoClip) {
            mClip.reset();
            mClipPath.reset();
            forwardClip();
            return;
        }
        const QPainterPath device = mTransform.map(logical);
        QPainterPath shape = device;
        if (op == Qt::IntersectClip && (mClip || mClipPath)) {
            QPainterPath current;
            if (mClipPath)
                current = *mClipPath;
            else
                current.addRect(*mClip);
            shape = current.intersected(device);
        }
        const QRectF bounds = shape.boundingRect();
        QPainterPath asRect;
        asRect.addRect(bounds);
        const bool rectangular =
            mTransform.type() <= QTransform::TxScale &&
            (shape.elementCount() <= 5 || shape.subtracted(asRect).isEmpty()) &&
            asRect.subtracted(shape).isEmpty();
        mClip = bounds;
        mClipPath.reset();
        if (!rectangular)
            mClipPath = shape;
        forwardClip();
    }

    // Only a clip that is not a rectangle is left to the target, which may or may not keep it.
    void forwardClip() {
        const QTransform kept = mOut.transform();
        mOut.setTransform(mBase);
        if (mClipPath)
            mOut.setClipPath(*mClipPath);
        else
            mOut.setClipping(false);
        mOut.setTransform(kept);
    }

    void passPolygon(const QPointF *points, int n, PolygonDrawMode mode) {
        if (mode == PolylineMode)
            mOut.drawPolyline(points, n);
        else
            mOut.drawPolygon(points, n, mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    }

    // The pieces of a polyline (device pixels) inside the box, back in logical coordinates, each
    // dashed from where the whole line's pattern has got to.
    void strokeClipped(const QPolygonF &device, const QRectF &box) {
        const QPen pen = mOut.pen();
        if (pen.style() == Qt::NoPen)
            return;
        const bool dashed = pen.style() != Qt::SolidLine;
        const double unit =
            std::max(1.0, pen.widthF()) *
            (pen.isCosmetic() ? 1.0 : std::sqrt(std::abs(mTransform.determinant())));
        for (const Piece &piece : ClipPolyline(device.constData(), int(device.size()), box)) {
            if (piece.points.size() < 2)
                continue;
            if (dashed) {
                QPen shifted = pen;
                shifted.setDashOffset(pen.dashOffset() + piece.before / unit);
                mOut.setPen(shifted);
            }
            mOut.drawPolyline(mInverse.map(piece.points));
        }
        if (dashed)
            mOut.setPen(pen);
    }

    // A picture cut to the clip, its source rectangle with it; false when nothing shows.
    bool cutPicture(QRectF &to, QRectF &from) const {
        const std::optional<QRectF> box = clipBox();
        if (!box || mTransform.type() > QTransform::TxScale)
            return true;
        const QRectF device = mTransform.mapRect(to);
        const QRectF shown = device.intersected(*box);
        if (shown.isEmpty())
            return false;
        if (shown == device)
            return true;
        const double sx = from.width() / device.width(), sy = from.height() / device.height();
        from = QRectF(from.left() + (shown.left() - device.left()) * sx,
                      from.top() + (shown.top() - device.top()) * sy, shown.width() * sx,
                      shown.height() * sy);
        to = mInverse.mapRect(shown);
        return true;
    }

    QPainter &mOut;
    QTransform mBase, mTransform, mInverse;
    bool mClipOn = false;
    std::optional<QRectF> mClip;
    std::optional<QPainterPath> mClipPath;
};

// A device of the target's size and resolution, so that texts are laid out as on the target.
class ClipDevice : public QPaintDevice {
public:
    explicit ClipDevice(QPainter &target) : mTarget(*target.device()), mEngine(target) {}
    QPaintEngine *paintEngine() const override { return &mEngine; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return mTarget.width();
        case PdmHeight:
            return mTarget.height();
        case PdmWidthMM:
            return mTarget.widthMM();
        case PdmHeightMM:
            return mTarget.heightMM();
        case PdmNumColors:
            return mTarget.colorCount();
        case PdmDepth:
            return mTarget.depth();
        case PdmDpiX:
            return mTarget.logicalDpiX();
        case PdmDpiY:
            return mTarget.logicalDpiY();
        case PdmPhysicalDpiX:
            return mTarget.physicalDpiX();
        case PdmPhysicalDpiY:
            return mTarget.physicalDpiY();
        case PdmDevicePixelRatio:
            return int(mTarget.devicePixelRatio());
        case PdmDevicePixelRatioScaled:
            return int(mTarget.devicePixelRatioF() * devicePixelRatioFScale());
        }
        return 0;
    }

private:
    const QPaintDevice &mTarget;
    mutable ClipEngine mEngine;
};
} // namespace

void PaintClipped(QPainter &target, const std::function<void(QCPPainter &)> &draw) {
    target.save(); // the drawing leaves the target's state as it found it
    {
        ClipDevice device(target);
        QCPPainter painter;
        if (painter.begin(&device)) {
            painter.setMode(QCPPainter::pmVectorized);
            painter.setMode(QCPPainter::pmNoCaching);
            draw(painter);
            painter.end();
        }
    }
    target.restore();
}
