#include "ChartAids.h"

#include "ChartHelpers.h"

#include <QAction>
#include <QLocale>
#include <QMenu>
#include <QPaintEngine>
#include <QTextLayout>
#include <QToolTip>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>

// ---- Layers and numbers ---------------------------------------------------------------------

void AddAidLayers(QCustomPlot *chart) {
    chart->addLayer(gridLayerName, chart->layer(QStringLiteral("grid")), QCustomPlot::limAbove);
    chart->addLayer(referenceLayerName, chart->layer(gridLayerName), QCustomPlot::limAbove);
    chart->addLayer(aidsLayerName, chart->layer(QStringLiteral("main")), QCustomPlot::limAbove);
}

QString AidNumber(double value, int digits) {
    if (std::isnan(value))
        return QStringLiteral("indéfini");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("∞") : QStringLiteral("-∞");
    return QLocale().toString(value == 0.0 ? 0.0 : value, 'g', digits);
}

NumberFormat LocaleNumberFormat(int digits) {
    return [digits](double value) { return AidNumber(value, digits).toStdString(); };
}

QString JoinLines(const std::vector<std::string> &lines) {
    QStringList out;
    for (const std::string &line : lines)
        out << QString::fromStdString(line);
    return out.join(QLatin1Char('\n'));
}

namespace {
// QCustomPlot refuses a range beyond ±QCPRange::maxRange and keeps the one it had: a run that
// overflowed would show a stale view. Such an axis covers the values that can be drawn instead.
void fitDrawable(QCustomPlot *chart, QCPAxis *axis) {
    const double drawable = QCPRange::maxRange * 1e-3; // room left for padding
    bool any = false, fits = true;
    for (int i = 0; i < chart->graphCount(); ++i) {
        const QCPGraph *g = chart->graph(i);
        if (!g->realVisibility() || (g->keyAxis() != axis && g->valueAxis() != axis))
            continue;
        bool found = false;
        const QCPRange r = g->keyAxis() == axis ? g->getKeyRange(found) : g->getValueRange(found);
        if (found)
            any = true, fits = fits && r.lower >= -drawable && r.upper <= drawable;
    }
    if (!any || fits)
        return;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (int i = 0; i < chart->graphCount(); ++i) {
        const QCPGraph *g = chart->graph(i);
        if (!g->realVisibility() || (g->keyAxis() != axis && g->valueAxis() != axis))
            continue;
        const bool key = g->keyAxis() == axis;
        const SeriesSamples samples(g);
        for (std::size_t k = 0; k < samples.size(); ++k) {
            const double v = key ? samples.key(k) : samples.value(k);
            if (std::abs(v) <= drawable)
                lo = std::min(lo, v), hi = std::max(hi, v);
        }
    }
    if (lo > hi)
        return;
    if (hi - lo < QCPRange::minRange * std::max(1.0, std::abs(lo)))
        lo -= 0.5, hi += 0.5; // one value: as QCustomPlot centres a flat range
    axis->setRange(lo, hi);
}
} // namespace

void RescaleToData(QCustomPlot *chart) {
    QCPLayer *frozen = chart->layer(referenceLayerName);
    // The live series are never hidden, so leaving out the invisible plottables leaves out
    // exactly the frozen ones.
    const bool visible = frozen && frozen->visible();
    if (frozen)
        frozen->setVisible(false);
    chart->rescaleAxes(true);
    for (QCPAxis *axis : chart->axisRect()->axes())
        if (axis->scaleType() == QCPAxis::stLinear)
            fitDrawable(chart, axis);
    if (frozen)
        frozen->setVisible(visible);
}

// ---- Nearest point --------------------------------------------------------------------------

namespace {
// The data of g whose keys fall between the pixels a and b (either order) on its key axis.
std::pair<QCPGraphDataContainer::const_iterator, QCPGraphDataContainer::const_iterator>
keysBetween(const QCPGraph *g, double a, double b) {
    const QCPAxis *key = g->keyAxis();
    double lo = key->pixelToCoord(a), hi = key->pixelToCoord(b);
    if (lo > hi)
        std::swap(lo, hi);
    return {g->data()->findBegin(lo), g->data()->findEnd(hi)};
}

bool usable(const QCPGraph *g) {
    return g && g->realVisibility() && g->keyAxis() && g->valueAxis() && !g->data()->isEmpty();
}
} // namespace

std::optional<NearestPoint> FindNearest(const std::vector<const QCPGraph *> &graphs,
                                        const QPointF &pixel, double radius) {
    std::optional<NearestPoint> best;
    for (const QCPGraph *g : graphs) {
        const SeriesSamples samples(g);
        if (!g || !g->realVisibility() || !g->keyAxis() || !g->valueAxis() || samples.size() == 0)
            continue;
        const QCPAxis *key = g->keyAxis();
        double lo = key->pixelToCoord(pixel.x() - radius),
               hi = key->pixelToCoord(pixel.x() + radius);
        if (lo > hi)
            std::swap(lo, hi);
        const std::size_t end = samples.upperBound(hi);
        for (std::size_t i = samples.lowerBound(lo); i < end; ++i) {
            const double v = samples.value(i);
            if (!std::isfinite(v))
                continue;
            const QPointF p = g->coordsToPixels(samples.key(i), v);
            const double d = std::hypot(p.x() - pixel.x(), p.y() - pixel.y());
            if (d <= radius && (!best || d < best->distance))
                best = NearestPoint{g, int(i), d};
        }
    }
    return best;
}

// ---- Text block -----------------------------------------------------------------------------

AidTextBlock::AidTextBlock(QCustomPlot *chart) : QCPItemText(chart) {
    setLayer(aidsLayerName);
    setSelectable(false);
    position->setType(QCPItemPosition::ptAbsolute);
    setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    setPadding(QMargins(6, 4, 6, 4));
    setBrush(QColor(255, 255, 255, 200));
    setPen(QPen(QColor(170, 170, 170)));
    setFont(chart->font());
    setColor(Qt::black);
    setVisible(false);
    connect(chart, &QCustomPlot::beforeReplot, this, [this] {
        ++mReplot;
        mReplotting = true;
    });
    connect(chart, &QCustomPlot::afterReplot, this, [this] { mReplotting = false; });
}

