#include "NicholsGridLayer.h"

#include "AidNumbers.h"
#include "AidTextBlock.h"
#include "ChartColours.h"
#include "ChartLayers.h"
#include "ChartLayout.h"
#include "LabelPlacer.h"
#include "NumberText.h"

#include <QLocale>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {
bool sameView(const NicholsView &a, const NicholsView &b) {
    return a.phaseMin == b.phaseMin && a.phaseMax == b.phaseMax && a.gainMin == b.gainMin &&
           a.gainMax == b.gainMax;
}

} // namespace

LabelRow LayOutLabelRow(const QString &text, const QFont &font, const QPaintDevice *device,
                        Qt::LayoutDirection direction) {
    auto layout = std::make_shared<QTextLayout>(text, font, const_cast<QPaintDevice *>(device));
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    layout->endLayout();
    return {layout, QSizeF(line.naturalTextWidth(), line.ascent() + line.descent())};
}

void DrawLabelRow(QPainter *painter, const QRectF &box, const LabelRow &row) {
    const QTextLine line = row.layout->lineAt(0);
    const double yoff = (box.height() - row.size.height()) / 2;
    const QRectF bounds(box.x() + (box.width() - row.size.width()) / 2, box.y() + yoff,
                        row.size.width(), row.size.height());
    const bool clip = !box.contains(bounds);
    if (clip) {
        painter->save();
        painter->setClipRect(box, Qt::IntersectClip);
    }
    line.draw(painter,
              QPointF(box.x() + (box.width() - line.horizontalAdvance()) / 2, box.y() + yoff));
    if (clip)
        painter->restore();
}

NicholsGridLayer::NicholsGridLayer(QCustomPlot *chart) : QCPLayerable(chart, gridLayerName) {
    const auto stale = [this] { mStale = true; };
    connect(chart->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, stale);
    connect(chart->yAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, stale);
}

void NicholsGridLayer::setHighlight(std::optional<double> closedLoopDb) {
    if (closedLoopDb && !std::isfinite(*closedLoopDb))
        closedLoopDb.reset();
    if (closedLoopDb != mHighlightDb)
        mHighlightDb = closedLoopDb, mHighlightStale = true;
}

void NicholsGridLayer::setLocus(FrequencySeries locus) {
    mLocus = std::move(locus);
    mMarks = DecadeMarks(mLocus);
}

NicholsView NicholsGridLayer::visibleView() const {
    const QCPRange x = parentPlot()->xAxis->range(), y = parentPlot()->yAxis->range();
    return {x.lower, x.upper, y.lower, y.upper};
}

GridLevels NicholsGridLayer::visibleLevels() const {
    const QRect area = clipRect();
    const NicholsView v = visibleView();
    GridLevels levels = ReadableGridLevels(area.height() / (v.gainMax - v.gainMin),
                                           area.width() / (v.phaseMax - v.phaseMin));
    if (mFixedGains)
        levels.gainsDb = *mFixedGains;
    return levels;
}

void NicholsGridLayer::setFixedGains(std::optional<std::vector<double>> gainsDb) {
    mFixedGains = std::move(gainsDb);
}

void NicholsGridLayer::fitToView() {
    const GridLevels levels = visibleLevels();
    if (mStale || mBuilds == 0 || levels != mLevels) {
        mStale = false;
        const NicholsView v = visibleView();
        if (mBuilds == 0 || !sameView(v, mView) || levels != mLevels) {
            mView = v;
            mLevels = levels;
            mGrid = BuildNicholsGrid(v, levels);
            mHighlightStale = true;
            ++mBuilds;
        }
    }
    if (mHighlightStale) {
        mHighlightStale = false;
        mHighlightLabels.clear();
        mHighlight = mHighlightDb ? IsoGainContour(*mHighlightDb, mView, &mHighlightLabels)
                                  : NicholsContour{ContourKind::IsoGain, 0.0, {}};
    }
}

QRect NicholsGridLayer::clipRect() const {
    return parentPlot()->axisRect()->rect();
}

