#include "ChartHelpers.h"

#include "Messages.h"
#include "VectorClip.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QSvgGenerator>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

// ---- Picture formats ------------------------------------------------------------------------

PictureFormat ParsePicture(const QString &picture) {
    PictureFormat f;
    qsizetype i = 0;
    bool afterPoint = false;
    for (; i < picture.size(); ++i) {
        const QChar c = picture.at(i);
        if (c == u',' && !afterPoint) {
            f.grouping = true;
        } else if (c == u'.' && !afterPoint) {
            afterPoint = true;
        } else if (c == u'0' || c == u'#') {
            if (afterPoint) {
                ++f.maxDecimals;
                if (c == u'0')
                    f.minDecimals = f.maxDecimals;
            }
        } else {
            break;
        }
    }
    f.suffix = picture.mid(i);
    return f;
}

namespace {
// Decimals that show a value to 15 significant digits, trailing zeros left out.
int decimalsNeeded(double v) {
    const double a = std::abs(v);
    for (int d = 1; d <= 20; ++d) {
        const double p = std::pow(10.0, d);
        if (std::abs(std::round(a * p) / p - a) <= a * 1e-12)
            return d;
    }
    return 20;
}
} // namespace

QString FormatPicture(double value, const PictureFormat &format, const QLocale &locale) {
    if (!std::isfinite(value))
        return QString::number(value) + format.suffix;
    if (value == 0.0)
        value = 0.0; // no "-0"
    QLocale loc(locale);
    QLocale::NumberOptions options = loc.numberOptions();
    options.setFlag(QLocale::OmitGroupSeparator, !format.grouping);
    loc.setNumberOptions(options);

    int decimals = format.maxDecimals;
    int minDecimals = format.minDecimals;
    if (value != 0.0 && std::abs(value) * std::pow(10.0, decimals) < 0.5) {
        decimals = decimalsNeeded(value);
        minDecimals = 0;
    }
    QString text = loc.toString(value, 'f', decimals);
    if (decimals > minDecimals) {
        const QString point = loc.decimalPoint();
        const qsizetype at = text.lastIndexOf(point);
        if (at >= 0) {
            const QString zero = loc.zeroDigit();
            qsizetype end = text.size();
            qsizetype shown = end - at - point.size();
            while (shown > minDecimals && text.mid(end - zero.size(), zero.size()) == zero) {
                end -= zero.size();
                --shown;
            }
            if (shown == 0)
                end = at;
            text.truncate(end);
        }
    }
    return text + format.suffix;
}

QString FormatPicture(double value, const QString &picture, const QLocale &locale) {
    return FormatPicture(value, ParsePicture(picture), locale);
}

bool NeedsExponentForm(const QCPRange &range) {
    return std::max(std::abs(range.lower), std::abs(range.upper)) > exponentBeyond;
}

QString FormatExponent(double value, const PictureFormat &format, const QLocale &locale) {
    if (!std::isfinite(value))
        return QString::number(value) + format.suffix;
    if (value == 0.0)
        return locale.zeroDigit() + format.suffix;
    int exponent = int(std::floor(std::log10(std::abs(value))));
    double mantissa = std::round(value / std::pow(10.0, exponent) * 1000.0) / 1000.0;
    if (std::abs(mantissa) >= 10.0) // 9.9996 rounds up to the next power
        mantissa /= 10.0, ++exponent;
    PictureFormat plain;
    plain.maxDecimals = 3;
    return FormatPicture(mantissa, plain, locale) + QLatin1Char('e') + locale.toString(exponent) +
           format.suffix;
}

QString FormatLogTick(double tick, const PictureFormat &format, const QLocale &locale) {
    const double a = std::abs(tick);
    return a != 0.0 && (a < exponentBelow || a > exponentBeyond)
               ? FormatExponent(tick, format, locale)
               : FormatPicture(tick, format, locale);
}

