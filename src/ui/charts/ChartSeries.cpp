#include "ChartSeries.h"

#include "ChartLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
bool isFinite(double v) {
    return std::isfinite(v);
}

constexpr double gap = std::numeric_limits<double>::quiet_NaN();
} // namespace

QCPGraph *AddLineSeries(QCustomPlot *chart, const QString &name, const QColor &colour) {
    QCPGraph *g = chart->addGraph();
    g->setName(name);
    g->setPen(QPen(colour, 1));
    g->setLineStyle(QCPGraph::lsLine);
    g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    g->setAdaptiveSampling(true);
    // Antialiased, adaptive sampling draws steep stretches bold and flat ones faint.
    g->setAntialiased(false);
    g->removeFromLegend();
    return g;
}

PointSeries::PointSeries(QCPAxis *keyAxis, QCPAxis *valueAxis, const QColor &colour, int halfSize)
    : QCPGraph(keyAxis, valueAxis) {
    setPen(QPen(colour, 1));
    setLineStyle(lsNone);
    setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 2.0 * halfSize));
    setAdaptiveSampling(false);
}

PointSeries *AddPointSeries(QCustomPlot *chart, const QString &name, const QColor &colour,
                            int halfSize) {
    auto *g = new PointSeries(chart->xAxis, chart->yAxis, colour, halfSize);
    g->setName(name);
    g->removeFromLegend();
    return g;
}

void PointSeries::clearPoints() {
    mDataContainer->clear();
    mColours.clear();
}

void PointSeries::setPoints(const double *x, const double *y, std::size_t n, const QColor &colour) {
    std::vector<std::size_t> order;
    order.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (isFinite(x[i]) && isFinite(y[i]))
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [x](std::size_t a, std::size_t b) { return x[a] < x[b]; });
    QVector<QCPGraphData> data(static_cast<qsizetype>(order.size()));
    for (std::size_t k = 0; k < order.size(); ++k)
        data[qsizetype(k)] = QCPGraphData(x[order[k]], y[order[k]]);
    mDataContainer->set(data, true);
    mColours.assign(order.size(), colour.rgb());
}

void PointSeries::appendPoint(double x, double y, const QColor &colour) {
    if (!isFinite(x) || !isFinite(y))
        return;
    const int n = mDataContainer->size();
    if (n == 0 || x >= (mDataContainer->constEnd() - 1)->key) {
        mDataContainer->add(QCPGraphData(x, y));
        mColours.push_back(colour.rgb());
        return;
    }
    // Inserted after the points of equal x, with its colour at the same index.
    QVector<QCPGraphData> data(mDataContainer->constBegin(), mDataContainer->constEnd());
    const auto at = std::upper_bound(data.begin(), data.end(), x,
                                     [](double k, const QCPGraphData &d) { return k < d.key; });
    const auto index = at - data.begin();
    data.insert(at, QCPGraphData(x, y));
    mDataContainer->set(data, true);
    mColours.insert(mColours.begin() + index, colour.rgb());
}

QColor PointSeries::pointColour(int i) const {
    return i >= 0 && std::size_t(i) < mColours.size() ? QColor(mColours[std::size_t(i)])
                                                      : pen().color();
}

void PointSeries::draw(QCPPainter *painter) {
    QCPAxis *kx = keyAxis();
    QCPAxis *vy = valueAxis();
    if (!kx || !vy || mDataContainer->isEmpty())
        return;
    applyScattersAntialiasingHint(painter);
    QCPScatterStyle style = scatterStyle();
    const QRectF visible =
        clipRect().adjusted(-style.size(), -style.size(), style.size(), style.size());
    // On screen each dot is a copy of one cached rendering: drawing hundreds of ellipses
    // (curves flattened point by point) led the cost of a repaint. Printed and copied pictures
    // keep vector dots.
    const bool vector = painter->modes().testFlag(QCPPainter::pmVectorized) ||
                        painter->transform().type() > QTransform::TxTranslate;
    const QPointF shift(painter->transform().dx(), painter->transform().dy());
    QRgb current = 0;
    bool haveStyle = false;
    const QPixmap *dot = nullptr;
    int i = 0;
    for (auto it = mDataContainer->constBegin(); it != mDataContainer->constEnd(); ++it, ++i) {
        const QPointF p = coordsToPixels(it->key, it->value);
        if (!visible.contains(p))
            continue;
        const QRgb c = pointColour(i).rgb();
        if (!haveStyle || c != current) {
            style.setPen(QPen(QColor(c), 1));
            style.setBrush(QColor(c));
            current = c;
            haveStyle = true;
            if (vector)
                style.applyTo(painter, pen());
            else
                dot = &cachedDot(style, painter);
        }
        if (vector) {
            style.drawShape(painter, p);
        } else {
            // Whole pixels of the device, whatever translation the painter carries.
            const QSizeF half = dot->deviceIndependentSize() / 2;
            const QPointF corner = p + shift - QPointF(half.width(), half.height());
            painter->drawPixmap(QPointF(std::round(corner.x()), std::round(corner.y())) - shift,
                                *dot);
        }
    }
}