void AidTextBlock::setKeys(std::vector<QPen> keys) {
    mKeys.clear();
    for (QPen &pen : keys)
        mKeys.push_back({std::move(pen), QCPScatterStyle()});
}

void AidTextBlock::setLines(const std::vector<std::string> &lines) {
    setText(JoinLines(lines));
    setVisible(!lines.empty());
}

struct AidTextBlock::Points {
    enum : char { unmapped, mapped, gap }; // gap: the value (or a curve's key) not finite
    std::vector<QPointF> at;
    std::vector<char> state;
    // The graph's as they were when the placement began.
    const QCPGraph *graph = nullptr;
    QSharedPointer<QCPGraphDataContainer> data;
    std::optional<LinearPixels> key, value;
    bool across = true; // the key axis runs across

    void mapGraph(const QCPGraph *g) {
        graph = g;
        data = g->data();
        at.resize(std::size_t(data->size()));
        state.assign(std::size_t(data->size()), unmapped);
        key = LinearPixels::of(g->keyAxis());
        value = LinearPixels::of(g->valueAxis());
        across = g->keyAxis()->orientation() == Qt::Horizontal;
    }
    // The graph's points from, from + step, … before to that no box looked at yet.
    void map(std::ptrdiff_t from, std::ptrdiff_t to, std::ptrdiff_t step) {
        // Locals: the stores into the arrays would otherwise reload the members each time.
        const auto points = data->constBegin();
        QPointF *pixel = at.data();
        char *known = state.data();
        const auto each = [&](auto &&toPixel) {
            for (std::ptrdiff_t i = from; i < to; i += step) {
                if (known[i] != unmapped)
                    continue;
                const QCPGraphData &d = *(points + i);
                if (!std::isfinite(d.value)) {
                    known[i] = gap;
                    continue;
                }
                known[i] = mapped;
                pixel[i] = toPixel(d);
            }
        };
        if (key && value) {
            const LinearPixels k = *key, v = *value;
            if (across)
                each([&](const QCPGraphData &d) { return QPointF(k(d.key), v(d.value)); });
            else
                each([&](const QCPGraphData &d) { return QPointF(v(d.value), k(d.key)); });
        } else {
            const QCPGraph *g = graph;
            each([&](const QCPGraphData &d) { return g->coordsToPixels(d.key, d.value); });
        }
    }
};

void AidTextBlock::convertAvoided() {
    std::size_t used = 0;
    const auto next = [&]() -> Pixels & {
        if (used == mPixels.size())
            mPixels.emplace_back();
        return mPixels[used++];
    };
    // Kept from the last placement unless another block holds them too.
    const auto own = [](Pixels &p) -> Points & {
        if (!p.points || p.points.use_count() > 1)
            p.points = std::make_shared<Points>();
        return *p.points;
    };
    const auto earlier = earlierBlockItems();
    for (QCPGraph *g : mAvoided) {
        auto *envelope = qobject_cast<EnvelopeSeries *>(g);
        if (envelope)
            envelope->updateEnvelope(); // for the view being drawn, which may not be the screen's
        if (!usable(g))
            continue;
        Pixels &p = next();
        p.graph = g;
        p.stamp = Stamp{};
        if (envelope) {
            const QCPAxis *k = g->keyAxis(), *v = g->valueAxis();
            p.stamp = {envelope->samplesRevision(),
                       k->range().lower,
                       k->range().upper,
                       v->range().lower,
                       v->range().upper,
                       k->axisRect()->rect(),
                       int(k->scaleType()),
                       int(v->scaleType()),
                       k->rangeReversed(),
                       v->rangeReversed()};
            const Pixels *same = nullptr;
            for (const AidTextBlock *other : earlier)
                for (const Pixels &q : other->mPixels)
                    if (q.graph == g && q.stamp == p.stamp)
                        same = &q;
            if (same) {
                p.points = same->points;
                continue;
            }
        }
        own(p).mapGraph(g);
    }
    for (const QCPCurve *c : mAvoidedCurves) {
        if (!c || !c->realVisibility() || !c->keyAxis() || !c->valueAxis())
            continue;
        Pixels &p = next();
        p.graph = nullptr;
        p.stamp = Stamp{};
        Points &points = own(p);
        points.at.clear();
        points.state.clear();
        const QSharedPointer<QCPCurveDataContainer> data = c->data();
        for (auto it = data->constBegin(); it != data->constEnd(); ++it) {
            const bool finite = std::isfinite(it->key) && std::isfinite(it->value);
            points.state.push_back(finite ? Points::mapped : Points::gap);
            points.at.push_back(finite ? c->coordsToPixels(it->key, it->value) : QPointF());
        }
    }
    mPixels.resize(used);
}

namespace {
// The bounding box of a segment, widened by half a pixel (a vertical edge has no width):
// QRectF(a, c).normalized().adjusted(-0.5, -0.5, 0.5, 0.5), with the same arithmetic.
struct Widened {
    double x, y, r, b;
    Widened(QPointF a, QPointF c) {
        double w = c.x() - a.x(), h = c.y() - a.y();
        x = a.x(), y = a.y();
        if (w < 0)
            x += w, w = -w;
        if (h < 0)
            y += h, h = -h;
        constexpr double d = 0.5; // as adjusted(-d, -d, d, d) computes it
        x = x + -d, y = y + -d, w = w + d - -d, h = h + d - -d;
        r = x + w, b = y + h;
    }
};

// QRectF's contains() and intersects() for one box against many points and segments, inline and
// with the same arithmetic, so that the counts are those QRectF gives.
struct Edges {
    double l, r, t, b;
    bool empty;
    explicit Edges(const QRectF &box)
        : l(std::min(box.left(), box.left() + box.width())),
          r(std::max(box.left(), box.left() + box.width())),
          t(std::min(box.top(), box.top() + box.height())),
          b(std::max(box.top(), box.top() + box.height())), empty(l == r || t == b) {}