const QFontMetrics &LabelAdvances::metrics(const QFont &font) {
    if (!mMetrics || !(font == mFont)) {
        mFont = font;
        mMetrics.emplace(font);
        mAdvances.clear();
    }
    return *mMetrics;
}

int LabelAdvances::of(const QFont &font, const QString &text) {
    const QFontMetrics &measure = metrics(font);
    if (const auto known = mAdvances.constFind(text); known != mAdvances.constEnd())
        return *known;
    if (mAdvances.size() >= 256) // a range that moves brings new labels at every replot
        mAdvances.clear();
    return *mAdvances.insert(text, measure.horizontalAdvance(text));
}

QString TickLabels::of(double tick, Writer write, const PictureFormat &format,
                       const QLocale &locale) {
    if (write != mWriter || locale != mLocale) {
        mWriter = write;
        mLocale = locale;
        mLabels.clear();
    }
    const quint64 key = std::bit_cast<quint64>(tick);
    if (const auto known = mLabels.constFind(key); known != mLabels.constEnd())
        return *known;
    if (mLabels.size() >= 256) // a range that moves brings new ticks at every replot
        mLabels.clear();
    return *mLabels.insert(key, write(tick, format, locale));
}

PictureTicker::PictureTicker(const QString &picture, double minStep)
    : mFormat(ParsePicture(picture)), mMinStep(minStep) {}

double PictureTicker::getTickStep(const QCPRange &range) {
    mLastStep = std::max(QCPAxisTicker::getTickStep(range), mMinStep);
    mExponent = NeedsExponentForm(range);
    return mLastStep;
}

QString PictureTicker::getTickLabel(double tick, const QLocale &locale, QChar, int) {
    // Ticks are multiples of the step; a rounding residue next to zero is zero.
    if (std::abs(tick) < mLastStep * 1e-9)
        tick = 0.0;
    const TickLabels::Writer plain = FormatPicture;
    return mLabels.of(tick, mExponent ? FormatExponent : plain, mFormat, locale);
}

double AngleTicker::getTickStep(const QCPRange &range) {
    const double step = PictureTicker::getTickStep(range);
    if (!(step >= 15.0))
        return step;
    // 45·2^k, the nearest on a log scale
    return 45.0 * std::exp2(std::max(0.0, std::round(std::log2(step / 45.0))));
}

double SpacedTicker::getTickStep(const QCPRange &range) {
    double step = QCPAxisTicker::getTickStep(range);
    if (!mAxis || !mAxis->axisRect() || !(step > 0) || !(range.size() > 0))
        return step;
    const bool horizontal = mAxis->orientation() == Qt::Horizontal;
    const QRect area = mAxis->axisRect()->rect();
    const double length = horizontal ? area.width() : area.height();
    if (length <= 0)
        return step;
    const QFont font = mAxis->tickLabelFont();
    const QLocale locale = mAxis->parentPlot() ? mAxis->parentPlot()->locale() : QLocale();
    const QString format = mAxis->numberFormat();
    const QChar formatChar = format.isEmpty() ? QLatin1Char('g') : format.at(0);
    double extent = mAdvances.metrics(font).height();
    if (horizontal)
        for (double v : {range.lower, range.upper, 0.5 * (range.lower + range.upper)})
            extent = std::max<double>(
                extent,
                mAdvances.of(font, getTickLabel(v, locale, formatChar, mAxis->numberPrecision())));
    constexpr double gapPixels = 10;
    while (length * step / range.size() < extent + gapPixels && step < range.size()) {
        const double decade = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        const double mantissa = step / decade;
        step = (mantissa < 1.5 ? 2.0 : mantissa < 3.5 ? 5.0 : 10.0) * decade;
    }
    return step;
}

PictureLogTicker::PictureLogTicker(const QString &picture) : mFormat(ParsePicture(picture)) {}

QString PictureLogTicker::getTickLabel(double tick, const QLocale &locale, QChar, int) {
    return mLabels.of(tick, FormatLogTick, mFormat, locale);
}