const QPixmap &PointSeries::cachedDot(const QCPScatterStyle &style, QPainter *painter) {
    const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const bool smooth = painter->testRenderHint(QPainter::Antialiasing);
    if (ratio != mDotRatio || style.size() != mDotSize || smooth != mDotSmooth) {
        mDots.clear();
        mDotRatio = ratio, mDotSize = style.size(), mDotSmooth = smooth;
    }
    const QRgb colour = style.brush().color().rgb();
    for (const auto &[rgb, pixmap] : mDots)
        if (rgb == colour)
            return pixmap;
    // The dot centred on a pixel corner of an even-sized picture, as the shape would be drawn
    // at a whole-pixel position.
    const int side = 2 * int(std::ceil(style.size() / 2 + 1));
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QCPPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing, smooth);
        style.applyTo(&p, pen());
        style.drawShape(&p, QPointF(side / 2.0, side / 2.0));
    }
    mDots.emplace_back(colour, std::move(pixmap));
    return mDots.back().second;
}

// ---- Long series ------------------------------------------------------------------------------

QVector<QCPGraphData> ColumnEnvelope(const double *x, const double *y, std::size_t begin,
                                     std::size_t end, double origin, double pixelsPerKey) {
    if (begin >= end)
        return {};
    // At most four points a column (more around gaps) and never more than the samples. The
    // points are written in place: one allocation, and no call for each point into the library
    // that builds them.
    const double columns = (x[end - 1] - x[begin]) * pixelsPerKey + 2;
    const double samples = double(end - begin);
    QVector<QCPGraphData> out(
        qsizetype(std::min(samples, columns >= 0 ? 4 * columns + 16 : samples)),
        QCPGraphData(0.0, 0.0));
    QCPGraphData *points = out.data();
    qsizetype count = 0;
    const auto put = [&](double key, double value) {
        if (count == out.size()) {
            out.resize(2 * count + 16);
            points = out.data();
        }
        points[count].key = key;
        points[count].value = value;
        ++count;
    };
    std::size_t i = begin;
    while (i < end) {
        if (!isFinite(y[i])) {
            put(x[i], gap);
            ++i;
            continue;
        }
        // The column of x[i] ends at the first key on the next column's left edge. A column holds
        // a few samples of a run on screen: they are read once, keys and values together.
        const double edge =
            origin + (std::floor((x[i] - origin) * pixelsPerKey) + 1) / pixelsPerKey;
        std::size_t low = i, high = i, j = i + 1;
        double lowest = y[i], highest = y[i];
        for (; j < end && x[j] < edge; ++j) {
            const double v = y[j];
            if (!isFinite(v)) // a gap ends the run of values
                break;
            if (v < lowest)
                lowest = v, low = j;
            if (v > highest)
                highest = v, high = j;
        }
        const std::size_t last = j - 1;
        if (low > high)
            std::swap(low, high);
        put(x[i], y[i]);
        std::size_t previous = i;
        for (std::size_t k : {low, high, last})
            if (k != previous)
                put(x[k], y[k]), previous = k;
        i = j;
    }
    out.resize(count);
    return out;
}

EnvelopeSeries::EnvelopeSeries(QCPAxis *keyAxis, QCPAxis *valueAxis)
    : QCPGraph(keyAxis, valueAxis) {
    // The envelope is already one column per pixel; QCustomPlot's own sampling would thin it.
    setAdaptiveSampling(false);
}