    bool contains(QPointF p) const {
        return !empty && !(p.x() < l || p.x() > r) && !(p.y() < t || p.y() > b);
    }
    bool meets(const Widened &s) const {
        if (empty || s.x == s.r || s.y == s.b)
            return false;
        return !(s.x >= r || l >= s.r) && !(s.y >= b || t >= s.b);
    }
};
} // namespace

void AidTextBlock::pointsUnder(std::span<const QRectF> boxes, std::span<int> counts) {
    constexpr std::ptrdiff_t looked = 4000; // enough to tell the corners apart
    std::vector<Edges> edges;
    for (const QRectF &box : boxes)
        edges.emplace_back(box);
    std::fill(counts.begin(), counts.end(), 0);
    const QRectF &span = boxes.front();
    for (const Pixels &pixels : mPixels) {
        Points &p = *pixels.points;
        const auto finite = [&](std::ptrdiff_t i) {
            return p.state[std::size_t(i)] == Points::mapped;
        };
        const auto under = [&](std::ptrdiff_t from, std::ptrdiff_t to, std::ptrdiff_t step) {
            for (std::ptrdiff_t i = from; i < to; i += step) {
                if (!finite(i))
                    continue;
                const QPointF at = p.at[std::size_t(i)];
                for (std::size_t k = 0; k < edges.size(); ++k)
                    if (edges[k].contains(at))
                        counts[k] += int(step);
            }
        };
        if (!pixels.graph) {
            const std::ptrdiff_t n = std::ptrdiff_t(p.at.size());
            under(0, n, std::max<std::ptrdiff_t>(1, n / looked));
            continue;
        }
        const QCPGraph *g = pixels.graph;
        const auto [beginIt, endIt] = keysBetween(g, span.left(), span.right());
        const auto data = g->data();
        const std::ptrdiff_t begin = beginIt - data->constBegin();
        const std::ptrdiff_t end = endIt - data->constBegin();
        const std::ptrdiff_t n = end - begin;
        const std::ptrdiff_t step = std::max<std::ptrdiff_t>(1, n / looked);
        // A steep stretch (the step's edge, a spike) crosses the box with its ends outside.
        const std::ptrdiff_t size = std::ptrdiff_t(p.at.size());
        const std::ptrdiff_t first = begin == 0 ? begin : begin - 1;
        const std::ptrdiff_t last = end == size ? end : end + 1;
        const bool stretches = last - first <= 2 * looked;
        if (stretches)
            p.map(first, last, 1);
        else
            p.map(begin, end, step);
        const auto stretchFrom = [&](std::ptrdiff_t i, QPointF at) {
            if (i + 1 == last || !finite(i + 1))
                return;
            const Widened stretch(at, p.at[std::size_t(i + 1)]);
            for (std::size_t k = 0; k < edges.size(); ++k)
                if (edges[k].meets(stretch))
                    ++counts[k];
        };
        if (!stretches || step > 1) {
            under(begin, end, step);
            for (std::ptrdiff_t i = first; stretches && i != last; ++i)
                if (finite(i))
                    stretchFrom(i, p.at[std::size_t(i)]);
            continue;
        }
        // Each point read once: under a box, then the stretch to the next one.
        for (std::ptrdiff_t i = first; i != last; ++i) {
            if (!finite(i))
                continue;
            const QPointF at = p.at[std::size_t(i)];
            if (i >= begin && i < end)
                for (std::size_t k = 0; k < edges.size(); ++k)
                    if (edges[k].contains(at))
                        ++counts[k];
            stretchFrom(i, at);
        }
    }
}

std::vector<const AidTextBlock *> AidTextBlock::earlierBlockItems() const {
    // Items of one layer are drawn in the order they were made.
    std::vector<const AidTextBlock *> out;
    for (int i = 0; i < parentPlot()->itemCount(); ++i) {
        const auto *other = qobject_cast<const AidTextBlock *>(parentPlot()->item(i));
        if (other == this)
            break;
        if (other)
            out.push_back(other);
    }
    return out;
}

std::vector<std::pair<AidTextBlock::Corner, QRectF>> AidTextBlock::earlierBlocks() const {
    // The earlier blocks are placed already.
    std::vector<std::pair<Corner, QRectF>> out;
    for (const AidTextBlock *other : earlierBlockItems())
        if (other->realVisibility() && !other->mBox.isNull())
            out.emplace_back(other->mCorner, other->mBox);
    return out;
}

namespace {
constexpr int keyWidth = 22; // the line of a legend key and the room after it

struct Folded {
    QString text;
    std::vector<int> firstRow; // of each given line
};

// Lines longer than `width` broken at their blanks, greedily; a word longer stays whole.
template <typename Advance>
Folded fold(const QString &text, const QFontMetricsF &fm, double width, Advance lineAdvance) {
    Folded out;
    QStringList rows;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        out.firstRow.push_back(int(rows.size()));
        if (lineAdvance(line) <= width) {
            rows << line;
            continue;
        }
        QString row;
        for (const QString &word : line.split(QLatin1Char(' '))) {
            const QString longer = row.isEmpty() ? word : row + QLatin1Char(' ') + word;
            if (!row.isEmpty() && fm.horizontalAdvance(longer) > width) {
                rows << row;
                row = word;
            } else {
                row = longer;
            }
        }
        rows << row;
    }
    out.text = rows.join(QLatin1Char('\n'));
    return out;
}

void shrink(QFont &font) {
    if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize() - 1);
    else
        font.setPointSizeF(font.pointSizeF() - 0.75);
}

double sizeOf(const QFont &font) {
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
}

// The text laid out as QPainter::drawText() lays it out at the top left of a rectangle, kept to
// be drawn: rows on the next whole pixel after a leading, the box as wide as the widest row.
struct LaidOut {
    std::shared_ptr<QTextLayout> layout;
    std::vector<double> advances; // of each row
    QRect rect;
};