int PictureLogTicker::decadesPerLabel(const QCPRange &range, double decades) const {
    if (!mAxis || !mAxis->axisRect())
        return 1;
    double length = mAxis->axisRect()->width();
    if (length <= 0 && mAxis->parentPlot())
        length = mAxis->parentPlot()->width(); // not laid out yet
    if (length <= 0)
        return 1;
    // The widest labels are at the ends of the range and of the plain form.
    const QLocale locale = mAxis->parentPlot() ? mAxis->parentPlot()->locale() : QLocale();
    const QFont font = mAxis->tickLabelFont();
    double widest = 0;
    for (double v : {range.lower, range.upper, exponentBelow, exponentBeyond})
        if (v >= range.lower && v <= range.upper) {
            const double decade = std::pow(10.0, std::round(std::log10(v)));
            widest = std::max<double>(
                widest, mAdvances.of(font, mLabels.of(decade, FormatLogTick, mFormat, locale)));
        }
    constexpr double gapPixels = 10;
    const double perDecade = length / std::max(decades, 1e-9);
    for (int mantissa = 1;; mantissa *= 10)
        for (int m : {1, 2, 3, 5}) {
            const int step = m * mantissa;
            if (perDecade * step >= widest + gapPixels || step >= 100000)
                return step;
        }
}

QVector<double> PictureLogTicker::createTickVector(double, const QCPRange &range) {
    QVector<double> ticks;
    if (!(range.lower > 0) || !(range.upper > range.lower) || !std::isfinite(range.upper))
        return ticks;
    const double lo = std::log10(range.lower), hi = std::log10(range.upper);
    mDecadeStep = decadesPerLabel(range, hi - lo);
    const double step = mDecadeStep;
    // One tick beyond each end, for the sub ticks; pow(10, k) with an integer k is exact enough
    // for the labels, which are written from the tick.
    for (double k = std::floor(lo / step) * step; k <= std::ceil(hi / step) * step; k += step)
        ticks.append(std::pow(10.0, k));
    return ticks;
}

QVector<double> PictureLogTicker::createSubTickVector(int, const QVector<double> &ticks) {
    QVector<double> sub;
    if (mDecadeStep == 1) {
        for (int i = 0; i + 1 < ticks.size(); ++i)
            for (int j = 2; j <= 9; ++j)
                sub.append(ticks[i] * j);
    } else if (mDecadeStep <= 10) {
        for (int i = 0; i + 1 < ticks.size(); ++i)
            for (int j = 1; j < mDecadeStep; ++j)
                sub.append(ticks[i] * std::pow(10.0, j));
    }
    return sub;
}

// ---- Charts and series ----------------------------------------------------------------------

namespace {
// Fonts in pixels, so that a chart drawn on a printer at a 96 dpi layout keeps its proportions.
QFont pixelFont(QFont font) {
    if (font.pixelSize() <= 0)
        font.setPixelSize(std::max(1, int(std::lround(font.pointSizeF() * 96.0 / 72.0))));
    return font;
}

bool isFinite(double v) {
    return std::isfinite(v);
}

constexpr double gap = std::numeric_limits<double>::quiet_NaN();
} // namespace

void SetUpChart(QCustomPlot *chart) {
    chart->setLocale(QLocale());
    chart->setBackground(Qt::white);
    chart->setInteractions(QCP::Interactions());
    chart->setFont(pixelFont(chart->font()));
    QCPAxisRect *rect = chart->axisRect();
    // Room for the half labels at the ends of the left and bottom axes.
    rect->setMinimumMargins(QMargins(0, 8, 12, 0));
    for (QCPAxis *axis : rect->axes()) {
        axis->setLabelFont(pixelFont(axis->labelFont()));
        axis->setTickLabelFont(pixelFont(axis->tickLabelFont()));
    }
    // The top and right axes only close the frame of the plot area.
    for (QCPAxis *axis : {chart->xAxis2, chart->yAxis2}) {
        axis->setVisible(true);
        axis->setTicks(false);
        axis->setTickLabels(false);
    }
}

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
    const QSharedPointer<QCPGraphDataContainer> envelope = mDataContainer;
    mDataContainer = QSharedPointer<QCPGraphDataContainer>::create();
    mDataContainer->set(points, true);
    QCPGraph::draw(painter);
    mDataContainer = envelope;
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