EnvelopeSeries *AddEnvelopeSeries(QCustomPlot *chart, const QString &name, const QColor &colour) {
    auto *g = new EnvelopeSeries(chart->xAxis, chart->yAxis);
    g->setName(name);
    g->setPen(QPen(colour, 1));
    g->setLineStyle(QCPGraph::lsLine);
    g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    g->setAntialiased(false);
    g->removeFromLegend();
    return g;
}

void EnvelopeSeries::showSamples(const double *x, const double *y, std::size_t n) {
    mOwnX.clear(), mOwnY.clear();
    mOwnX.shrink_to_fit(), mOwnY.shrink_to_fit();
    mX = x, mY = y, mCount = n;
    samplesChanged();
}

void EnvelopeSeries::setSamples(const double *x, const double *y, std::size_t n) {
    std::vector<std::size_t> order;
    order.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (isFinite(x[i]))
            order.push_back(i);
    if (!std::is_sorted(order.begin(), order.end(),
                        [x](std::size_t a, std::size_t b) { return x[a] < x[b]; }))
        std::stable_sort(order.begin(), order.end(),
                         [x](std::size_t a, std::size_t b) { return x[a] < x[b]; });
    std::vector<double> ownX(order.size()), ownY(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        ownX[k] = x[order[k]];
        ownY[k] = isFinite(y[order[k]]) ? y[order[k]] : gap;
    }
    mOwnX = std::move(ownX), mOwnY = std::move(ownY);
    mX = mOwnX.data(), mY = mOwnY.data(), mCount = mOwnX.size();
    samplesChanged();
}

void EnvelopeSeries::clearSamples() {
    mOwnX.clear(), mOwnY.clear();
    mX = mY = nullptr, mCount = 0;
    samplesChanged();
}

void EnvelopeSeries::samplesChanged() {
    ++mRevision;
    mDataContainer->clear(); // until the next draw makes the envelope
}

void EnvelopeSeries::updateEnvelope() {
    QCPAxis *key = keyAxis();
    if (!key)
        return;
    const bool horizontal = key->orientation() == Qt::Horizontal;
    const QRect rect = key->axisRect()->rect();
    const View view{key->range().lower, key->range().upper, horizontal ? rect.left() : rect.top(),
                    horizontal ? rect.width() : rect.height(), mRevision};
    if (view == mView)
        return;
    mView = view;
    if (mCount == 0 || view.length <= 0 || !(view.upper > view.lower)) {
        mDataContainer->clear();
        return;
    }
    // The samples in view and one beyond each end, so that the line leaves the plot area.
    const double *end = mX + mCount;
    std::size_t from = std::size_t(std::lower_bound(mX, end, view.lower) - mX);
    std::size_t to = std::size_t(std::upper_bound(mX, end, view.upper) - mX);
    from = from > 0 ? from - 1 : 0;
    to = std::min(mCount, to + 1);
    // Columns of equal key width are pixel columns on a linear axis; on another, every sample.
    if (key->scaleType() == QCPAxis::stLinear) {
        const double pixelsPerKey = double(view.length) / (view.upper - view.lower);
        mDataContainer->set(ColumnEnvelope(mX, mY, from, to, view.lower, pixelsPerKey), true);
        return;
    }
    QVector<QCPGraphData> all(static_cast<qsizetype>(to - from));
    for (std::size_t i = from; i < to; ++i)
        all[qsizetype(i - from)] = QCPGraphData(mX[i], mY[i]);
    mDataContainer->set(all, true);
}