LaidOut layOut(const QString &text, const QFont &font, const QPaintDevice *device) {
    LaidOut out;
    QString rows = text;
    rows.replace(QLatin1Char('\n'), QChar::LineSeparator);
    out.layout = std::make_shared<QTextLayout>(rows, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    out.layout->setTextOption(option);
    out.layout->setCacheEnabled(true);
    const double leading = QFontMetricsF(font, device).leading();
    double width = 0, height = -leading;
    out.layout->beginLayout();
    for (QTextLine line = out.layout->createLine(); line.isValid();
         line = out.layout->createLine()) {
        line.setLineWidth(std::numeric_limits<int>::max() / 256.0);
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        width = std::max(width, line.naturalTextWidth());
        out.advances.push_back(line.horizontalAdvance());
    }
    out.layout->endLayout();
    out.rect = QRectF(0, 0, width, height).toAlignedRect();
    return out;
}
} // namespace

const AidTextBlock::Layout &AidTextBlock::layout(QCPPainter *painter, double roomX, double roomY,
                                                 double padX, double padY, Layout &l) {
    constexpr double smallest = 7;
    const QFont asked = mainFont();
    const QPaintDevice *device = painter->device();
    const int dpiX = device ? device->logicalDpiX() : 0, dpiY = device ? device->logicalDpiY() : 0;
    if (l.text == mText && l.font == asked && l.roomX == roomX && l.roomY == roomY &&
        l.padX == padX && l.padY == padY && l.dpiX == dpiX && l.dpiY == dpiY) {
        painter->setFont(l.shown);
        return l;
    }
    QFont font = asked;
    Folded folded;
    LaidOut laid;
    for (;;) {
        painter->setFont(font);
        const QFontMetricsF fm(font, device);
        // The rows as given, shaped once; folded, shaped again, where one is too long.
        laid = layOut(mText, font, device);
        const double width = roomX - padX;
        folded = fold(mText, fm, width, [&, row = std::size_t(0)](const QString &) mutable {
            return row < laid.advances.size() ? laid.advances[row++] : 0.0;
        });
        if (folded.text != mText)
            laid = layOut(folded.text, font, device);
        // At most half the height, so that the curves keep the rest of a small chart.
        if ((laid.rect.width() + padX <= roomX && laid.rect.height() + padY <= roomY / 2) ||
            sizeOf(font) <= smallest)
            break;
        shrink(font);
    }
    const std::uint64_t made = l.made + 1;
    l = Layout{mText,
               asked,
               roomX,
               roomY,
               padX,
               padY,
               dpiX,
               dpiY,
               font,
               std::move(folded.text),
               std::move(folded.firstRow),
               laid.rect,
               std::move(laid.layout),
               made};
    return l;
}