void NicholsGridLayer::applyDefaultAntialiasingHint(QCPPainter *painter) const {
    applyAntialiasingHint(painter, mAntialiased, QCP::aeOther);
}

void NicholsGridLayer::draw(QCPPainter *painter) {
    fitToView();
    const QCPAxis *x = parentPlot()->xAxis, *y = parentPlot()->yAxis;
    const std::optional<LinearPixels> linearX = LinearPixels::of(x), linearY = LinearPixels::of(y);
    const auto pixel = [&](double phase, double gain) {
        return linearX && linearY ? QPointF((*linearX)(phase), (*linearY)(gain))
                                  : QPointF(x->coordToPixel(phase), y->coordToPixel(gain));
    };
    QPolygonF points;
    const auto stroke = [&](const NicholsContour &c, const QPen &pen) {
        painter->setPen(pen);
        for (const GridPolyline &piece : c.pieces) {
            points.resize(qsizetype(piece.phase.size()));
            for (std::size_t i = 0; i < piece.phase.size(); ++i)
                points[qsizetype(i)] = pixel(piece.phase[i], piece.gain[i]);
            painter->drawPolyline(points);
        }
    };
    painter->setBrush(Qt::NoBrush);
    for (const NicholsContour &c : mGrid.contours)
        stroke(c,
               QPen(c.kind == ContourKind::IsoGain ? ChartColours::isoGain : ChartColours::isoPhase,
                    1));
    stroke(mHighlight, QPen(ChartColours::resonance, 2));

    // The line through the dots, broken at gaps; far outside the plot area a pixel would not be
    // a number QPainter can draw, and the clip hides it anyway.
    LabelPlacer placer(clipRect());
    {
        LinePieces pieces(QRectF(clipRect()).adjusted(-1e4, -1e4, 1e4, 1e4));
        for (std::size_t i = 0; i < mLocus.size(); ++i)
            pieces.add(pixel(mLocus.phase[i], mLocus.gain[i]));
        placer.avoidLine(pieces.take());
        painter->setPen(QPen(ChartColours::locusLine, 1));
        for (const QPolygonF &p : placer.linePieces())
            painter->drawPolyline(p);
    }

    for (AidTextBlock *block : mKeptOff)
        if (block && block->realVisibility())
            placer.keepOff(block->place(painter));
    QFont font = parentPlot()->font();
    font.setPixelSize(std::max(1, font.pixelSize() - 1));
    painter->setFont(font);
    const QPaintDevice *device = painter->device();
    const LabelsMeasured measured{font,
                                  device ? device->devType() : 0,
                                  device ? device->logicalDpiX() : 0,
                                  device ? device->logicalDpiY() : 0,
                                  ShownLocale(),
                                  painter->layoutDirection()};
    // The resonance's value changes with the loop: old ones are dropped now and then.
    if (!(measured == mLabelsMeasured) || mLabels.size() > 256) {
        mLabels.clear();
        mLabelsMeasured = measured;
    }
    const auto labelOf = [&](LabelKind kind, double value) -> const LabelText & {
        const auto [it, fresh] = mLabels.try_emplace({kind, value});
        if (fresh) {
            QString &text = it->second.text;
            if (kind == LabelKind::Pulsation)
                text = AidNumber(value) + QStringLiteral(" rad/s");
            else
                text = QString::fromStdString(NicholsLabelText(
                    {kind == LabelKind::IsoGain ? ContourKind::IsoGain : ContourKind::IsoPhase,
                     value, 0, 0, 0},
                    LocaleNumberFormat()));
            it->second.row = LayOutLabelRow(text, painter->font(), device, measured.direction);
            it->second.size = it->second.row.size + QSizeF(4, 0);
        }
        return it->second;
    };
    const QRectF area = clipRect();
    mDrawn.clear();
    for (const QCPGraph *g : mAvoided) {
        if (!g || !g->realVisibility())
            continue;
        const QSharedPointer<QCPGraphDataContainer> data = g->data();
        std::vector<QPointF> dots;
        dots.reserve(std::size_t(data->size()));
        for (auto it = data->constBegin(); it != data->constEnd(); ++it)
            dots.push_back(pixel(it->key, it->value));
        placer.avoidDots(g->scatterStyle().size() / 2 + 1, std::move(dots));
    }
    const auto write = [&](const QRectF &box, const LabelText &label, const QColor &colour,
                           bool pulsation) {
        mDrawn.push_back({label.text, box, pulsation});
        painter->fillRect(box, ChartColours::labelGround);
        painter->setPen(colour);
        DrawLabelRow(painter, box, label.row);
    };

    // The pulsations first: beside their point of the locus, on whichever side is free; not
    // where the locus lingers, several decades on one spot.
    std::vector<QPointF> marked;
    for (const LocusMark &m : mMarks) {
        const QPointF at = pixel(m.phase, m.gain);
        constexpr double apart = 12;
        if (!area.contains(at) || std::any_of(marked.begin(), marked.end(), [&](QPointF p) {
                return std::hypot(p.x() - at.x(), p.y() - at.y()) < apart;
            }))
            continue;
        const LabelText &label = labelOf(LabelKind::Pulsation, m.w);
        using enum LabelPlacer::Corner;
        static constexpr LabelPlacer::Corner corners[] = {BelowRight, AboveLeft, AboveRight,
                                                          BelowLeft};
        constexpr double off = 5;
        if (const auto box = placer.takeBeside(at, label.size, off, corners)) {
            painter->setPen(QPen(ChartColours::pulsation, 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawEllipse(at, 3.0, 3.0);
            write(*box, label, ChartColours::pulsation, true);
            marked.push_back(at);
        }
    }

    // Then the resonance's labels, then the grid's by priority, centred on their anchors.
    std::vector<std::pair<const NicholsLabel *, bool>> order;
    for (const NicholsLabel &l : mHighlightLabels)
        order.push_back({&l, true});
    std::vector<const NicholsLabel *> gridLabels;
    for (const NicholsLabel &l : mGrid.labels)
        gridLabels.push_back(&l);
    std::stable_sort(
        gridLabels.begin(), gridLabels.end(),
        [](const NicholsLabel *a, const NicholsLabel *b) { return a->priority < b->priority; });
    for (const NicholsLabel *l : gridLabels)
        order.push_back({l, false});
    for (const auto &[label, highlighted] : order) {
        const LabelText &text =
            labelOf(label->kind == ContourKind::IsoGain ? LabelKind::IsoGain : LabelKind::IsoPhase,
                    label->value);
        const QPointF at = pixel(label->phase, label->gain);
        if (const auto box = placer.takeCentred(text.size, {&at, 1})) {
            write(*box, text, highlighted ? ChartColours::resonance : ChartColours::gridLabel,
                  false);
            continue;
        }
        // Contours that must all be read are labelled further along their copy when their
        // place is taken, at the free vertex nearest to it; not a copy whose label was put on
        // the border only because the copy lies beyond it.
        if (highlighted || !mFixedGains || label->kind != ContourKind::IsoGain ||
            !area.adjusted(1, 1, -1, -1).contains(at))
            continue;
        std::vector<std::pair<double, QPointF>> along;
        for (const NicholsContour &c : mGrid.contours)
            if (c.kind == ContourKind::IsoGain && c.value == label->value)
                for (const GridPolyline &piece : c.pieces)
                    for (std::size_t i = 0; i < piece.phase.size(); ++i)
                        if (std::fabs(piece.phase[i] - label->phase) <= 180.0) {
                            const QPointF p = pixel(piece.phase[i], piece.gain[i]);
                            along.push_back({std::hypot(p.x() - at.x(), p.y() - at.y()), p});
                        }
        std::sort(along.begin(), along.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        std::vector<QPointF> anchors;
        anchors.reserve(along.size());
        for (const auto &[distance, p] : along)
            anchors.push_back(p);
        if (const auto box = placer.takeCentred(text.size, anchors))
            write(*box, text, ChartColours::gridLabel, false);
    }
}