// The envelope's line as QCPGraph::draw() draws it, the same points to the same painter calls,
// without its two copies of the data and its calls for each point: a drag draws three envelopes
// a move. False where the style or the axes ask for the library's own drawing.
bool EnvelopeSeries::drawLine(QCPPainter *painter) {
    const QCPAxis *key = keyAxis(), *value = valueAxis();
    if (!key || !value || mLineStyle != lsLine || !mScatterStyle.isNone() ||
        mBrush.style() != Qt::NoBrush || !selection().isEmpty() ||
        key->orientation() != Qt::Horizontal || key->rangeReversed() ||
        parentPlot()->plottingHints().testFlag(QCP::phFastPolylines))
        return false;
    const auto keyPixels = LinearPixels::of(key), valuePixels = LinearPixels::of(value);
    if (!keyPixels || !valuePixels)
        return false;
    if (key->range().size() <= 0 || mDataContainer->isEmpty())
        return true;
    const auto begin = mDataContainer->findBegin(key->range().lower);
    const auto end = mDataContainer->findEnd(key->range().upper);
    mLine.resize(end - begin);
    QPointF *at = mLine.data();
    for (auto it = begin; it != end; ++it)
        *at++ = QPointF((*keyPixels)(it->key), (*valuePixels)(it->value));
    painter->setPen(mPen);
    painter->setBrush(Qt::NoBrush);
    if (mPen.style() == Qt::NoPen || mPen.color().alpha() == 0 || mLine.isEmpty())
        return true;
    applyDefaultAntialiasingHint(painter);
    if (qFuzzyCompare(mPen.widthF(), 1.0)) {
        QPen cosmetic = mPen; // a one-pixel line drawn faster, as the library does on screen
        cosmetic.setWidth(0);
        painter->setPen(cosmetic);
    }
    // Broken where a point is not a number or the value's pixel is infinite.
    const QPointF *points = mLine.constData();
    const qsizetype n = mLine.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i)
        if (std::isnan(points[i].y()) || std::isnan(points[i].x()) || std::isinf(points[i].y())) {
            painter->drawPolyline(points + start, int(i - start));
            start = i + 1;
        }
    painter->drawPolyline(points + start, int(n - start));
    return true;
}

void EnvelopeSeries::draw(QCPPainter *painter) {
    if (!painter->modes().testFlag(QCPPainter::pmVectorized)) {
        updateEnvelope();
        if (!drawLine(painter))
            QCPGraph::draw(painter);
        return;
    }
    // Printed and exported: the envelope of columns far finer than a pixel, whose points are
    // samples in their order, so that a steep stretch stays a straight line when looked at
    // closely. QCustomPlot's own sampling would put each column's lowest value before its highest
    // and draw it as saw teeth.
    constexpr double columnsPerPixel = 16;
    const QCPAxis *key = keyAxis();
    QVector<QCPGraphData> points;
    if (key && key->scaleType() == QCPAxis::stLinear && key->range().size() > 0) {
        const double pixelsPerKey = columnsPerPixel *
                                    std::abs(key->coordToPixel(key->range().upper) -
                                             key->coordToPixel(key->range().lower)) /
                                    key->range().size();
        // The samples in view and one beyond each end, as on the screen.
        const double *end = mX + mCount;
        const std::size_t from = std::size_t(
            std::max<std::ptrdiff_t>(0, std::lower_bound(mX, end, key->range().lower) - mX - 1));
        const std::size_t to =
            std::min(mCount, std::size_t(std::upper_bound(mX, end, key->range().upper) - mX) + 1);
        points = ColumnEnvelope(mX, mY, from, to, key->range().lower, pixelsPerKey);
    } else {
        points.resize(static_cast<qsizetype>(mCount));
        for (std::size_t i = 0; i < mCount; ++i)
            points[qsizetype(i)] = QCPGraphData(mX[i], mY[i]);
    }
    // Drawn from a container of its own, so that the screen's envelope stays for the next paint.
    const QSharedPointer<QCPGraphDataContainer> envelope = data();
    const auto fine = QSharedPointer<QCPGraphDataContainer>::create();
    fine->set(points, true);
    setData(fine);
    QCPGraph::draw(painter);
    setData(envelope);
}

QCPRange EnvelopeSeries::getKeyRange(bool &foundRange, QCP::SignDomain inSignDomain) const {
    QCPRange range;
    foundRange = false;
    for (std::size_t i = 0; i < mCount; ++i) {
        const double k = mX[i];
        if ((inSignDomain == QCP::sdPositive && !(k > 0)) ||
            (inSignDomain == QCP::sdNegative && !(k < 0)))
            continue;
        if (!foundRange)
            range = QCPRange(k, k), foundRange = true;
        range.lower = std::min(range.lower, k);
        range.upper = std::max(range.upper, k);
        if (inSignDomain == QCP::sdBoth) { // keys ascending: the last one ends it
            range.upper = mX[mCount - 1];
            break;
        }
    }
    return range;
}