QRectF AidTextBlock::place(QCPPainter *painter) {
    const QCPAxisRect *rect = clipAxisRect() ? clipAxisRect() : parentPlot()->axisRect();
    const QRectF area = rect->rect();
    constexpr double inset = 6, clearance = 4;
    const int keyRoom = mKeys.empty() ? 0 : keyWidth;
    const double padX = mPadding.left() + mPadding.right() + keyRoom;
    const double padY = mPadding.top() + mPadding.bottom();
    const double roomX = area.width() - 2 * inset, roomY = area.height() - 2 * inset;

    const Layout &natural = layout(painter, roomX, roomY, padX, padY, mLayout);
    // Beside the earlier blocks too: under or over one, or before it.
    auto earlier = earlierBlocks();
    if (mReplotting && mPlaced && mPlaced->replot == mReplot && mPlaced->layout == natural.made &&
        mPlaced->area == area && mPlaced->earlier == earlier)
        return mBox;
    convertAvoided();
    // The marks' dots (a peak, a crossover) in pixels: a box keeps off them before the curves.
    std::vector<QRectF> dots;
    for (const ChartSketch *sketch : mAvoidedMarks) {
        if (!sketch || !sketch->realVisibility())
            continue;
        const QCPAxis *x = parentPlot()->xAxis, *y = parentPlot()->yAxis;
        for (const ChartSketch::Mark &m : sketch->marks())
            if (m.points.size() == 1 && !m.fullHeight && !m.fullWidth) {
                const QPointF at(x->coordToPixel(m.points[0].x()),
                                 y->coordToPixel(m.points[0].y()));
                dots.emplace_back(at - QPointF(m.radius, m.radius),
                                  QSizeF(2 * m.radius, 2 * m.radius));
            }
    }
    const QRectF inside = area.adjusted(inset - 0.5, inset - 0.5, 0.5 - inset, 0.5 - inset);
    constexpr long taken = 1L << 40, onMark = 1L << 32;

    struct Choice {
        long under = -1;
        QPointF at;
        Corner corner = Corner::TopRight;
    };
    // The candidate with the fewest points under it, in the order given: ties keep the first.
    // `corners` first places (the four corners) may reach outside a small plot area.
    const auto choose = [&](const std::vector<std::pair<Corner, QPointF>> &places,
                            std::size_t corners, QSizeF box) {
        const std::size_t tried = places.size();
        std::vector<QRectF> near(tried);
        std::vector<int> under(tried, -1);
        for (std::size_t k = 0; k < tried; ++k) {
            const QRectF candidate(places[k].second, box);
            near[k] = candidate.adjusted(-clearance, -clearance, clearance, clearance);
            if (k >= corners && !inside.contains(candidate))
                under[k] = -2;
        }
        // Boxes above one another look at the same keys: counted together.
        std::vector<QRectF> together;
        std::vector<std::size_t> which;
        std::vector<int> counts;
        for (std::size_t k = 0; k < tried; ++k) {
            if (under[k] != -1)
                continue;
            together.clear();
            which.clear();
            for (std::size_t j = k; j < tried; ++j)
                if (under[j] == -1 && near[j].left() == near[k].left() &&
                    near[j].width() == near[k].width())
                    together.push_back(near[j]), which.push_back(j);
            counts.resize(together.size());
            pointsUnder(together, counts);
            for (std::size_t i = 0; i < which.size(); ++i)
                under[which[i]] = counts[i];
        }
        Choice best;
        for (std::size_t k = 0; k < tried; ++k) {
            const auto &[corner, topLeft] = places[k];
            const QRectF candidate(topLeft, box);
            if (under[k] < 0 || (mOnlyWhereFree && under[k] > 0))
                continue;
            bool clash = false;
            for (const auto &e : earlier)
                clash = clash || e.second.intersects(candidate);
            long n = under[k] + (clash ? taken : 0L);
            for (const QRectF &dot : dots)
                n += near[k].intersects(dot) ? onMark : 0L;
            if (best.under < 0 || n < best.under)
                best = {n, topLeft, corner};
        }
        return best;
    };
    const auto cornersOf = [&](QSizeF box) {
        const double left = area.left() + inset;
        const double right = std::max(left, area.right() - inset - box.width());
        const double top = area.top() + inset;
        const double bottom = std::max(top, area.bottom() - inset - box.height());
        return std::vector<std::pair<Corner, QPointF>>{{Corner::TopRight, {right, top}},
                                                       {Corner::BottomRight, {right, bottom}},
                                                       {Corner::TopLeft, {left, top}},
                                                       {Corner::BottomLeft, {left, bottom}}};
    };
    // Down the right and left sides, between the corners: where the curves leave a band free.
    const auto sidesOf = [&](QSizeF box, std::vector<std::pair<Corner, QPointF>> &places) {
        const auto corners = cornersOf(box);
        const double top = corners[0].second.y(), bottom = corners[1].second.y();
        for (const double f : {0.25, 0.5, 0.75})
            for (const auto &[corner, at] : {corners[0], corners[2]})
                places.push_back({corner, {at.x(), std::round(top + f * (bottom - top))}});
    };

    const QSizeF box(natural.textRect.width() + padX, natural.textRect.height() + padY);
    std::vector<std::pair<Corner, QPointF>> places = cornersOf(box);
    for (const auto &[corner, other] : earlier) {
        const bool atTop = corner == Corner::TopRight || corner == Corner::TopLeft;
        const double y = atTop ? other.bottom() + inset : other.top() - inset - box.height();
        const double x = corner == Corner::TopRight || corner == Corner::BottomRight
                             ? other.right() - box.width()
                             : other.left();
        places.push_back({corner, {x, y}});
        places.push_back({corner,
                          {corner == Corner::TopRight || corner == Corner::BottomRight
                               ? other.left() - inset - box.width()
                               : other.right() + inset,
                           other.top()}});
    }
    Choice best = choose(places, 4, box);
    const Layout *shown = &natural;
    // Only where every corner covers something: further down the sides, then folded narrower.
    if (mLooksFurther && best.under > 0) {
        std::vector<std::pair<Corner, QPointF>> sides;
        sidesOf(box, sides);
        const Choice side = choose(sides, 0, box);
        if (side.under >= 0 && side.under < best.under)
            best = side;
    }
    if (mLooksFurther && best.under > 0 && natural.textRect.width() + padX > roomX / 2) {
        const Layout &narrow = layout(painter, roomX / 2, roomY, padX, padY, mNarrowLayout);
        const QSizeF small(narrow.textRect.width() + padX, narrow.textRect.height() + padY);
        std::vector<std::pair<Corner, QPointF>> folded = cornersOf(small);
        sidesOf(small, folded);
        const Choice fold = choose(folded, 4, small);
        if (fold.under >= 0 && fold.under < best.under)
            best = fold, shown = &narrow;
        else
            painter->setFont(natural.shown);
    }
    mCorner = best.corner;
    mShown = shown->folded;
    mShownFont = shown->shown;
    mFirstRows = shown->firstRows;
    mTextRect = shown->textRect;
    mDrawn = shown->drawn;
    mPlaced = mReplotting ? std::optional(Placed{mReplot, natural.made, area, std::move(earlier)})
                          : std::nullopt;
    // No room left beside the earlier blocks, or none off the curves: this one gives way.
    if (best.under < 0 || best.under >= taken) {
        mBox = QRectF();
        return mBox;
    }
    const QPointF at(std::round(best.at.x()), std::round(best.at.y()));
    position->setCoords(at.x(), at.y());
    mBox = QRectF(at, QSizeF(mTextRect.width() + padX, mTextRect.height() + padY));
    return mBox;
}