std::optional<LinearPixels> LinearPixels::of(const QCPAxis *axis) {
    if (!axis || !axis->axisRect() || axis->scaleType() != QCPAxis::stLinear)
        return std::nullopt;
    LinearPixels p;
    const QCPRange range = axis->range();
    const QRect rect = axis->axisRect()->rect();
    p.mLower = range.lower;
    p.mUpper = range.upper;
    p.mSize = range.size();
    p.mHorizontal = axis->orientation() == Qt::Horizontal;
    p.mReversed = axis->rangeReversed();
    p.mLength = p.mHorizontal ? rect.width() : rect.height();
    p.mStart = p.mHorizontal ? rect.left() : rect.bottom();
    return p;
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

void SnapToDecades(QCPAxis *logAxis) {
    const auto snap = [](double v) {
        if (!(v > 0))
            return v;
        const double decade = std::pow(10.0, std::round(std::log10(v)));
        return std::abs(v - decade) <= decade * 1e-9 ? decade : v;
    };
    const QCPRange r = logAxis->range();
    logAxis->setRange(snap(r.lower), snap(r.upper));
}

void LayOutChart(QCustomPlot *chart) {
    // At its present size, so that the plot area is known even while hidden.
    chart->setViewport(chart->rect());
    QCPLayoutGrid *layout = chart->plotLayout();
    layout->update(QCPLayoutElement::upPreparation);
    layout->update(QCPLayoutElement::upMargins);
    layout->update(QCPLayoutElement::upLayout);
}

void WidenForMarks(QCustomPlot *chart, int pixels) {
    LayOutChart(chart);
    for (QCPAxis *axis : {chart->xAxis, chart->yAxis})
        PadAxis(axis, pixels, 0.0);
}

void PadAxis(QCPAxis *axis, int pixels, double flat) {
    QCPRange r = axis->range();
    if (flat > 0 && !(r.size() > 1e-12 * std::max(1.0, std::abs(r.center()))))
        r = QCPRange(r.center() - flat, r.center() + flat);
    const QRect area = axis->axisRect()->rect();
    const int length = axis->orientation() == Qt::Horizontal ? area.width() : area.height();
    if (length <= 2 * pixels + 1) {
        axis->setRange(r);
        return;
    }
    const double d = r.size() * pixels / (length - 2 * pixels);
    axis->setRange(r.lower - d, r.upper + d);
}

QCPRange DrawableLogRange(double lower, double upper) {
    upper = std::min(upper, 1e249);
    lower = std::min(std::max(lower, upper * 1e-299), upper);
    return QCPRange(lower, upper);
}

void SetEqualScaleRanges(QCustomPlot *chart, double left, double right, double bottom, double top) {
    LayOutChart(chart);
    const QRect area = chart->axisRect()->rect();
    const double w = std::max(1, area.width()), h = std::max(1, area.height());
    double width = std::max(right - left, 0.0), height = std::max(top - bottom, 0.0);
    if (!(width > 0.0) && !(height > 0.0))
        width = height = 1.0;
    const double perPixel = std::max(width / w, height / h);
    const double cx = (left + right) / 2, cy = (bottom + top) / 2;
    chart->xAxis->setRange(cx - perPixel * w / 2, cx + perPixel * w / 2);
    chart->yAxis->setRange(cy - perPixel * h / 2, cy + perPixel * h / 2);
}

int LabelWidth(const QCPAxis *axis, const QString &label) {
    // As the axis measures its own labels.
    return QFontMetrics(axis->tickLabelFont())
        .boundingRect(0, 0, 0, 0, Qt::TextDontClip, label)
        .width();
}

void ReserveLabelWidth(QCPAxis *leftAxis, int labelWidth) {
    QCPAxisRect *rect = leftAxis->axisRect();
    const int room =
        leftAxis->padding() +
        std::max(0, std::max(leftAxis->tickLengthOut(), leftAxis->subTickLengthOut())) +
        leftAxis->tickLabelPadding() + labelWidth + leftAxis->offset();
    rect->setAutoMargins(QCP::msRight | QCP::msTop | QCP::msBottom);
    QMargins m = rect->margins();
    m.setLeft(room);
    rect->setMargins(m);
}

// ---- Resizing, status text ------------------------------------------------------------------

// ---- The user's view ------------------------------------------------------------------------

UserZoom::UserZoom(QCustomPlot *chart, bool drag) : QObject(chart), mChart(chart) {
    chart->setInteraction(QCP::iRangeZoom, true);
    chart->axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    connect(chart, &QCustomPlot::mouseWheel, this, &UserZoom::wheel);
    if (!drag)
        return;
    chart->setInteraction(QCP::iRangeDrag, true);
    chart->axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    connect(chart, &QCustomPlot::mousePress, this, [this](QMouseEvent *event) {
        mDragging = event->button() == Qt::LeftButton &&
                    mChart->axisRect()->rect().contains(event->position().toPoint());
    });
    connect(chart, &QCustomPlot::mouseMove, this, [this](QMouseEvent *event) {
        if (mDragging && (event->buttons() & Qt::LeftButton))
            emit moved();
    });
    connect(chart, &QCustomPlot::mouseRelease, this, [this] { mDragging = false; });
}

void UserZoom::setHome() {
    mHomeX = mChart->xAxis->range(), mHomeY = mChart->yAxis->range();
    mHomeSet = true;
}

QCPRange UserZoom::spanLimits(const QCPAxis *axis) const {
    double home = (axis == mChart->xAxis ? mHomeX : mHomeY).size();
    if (!(home > 0) || !std::isfinite(home))
        home = axis->range().size();
    return QCPRange(narrowest * home, widest * home);
}

// QCustomPlot zooms after this signal, by the rect's factor to the power of the notches: that
// factor is set for this event so that no axis leaves its limits.
void UserZoom::wheel(QWheelEvent *event) {
    if (!mHomeSet)
        setHome();
    const double steps = event->angleDelta().y() / 120.0;
    double factor = notch;
    if (steps != 0) {
        const double wanted = std::pow(notch, steps);
        double kept = wanted;
        for (const QCPAxis *axis : {mChart->xAxis, mChart->yAxis}) {
            const double span = axis->range().size();
            const QCPRange limits = spanLimits(axis);
            const double to = std::clamp(span * wanted, std::min(limits.lower, span),
                                         std::max(limits.upper, span));
            const double ratio = to / span;
            if (!(ratio > 0) || !std::isfinite(ratio))
                kept = 1;
            else if (std::fabs(std::log(ratio)) < std::fabs(std::log(kept)))
                kept = ratio;
        }
        factor = kept == wanted ? notch : std::pow(kept, 1 / steps);
    }
    mChart->axisRect()->setRangeZoomFactor(factor);
    emit moved();
}

bool RefuseResize(QWidget *window, const QResizeEvent *event, bool (*canResize)(int, int)) {
    const QSize old = event->oldSize();
    if (!old.isValid() || old == event->size())
        return false;
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    const QSize proposed = event->size() + frame;
    const QSize previous = old + frame;
    // A previous size that is itself refused is kept out of it, or the restore would loop.
    if (canResize(proposed.width(), proposed.height()) ||
        !canResize(previous.width(), previous.height()))
        return false;
    window->resize(old);
    return true;
}

void ShowStatus(QLabel *label, QTimer *timer, const QString &text) {
    label->setText(text);
    label->resize(label->sizeHint().width(), label->height());
    if (!timer->isActive())
        timer->start();
}

void ClearStatus(QLabel *label, QTimer *timer) {
    label->setText(QString());
    label->resize(0, label->height());
    timer->stop();
}

// ---- Clipboard and printing -----------------------------------------------------------------

QByteArray NameDrawnFonts(const QByteArray &svg) {
    // The generator writes the families asked for ("MS Sans Serif"); another program would put
    // its own substitute, often wider, in their place.
    static const QRegularExpression family(QStringLiteral("font-family=\"([^\"]*)\""));
    QString text = QString::fromUtf8(svg);
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (const QRegularExpressionMatch &m : family.globalMatch(text)) {
        const QString asked = m.captured(1);
        QString used = QFontInfo(QFont(asked)).family();
        used.replace(QLatin1Char('"'), QString());
        out += QStringView(text).mid(from, m.capturedStart(1) - from);
        out += used.isEmpty() ? asked : used;
        from = m.capturedEnd(1);
    }
    out += QStringView(text).mid(from);
    return out.toUtf8();
}

// ---- Captions -------------------------------------------------------------------------------

namespace {
CaptionSource &captionSource() {
    static CaptionSource source;
    return source;
}

CaptionSource &settingsSource() {
    static CaptionSource source;
    return source;
}

const char *const referenceCaptionProperty = "referenceCaption";
constexpr int captionPadding = 4;
constexpr int captionFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
} // namespace

void SetLoopCaption(CaptionSource source) {
    captionSource() = std::move(source);
}

QString LoopCaption() {
    return captionSource() ? captionSource()() : QString();
}

void SetSettingsCaption(CaptionSource source) {
    settingsSource() = std::move(source);
}

QString SettingsCaption() {
    return settingsSource() ? settingsSource()() : QString();
}

void SetReferenceCaption(QCustomPlot *chart, const QString &loop) {
    chart->setProperty(referenceCaptionProperty, loop);
}

QString ChartCaption(const QCustomPlot *chart) {
    const QString loop = LoopCaption();
    if (loop.isEmpty())
        return loop;
    const QString reference = chart->property(referenceCaptionProperty).toString();
    return reference.isEmpty() ? loop : loop + QStringLiteral("\nRéférence : ") + reference;
}

int CaptionHeight(const QCustomPlot *chart, int width) {
    const QString text = ChartCaption(chart);
    if (text.isEmpty())
        return 0;
    const int inner = std::max(1, width - 2 * captionPadding);
    return QFontMetrics(chart->font())
               .boundingRect(0, 0, inner, 1 << 20, captionFlags, text)
               .height() +
           2 * captionPadding;
}

void DrawCaption(const QCustomPlot *chart, QPainter &painter, const QRect &band) {
    painter.save();
    painter.fillRect(band, chart->background());
    painter.setFont(chart->font());
    painter.setPen(QColor(60, 60, 60));
    painter.drawText(
        band.adjusted(captionPadding, captionPadding, -captionPadding, -captionPadding),
        captionFlags, ChartCaption(chart));
    painter.restore();
}

// ---- Clipboard and printing -----------------------------------------------------------------

namespace {
// QCustomPlot's adaptive sampling puts a pixel column's lowest value before its highest, whatever
// their order: a pixel on the screen, but saw teeth along a steep curve in a vector picture,
// which is looked at closer. Vector drawings draw the plain line series from every sample; the
// envelopes refine themselves.
class EverySample {
public:
    EverySample(const ChartStack &charts, bool vector) {
        if (!vector)
            return;
        for (QCustomPlot *chart : charts)
            for (int i = 0; i < chart->graphCount(); ++i) {
                QCPGraph *g = chart->graph(i);
                if (g->adaptiveSampling() && !qobject_cast<EnvelopeSeries *>(g)) {
                    g->setAdaptiveSampling(false);
                    mSampled.push_back(g);
                }
            }
    }
    ~EverySample() {
        for (QCPGraph *g : mSampled)
            g->setAdaptiveSampling(true);
    }
    EverySample(const EverySample &) = delete;
    EverySample &operator=(const EverySample &) = delete;

private:
    std::vector<QPointer<QCPGraph>> mSampled;
};
} // namespace

QSize CopyPictureSize(const ChartStack &charts) {
    QSize whole(0, 0);
    for (const QCustomPlot *chart : charts)
        whole = QSize(std::max(whole.width(), chart->width()), whole.height() + chart->height());
    if (!charts.empty())
        whole.rheight() += CaptionHeight(charts.back(), whole.width());
    return whole;
}

void DrawCopyPicture(const ChartStack &charts, QCPPainter &painter) {
    const EverySample every(charts, painter.modes().testFlag(QCPPainter::pmVectorized));
    int top = 0, width = 0;
    for (QCustomPlot *chart : charts) {
        const QSize size = chart->size();
        painter.save();
        painter.translate(0, top);
        chart->toPainter(&painter, size.width(), size.height());
        painter.restore();
        top += size.height();
        width = std::max(width, size.width());
    }
    if (charts.empty())
        return;
    const int band = CaptionHeight(charts.back(), width);
    if (band > 0)
        DrawCaption(charts.back(), painter, QRect(0, top, width, band));
}

QMimeData *ChartMimeData(const ChartStack &charts) {
    const QSize whole = CopyPictureSize(charts);
    const auto draw = [&charts](QCPPainter &painter) { DrawCopyPicture(charts, painter); };
    const auto replot = [&charts] {
        for (QCustomPlot *chart : charts)
            chart->replot(QCustomPlot::rpQueuedReplot);
    };
    QByteArray svg;
    {
        QBuffer buffer(&svg);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(whole);
        generator.setViewBox(QRect(QPoint(0, 0), whole));
        generator.setResolution(charts.empty() ? 96 : charts.front()->logicalDpiX());
        QPainter out;
        if (!out.begin(&generator))
            throw std::runtime_error("Copie dans le presse-papier impossible");
        PaintClipped(out, draw);
        out.end();
    }
    QByteArray png;
    {
        QPixmap picture(whole);
        picture.fill(Qt::white);
        QCPPainter painter;
        if (!painter.begin(&picture))
            throw std::runtime_error("Copie dans le presse-papier impossible");
        draw(painter);
        painter.end();
        replot();
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "PNG"))
            throw std::runtime_error("Copie dans le presse-papier impossible");
    }
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("image/svg+xml"), NameDrawnFonts(svg));
    mime->setData(QStringLiteral("image/png"), png);
    return mime;
}