QCPRange EnvelopeSeries::getValueRange(bool &foundRange, QCP::SignDomain inSignDomain,
                                       const QCPRange &inKeyRange) const {
    const bool restricted = inKeyRange != QCPRange();
    std::size_t from = 0, to = mCount;
    if (restricted) {
        from = std::size_t(std::lower_bound(mX, mX + mCount, inKeyRange.lower) - mX);
        to = std::size_t(std::upper_bound(mX, mX + mCount, inKeyRange.upper) - mX);
    }
    // Values are finite or gaps (NaN), which fail every comparison.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (std::size_t i = from; i < to; ++i) {
        const double v = mY[i];
        if ((inSignDomain == QCP::sdPositive && !(v > 0)) ||
            (inSignDomain == QCP::sdNegative && !(v < 0)))
            continue;
        if (v < lo)
            lo = v;
        if (v > hi)
            hi = v;
    }
    foundRange = lo <= hi;
    return foundRange ? QCPRange(lo, hi) : QCPRange();
}

SeriesSamples::SeriesSamples(const QCPGraph *g)
    : mGraph(g), mEnvelope(qobject_cast<const EnvelopeSeries *>(g)),
      mSize(mEnvelope ? mEnvelope->sampleCount() : std::size_t(g->data()->size())) {}

double SeriesSamples::key(std::size_t i) const {
    return mEnvelope ? mEnvelope->sampleKey(i) : (mGraph->data()->constBegin() + qsizetype(i))->key;
}

double SeriesSamples::value(std::size_t i) const {
    return mEnvelope ? mEnvelope->sampleValue(i)
                     : (mGraph->data()->constBegin() + qsizetype(i))->value;
}

std::size_t SeriesSamples::lowerBound(double k) const {
    std::size_t lo = 0, hi = mSize;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (key(mid) < k)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::size_t SeriesSamples::upperBound(double k) const {
    std::size_t lo = 0, hi = mSize;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (!(k < key(mid)))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void ClearSeries(QCPGraph *g) {
    if (auto *points = qobject_cast<PointSeries *>(g))
        points->clearPoints();
    else if (auto *envelope = qobject_cast<EnvelopeSeries *>(g))
        envelope->clearSamples();
    else
        g->data()->clear();
}

void SetSeriesData(QCPGraph *g, const double *x, const double *y, std::size_t n) {
    if (auto *points = qobject_cast<PointSeries *>(g)) {
        points->setPoints(x, y, n, g->pen().color());
        return;
    }
    if (auto *envelope = qobject_cast<EnvelopeSeries *>(g)) {
        envelope->setSamples(x, y, n);
        return;
    }
    QVector<QCPGraphData> data(static_cast<qsizetype>(n));
    QCPGraphData *out = data.data();
    for (std::size_t i = 0; i < n; ++i) {
        if (!isFinite(x[i]))
            continue;
        out->key = x[i];
        out->value = isFinite(y[i]) ? y[i] : gap;
        ++out;
    }
    data.resize(out - data.data());
    if (!std::is_sorted(data.cbegin(), data.cend(), qcpLessThanSortKey<QCPGraphData>))
        std::stable_sort(data.begin(), data.end(), qcpLessThanSortKey<QCPGraphData>);
    g->data()->set(data, true);
}

void SetSeriesData(PointSeries *g, const double *x, const double *y, std::size_t n,
                   const QColor &colour) {
    g->setPoints(x, y, n, colour);
}

void AppendPoint(QCPGraph *g, double x, double y) {
    if (auto *points = qobject_cast<PointSeries *>(g)) {
        points->appendPoint(x, y, g->pen().color());
        return;
    }
    if (auto *envelope = qobject_cast<EnvelopeSeries *>(g)) {
        const SeriesSamples s(g);
        std::vector<double> keys(s.size() + 1), values(s.size() + 1);
        for (std::size_t i = 0; i < s.size(); ++i)
            keys[i] = s.key(i), values[i] = s.value(i);
        keys.back() = x, values.back() = y;
        envelope->setSamples(keys.data(), values.data(), keys.size());
        return;
    }
    if (isFinite(x))
        g->addData(x, isFinite(y) ? y : gap);
}

void AppendPoint(PointSeries *g, double x, double y, const QColor &colour) {
    g->appendPoint(x, y, colour);
}