void AidTextBlock::draw(QCPPainter *painter) {
    if (place(painter).isNull())
        return;
    // As the text item draws itself, with the text as folded and shrunk and its size from the
    // placement.
    const QMargins padding = mPadding;
    const int left = padding.left() + (mKeys.empty() ? 0 : keyWidth);
    QRect textRect = mTextRect;
    QRect boxRect = textRect.adjusted(-left, -padding.top(), padding.right(), padding.bottom());
    textRect.moveTopLeft(QPoint(left, padding.top()));
    boxRect.moveTopLeft(QPoint(0, 0));
    QTransform transform = painter->transform();
    transform.translate(mBox.left(), mBox.top());
    const int clipPad = qCeil(mainPen().widthF());
    if (transform.mapRect(boxRect.adjusted(-clipPad, -clipPad, clipPad, clipPad))
            .intersects(painter->transform().mapRect(clipRect()))) {
        painter->save();
        painter->setTransform(transform);
        const QPen pen = mainPen();
        const QBrush brush = mainBrush();
        if (brush.style() != Qt::NoBrush && brush.color().alpha() != 0) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(brush);
            if (painter->paintEngine()->type() == QPaintEngine::Raster) {
                // Qt hands a fill of more than about a hundred spans to its thread pool, and
                // waking the threads costs more than this fill: bands of a few rows, without
                // antialiasing so that they meet exactly (the box has whole-pixel corners).
                constexpr int band = 16;
                const bool antialiased = painter->antialiasing();
                painter->setAntialiasing(false);
                for (int y = boxRect.top(); y <= boxRect.bottom(); y += band)
                    painter->drawRect(QRect(boxRect.left(), y, boxRect.width(),
                                            std::min(band, boxRect.bottom() + 1 - y)));
                painter->setAntialiasing(antialiased);
            } else {
                painter->drawRect(boxRect);
            }
        }
        if (pen.style() != Qt::NoPen && pen.color().alpha() != 0) {
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(boxRect);
        }
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(mainColor()));
        painter->setFont(mShownFont);
        mDrawn->draw(painter, textRect.topLeft());
        painter->restore();
    }

    if (mKeys.empty())
        return;
    const int rows = int(mShown.count(QLatin1Char('\n'))) + 1;
    const double rowHeight = (mBox.height() - padding.top() - padding.bottom()) / rows;
    for (std::size_t i = 0; i < mKeys.size() && i < mFirstRows.size(); ++i) {
        const double y = mBox.top() + padding.top() + (mFirstRows[i] + 0.5) * rowHeight;
        const double x = mBox.left() + padding.left();
        const Key &key = mKeys[i];
        if (key.line.style() != Qt::NoPen) {
            painter->setPen(key.line);
            painter->drawLine(QLineF(x, y, x + keyWidth - 6, y));
        }
        if (key.mark.shape() != QCPScatterStyle::ssNone) {
            key.mark.applyTo(painter, key.mark.pen());
            key.mark.drawShape(painter, QPointF(x + (keyWidth - 6) / 2.0, y));
        }
    }
}

// ---- Label beside a point -------------------------------------------------------------------

PointLabel::PointLabel(QCustomPlot *chart) : QCPItemText(chart) {
    setLayer(aidsLayerName);
    setSelectable(false);
    setFont(chart->font());
    setVisible(false);
}

void PointLabel::draw(QCPPainter *painter) {
    std::vector<QRectF> blocks;
    for (AidTextBlock *block : mKeptOff)
        if (block && block->realVisibility())
            blocks.push_back(block->place(painter));
    painter->setFont(mainFont());
    const QRectF text = painter->fontMetrics().boundingRect(
        0, 0, 0, 0, Qt::TextDontClip | int(mTextAlignment), mText);
    const QPointF at = position->pixelPosition();
    const QRectF area = clipRect();
    constexpr double across = 4, up = 2; // from the point, beside and above or below
    const QSizeF size(text.width() + across, text.height() + up);
    struct Side {
        Qt::Alignment alignment;
        QMargins padding;
        QPointF topLeft;
    };
    const Side sides[] = {
        {Qt::AlignLeft | Qt::AlignBottom, QMargins(across, 0, 0, up),
         at - QPointF(0, size.height())},
        {Qt::AlignRight | Qt::AlignBottom, QMargins(0, 0, across, up),
         at - QPointF(size.width(), size.height())},
        {Qt::AlignLeft | Qt::AlignTop, QMargins(across, up, 0, 0), at},
        {Qt::AlignRight | Qt::AlignTop, QMargins(0, up, across, 0), at - QPointF(size.width(), 0)},
    };
    const auto freeOfBlocks = [&](const QRectF &box) {
        return std::none_of(blocks.begin(), blocks.end(),
                            [&](const QRectF &b) { return b.intersects(box); });
    };
    // Off the blocks and the curves: beside the point, then further out along the same rows.
    std::optional<Side> chosen;
    if (!mCurves.empty())
        for (const double further : {0.0, 12.0, 24.0, 40.0, 60.0}) {
            for (const Side &side : sides) {
                const bool right = side.alignment & Qt::AlignLeft;
                Side moved = side;
                moved.topLeft += QPointF(right ? further : -further, 0);
                moved.padding +=
                    right ? QMargins(int(further), 0, 0, 0) : QMargins(0, 0, int(further), 0);
                const QRectF box(moved.topLeft, size);
                if (area.contains(box) && freeOfBlocks(box) && !meetsACurve(box)) {
                    chosen = moved;
                    break;
                }
            }
            if (chosen)
                break;
        }
    if (!chosen)
        for (const Side &side : sides) {
            const QRectF box(side.topLeft, size);
            if (!area.contains(box))
                continue;
            if (!chosen)
                chosen = side;
            if (freeOfBlocks(box)) {
                chosen = side;
                break;
            }
        }
    if (!chosen)
        chosen = sides[0];
    setPositionAlignment(chosen->alignment);
    setPadding(chosen->padding);
    mBox = QRectF(chosen->topLeft, size);
    QCPItemText::draw(painter);
}

bool PointLabel::meetsACurve(const QRectF &box) const {
    // A pixel inside, so that the point's own curve, which passes by the corner, does not count.
    const QRectF inner = box.adjusted(1, 1, -1, -1);
    for (const QCPGraph *g : mCurves) {
        if (!g || !g->realVisibility())
            continue;
        const SeriesSamples samples(g);
        if (samples.size() == 0)
            continue;
        const double kl = g->keyAxis()->pixelToCoord(inner.left());
        const double kr = g->keyAxis()->pixelToCoord(inner.right());
        const double vt = g->valueAxis()->pixelToCoord(inner.top());
        const double vb = g->valueAxis()->pixelToCoord(inner.bottom());
        const double k0 = std::min(kl, kr), k1 = std::max(kl, kr);
        const double v0 = std::min(vt, vb), v1 = std::max(vt, vb);
        // From the sample before the box, so that a segment that enters it counts.
        std::size_t i = samples.lowerBound(k0);
        const std::size_t end = std::min(samples.size(), samples.upperBound(k1) + 1);
        bool below = false, above = false, started = false;
        for (i = i > 0 ? i - 1 : 0; i < end; ++i) {
            const double v = samples.value(i);
            if (!std::isfinite(v)) {
                started = false;
                continue;
            }
            const bool inKeys = samples.key(i) >= k0 && samples.key(i) <= k1;
            if (inKeys && v >= v0 && v <= v1)
                return true;
            // A steep segment can jump over the box between two samples.
            if (started && ((below && v > v1) || (above && v < v0)))
                return true;
            below = v < v0;
            above = v > v1;
            started = true;
        }
    }
    return false;
}