void CopyChartToClipboard(QCustomPlot *chart) {
    QApplication::clipboard()->setMimeData(ChartMimeData(chart));
}

namespace {
PrintDialogHook &printHook() {
    static PrintDialogHook h;
    return h;
}
} // namespace

void SetPrintDialogHook(PrintDialogHook hook) {
    printHook() = std::move(hook);
}

bool RunPrintDialog(QPrinter &printer, QWidget *parent) {
    if (printHook())
        return printHook()(printer, parent);
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

double PrintScale(const QPrinter &printer) {
    return printer.resolution() / 96.0;
}

QRect ChartAloneRect(const QSize &page, const QSize &chartOnScreen) {
    const int P = page.width(), Q = page.height();
    const double w = std::max(1, chartOnScreen.width());
    const double h = std::max(1, chartOnScreen.height());
    const auto acrossWidth = [&] {
        const int width = int(P * 0.7);
        const int height = int(width * h / w);
        return QRect(int(P * 0.15), (Q - height) / 2, width, height);
    };
    const auto acrossHeight = [&] {
        const int height = int(Q * 0.7);
        const int width = int(height * w / h);
        return QRect((P - width) / 2, int(Q * 0.15), width, height);
    };
    QRect r = w > h ? acrossWidth() : acrossHeight();
    // A page whose shape is close to the chart's could not hold it whole: use the other side.
    if (r.top() < 0 || r.left() < 0)
        r = w > h ? acrossHeight() : acrossWidth();
    return r;
}

QRect CaptionedChartRect(const QCustomPlot *chart, const QSize &page, double scale) {
    QRect target = ChartAloneRect(page, chart->size());
    // The caption goes under the chart, in the page's margin.
    const int band = CaptionHeight(chart, int(target.width() / scale));
    target.setBottom(std::min(page.height() - 1, target.bottom() + int(std::ceil(band * scale))));
    return target;
}

void DrawChartInto(QCustomPlot *chart, QCPPainter &painter, const QRect &target, double scale,
                   bool caption) {
    const int width = int(target.width() / scale), height = int(target.height() / scale);
    const int band = caption ? std::min(height / 2, CaptionHeight(chart, width)) : 0;
    const EverySample every({chart}, true);
    PaintClipped(painter, [&](QCPPainter &p) {
        p.translate(target.topLeft());
        p.scale(scale, scale);
        p.setMode(QCPPainter::pmNonCosmetic);
        chart->toPainter(&p, width, height - band);
        if (band > 0)
            DrawCaption(chart, p, QRect(0, height - band, width, band));
    });
    chart->replot(QCustomPlot::rpQueuedReplot);
}

void BeginPrinting(QCPPainter &painter, QPrinter &printer) {
    if (!painter.begin(&printer))
        throw std::runtime_error("L'impression n'a pas pu commencer");
}

void PrintChartAlone(QCustomPlot *chart, QPrinter &printer) {
    QCPPainter painter;
    BeginPrinting(painter, printer);
    const double scale = PrintScale(printer);
    DrawChartInto(chart, painter,
                  CaptionedChartRect(chart, QSize(printer.width(), printer.height()), scale),
                  scale);
    painter.end();
}

void CopyWithStatus(QCustomPlot *chart, QLabel *label, QTimer *timer, const QString &text,
                    QWidget *parent) {
    try {
        CopyChartToClipboard(chart);
        ShowStatus(label, timer, text);
    } catch (const std::exception &e) {
        ShowException(parent, e);
    }
}

QTimer *SetUpResultWindow(QWidget *window, const QPoint &designedPosition) {
    auto *timer = new QTimer(window);
    timer->setInterval(1000);
    window->move(designedPosition);
    QPalette p = window->palette();
    p.setColor(QPalette::Window, Qt::white);
    window->setPalette(p);
    window->setAutoFillBackground(true);
    return timer;
}

void LayOutChartWindow(QWidget *window, QWidget *chart, QWidget *button, QWidget *label) {
    const int W = window->width(), H = window->height();
    const int Hb = button->height(), Wb = button->width();
    const int Hl = label->height();
    chart->setGeometry(0, 0, W, int(H - 1.5 * Hb));
    button->move(W - Wb - 10, int(H - 1.25 * Hb));
    label->move(10, int(H - 1.25 * Hl));
}

void PrintChartWithDialog(std::unique_ptr<QPrinter> &printer, QCustomPlot *chart, QWidget *parent) {
    try {
        if (!printer) {
            printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            // A wide chart fills a sheet turned sideways; the dialog still offers the other way.
            printer->setPageOrientation(chart->width() > chart->height() ? QPageLayout::Landscape
                                                                         : QPageLayout::Portrait);
        }
        if (!RunPrintDialog(*printer, parent))
            return;
        NamePrintJob(*printer, QStringLiteral("Chart1"), parent->window()->windowTitle());
        PrintChartAlone(chart, *printer);
    } catch (const std::exception &e) {
        ShowException(parent, e);
    }
}

void NamePrintJob(QPrinter &printer, const QString &job, const QString &title) {
    // A PDF shows its document name as its title.
    printer.setDocName(printer.outputFormat() == QPrinter::PdfFormat ? title : job);
}