// ---- Markers --------------------------------------------------------------------------------

namespace {
bool finite(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}
} // namespace

ChartSketch::ChartSketch(QCustomPlot *chart, const QString &layer) : QCPLayerable(chart, layer) {}

void ChartSketch::addVerticalLine(double x, const QPen &pen, Role role) {
    if (std::isfinite(x))
        mMarks.push_back({role, pen, {QPointF(x, 0.0)}, true, 0.0});
}

void ChartSketch::addHorizontalLine(double y, const QPen &pen, Role role) {
    if (std::isfinite(y))
        mMarks.push_back({role, pen, {QPointF(0.0, y)}, false, 0.0, true});
}

void ChartSketch::addSegment(QPointF from, QPointF to, const QPen &pen, Role role) {
    if (finite(from) && finite(to))
        mMarks.push_back({role, pen, {from, to}, false, 0.0});
}

void ChartSketch::addDot(QPointF at, const QColor &colour, Role role, double radius) {
    if (finite(at))
        mMarks.push_back({role, QPen(colour, 1), {at}, false, radius});
}

QRect ChartSketch::clipRect() const {
    return parentPlot()->axisRect()->rect();
}

void ChartSketch::applyDefaultAntialiasingHint(QCPPainter *painter) const {
    applyAntialiasingHint(painter, mAntialiased, QCP::aeItems);
}

void ChartSketch::draw(QCPPainter *painter) {
    const QCPAxis *x = parentPlot()->xAxis, *y = parentPlot()->yAxis;
    const QRectF area = clipRect();
    const auto pixel = [&](QPointF p) {
        return QPointF(x->coordToPixel(p.x()), y->coordToPixel(p.y()));
    };
    for (const Mark &m : mMarks) {
        painter->setPen(m.pen);
        if (m.fullHeight) {
            const double px = x->coordToPixel(m.points[0].x());
            painter->drawLine(QLineF(px, area.top(), px, area.bottom()));
        } else if (m.fullWidth) {
            const double py = y->coordToPixel(m.points[0].y());
            painter->drawLine(QLineF(area.left(), py, area.right(), py));
        } else if (m.points.size() == 1) {
            painter->setBrush(m.pen.color());
            painter->drawEllipse(pixel(m.points[0]), m.radius, m.radius);
            painter->setBrush(Qt::NoBrush);
        } else {
            QPolygonF line;
            for (QPointF p : m.points)
                line << pixel(p);
            painter->drawPolyline(line);
        }
    }
}

// ---- Readout --------------------------------------------------------------------------------

ChartReadout::ChartReadout(QCustomPlot *chart, ReadoutFinder finder)
    : QObject(chart), mChart(chart), mFinder(std::move(finder)), mTracer(new QCPItemTracer(chart)),
      mLabel(new QCPItemText(chart)) {
    for (QCPAbstractItem *item :
         {static_cast<QCPAbstractItem *>(mTracer), static_cast<QCPAbstractItem *>(mLabel)}) {
        item->setLayer(readoutLayerName);
        item->setSelectable(false);
        item->setVisible(false);
    }
    // A buffer of its own only while shown: an empty one would still be cleared and blended
    // over the chart on every repaint.
    mChart->layer(readoutLayerName)->setMode(QCPLayer::lmLogical);
    mTracer->setStyle(QCPItemTracer::tsCircle);
    mTracer->setSize(9);
    mTracer->setPen(QPen(Qt::black, 1.5));
    mTracer->setBrush(Qt::NoBrush);
    mLabel->position->setType(QCPItemPosition::ptAbsolute);
    mLabel->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    mLabel->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    mLabel->setPadding(QMargins(4, 2, 4, 2));
    mLabel->setBrush(QColor(255, 255, 225, 235));
    mLabel->setPen(QPen(QColor(120, 120, 120)));
    mLabel->setFont(chart->font());
    mLabel->setClipToAxisRect(false);
    chart->setMouseTracking(true);
    chart->installEventFilter(this);
}

bool ChartReadout::showAt(const QPointF &pixel) {
    const std::optional<ReadoutHit> hit = mFinder ? mFinder(pixel) : std::nullopt;
    if (!hit) {
        hide();
        return false;
    }
    mTracer->position->setCoords(hit->x, hit->y);
    mLabel->setText(hit->text);
    const QPointF at = mTracer->position->pixelPosition();
    const QRectF text = QFontMetricsF(mLabel->font())
                            .boundingRect(QRectF(), Qt::TextDontClip | Qt::AlignLeft, hit->text);
    const double w = text.width() + 8, h = text.height() + 4;
    const QRectF area = mChart->axisRect()->rect();
    // Up and to the right of the point, turned back where that leaves the plot area.
    double x = at.x() + 10, y = at.y() - 10 - h;
    if (x + w > area.right())
        x = at.x() - 10 - w;
    if (y < area.top())
        y = at.y() + 10;
    x = std::clamp(x, 0.0, std::max(0.0, mChart->width() - w));
    y = std::clamp(y, 0.0, std::max(0.0, mChart->height() - h));
    mLabel->position->setCoords(std::round(x), std::round(y));
    // The chart's tip ("Double cliquer…") would lie over the values being read.
    if (!mLabel->visible() && QToolTip::isVisible())
        QToolTip::hideText();
    mTracer->setVisible(true);
    mLabel->setVisible(true);
    // The first move repaints the chart once to give the layer its buffer; later moves repaint
    // that layer alone.
    mChart->layer(readoutLayerName)->setMode(QCPLayer::lmBuffered);
    mChart->layer(readoutLayerName)->replot();
    return true;
}

void ChartReadout::hide() {
    if (!mLabel->visible())
        return;
    mTracer->setVisible(false);
    mLabel->setVisible(false);
    mChart->layer(readoutLayerName)->setMode(QCPLayer::lmLogical);
    mChart->replot(QCustomPlot::rpQueuedReplot);
}

bool ChartReadout::eventFilter(QObject *, QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseMove:
        showAt(static_cast<QMouseEvent *>(event)->position());
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        hide();
        break;
    case QEvent::ToolTip:
        return mLabel->visible(); // no tip over a readout: it comes where the mouse rests apart
    default:
        break;
    }
    return false;
}

// ---- Context menu ---------------------------------------------------------------------------

QMenu *ChartMenu(QCustomPlot *chart) {
    const QString name = QStringLiteral("chartMenu");
    if (auto *menu = chart->findChild<QMenu *>(name, Qt::FindDirectChildrenOnly))
        return menu;
    auto *menu = new QMenu(chart);
    menu->setObjectName(name);
    chart->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(chart, &QWidget::customContextMenuRequested, menu,
                     [menu, chart](const QPoint &at) { menu->popup(chart->mapToGlobal(at)); });
    return menu;
}

// ---- Reference curves -----------------------------------------------------------------------

ReferenceCurves::ReferenceCurves(QObject *parent)
    : QObject(parent), freezeAction(new QAction(QStringLiteral("Figer comme référence"), this)),
      clearAction(new QAction(QStringLiteral("Effacer la référence"), this)) {
    clearAction->setEnabled(false);
    connect(freezeAction, &QAction::triggered, this, &ReferenceCurves::freeze);
    connect(clearAction, &QAction::triggered, this, &ReferenceCurves::clear);
}

void ReferenceCurves::addChart(
    QCustomPlot *chart, const std::vector<std::pair<QCPAbstractPlottable *, QColor>> &curves) {
    mCharts.push_back(chart);
    for (const auto &[live, light] : curves) {
        QCPAbstractPlottable *frozen;
        if (auto *curve = qobject_cast<QCPCurve *>(live)) {
            auto *twin = new QCPCurve(chart->xAxis, chart->yAxis);
            twin->setPen(QPen(light, curve->pen().widthF()));
            twin->setScatterStyle(curve->scatterStyle());
            twin->setLineStyle(curve->lineStyle());
            frozen = twin;
        } else if (auto *points = qobject_cast<PointSeries *>(live)) {
            frozen = AddPointSeries(chart, live->name(), light,
                                    int(std::lround(points->scatterStyle().size() / 2)));
        } else if (qobject_cast<EnvelopeSeries *>(live)) {
            frozen = AddEnvelopeSeries(chart, live->name(), light);
        } else {
            frozen = AddLineSeries(chart, live->name(), light);
        }
        frozen->setName(live->name());
        frozen->removeFromLegend();
        frozen->setLayer(referenceLayerName);
        mTwins.push_back({live, frozen});
    }
    QMenu *menu = ChartMenu(chart);
    menu->addAction(freezeAction);
    menu->addAction(clearAction);
}

void ReferenceCurves::freeze() {
    for (const Twin &t : mTwins) {
        if (auto *curve = qobject_cast<QCPCurve *>(t.live)) {
            static_cast<QCPCurve *>(t.frozen)->data()->set(*curve->data());
            continue;
        }
        auto *live = static_cast<QCPGraph *>(t.live);
        if (qobject_cast<PointSeries *>(t.frozen) || qobject_cast<EnvelopeSeries *>(t.frozen)) {
            const SeriesSamples samples(live);
            std::vector<double> x(samples.size()), y(samples.size());
            for (std::size_t i = 0; i < samples.size(); ++i)
                x[i] = samples.key(i), y[i] = samples.value(i);
            SetSeriesData(static_cast<QCPGraph *>(t.frozen), x.data(), y.data(), x.size());
        } else {
            static_cast<QCPGraph *>(t.frozen)->data()->set(*live->data());
        }
    }
    mSet = true;
    mSettings = SettingsCaption();
    // A print of the chart says which loop the reference was drawn from.
    const QString loop = LoopCaption();
    for (QCustomPlot *chart : mCharts)
        SetReferenceCaption(chart, loop);
    clearAction->setEnabled(true);
    emit changed();
    replotAll();
}

void ReferenceCurves::clear() {
    for (const Twin &t : mTwins) {
        if (auto *curve = qobject_cast<QCPCurve *>(t.frozen))
            curve->data()->clear();
        else
            ClearSeries(static_cast<QCPGraph *>(t.frozen));
    }
    mSet = false;
    mSettings.clear();
    for (QCustomPlot *chart : mCharts)
        SetReferenceCaption(chart, QString());
    clearAction->setEnabled(false);
    emit changed();
    replotAll();
}

QCPAbstractPlottable *ReferenceCurves::twinOf(const QCPAbstractPlottable *live) const {
    for (const Twin &t : mTwins)
        if (t.live == live)
            return t.frozen;
    return nullptr;
}

QCPGraph *ReferenceCurves::twinOf(const QCPGraph *live) const {
    return qobject_cast<QCPGraph *>(twinOf(static_cast<const QCPAbstractPlottable *>(live)));
}

QString ReferenceCurves::legendText() const {
    if (!mSet)
        return QString();
    return mSettings.isEmpty() ? QStringLiteral("Référence")
                               : QStringLiteral("Référence : ") + mSettings;
}

void ReferenceCurves::replotAll() {
    for (QCustomPlot *chart : mCharts)
        chart->replot(QCustomPlot::rpQueuedReplot);
}

AidTextBlock *AddReferenceLegend(QCustomPlot *chart, ReferenceCurves *reference,
                                 const QCPGraph *twin, std::vector<QCPGraph *> avoided) {
    auto *legend = new AidTextBlock(chart);
    legend->setAvoided(std::move(avoided));
    QObject::connect(reference, &ReferenceCurves::changed, legend, [=] {
        legend->setKeys({QPen(twin->pen().color(), 2)});
        const QString text = reference->legendText();
        legend->setLines(text.isEmpty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{text.toStdString()});
    });
    return legend;
}
