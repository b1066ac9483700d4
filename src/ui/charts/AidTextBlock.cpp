#include "AidTextBlock.h"

#include "AidNumbers.h"
#include "ChartColours.h"
#include "ChartLayers.h"
#include "ChartLayout.h"
#include "ChartSeries.h"
#include "ChartSketch.h"
#include "PlotInternals.h"

#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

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

AidTextBlock::AidTextBlock(QCustomPlot *chart) : QCPItemText(chart) {
    setLayer(aidsLayerName);
    setSelectable(false);
    position->setType(QCPItemPosition::ptAbsolute);
    setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    setPadding(QMargins(6, 4, 6, 4));
    setBrush(ChartColours::labelGround);
    setPen(QPen(ChartColours::blockFrame));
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
        const auto each = [&](auto &&toPixel) {
            for (auto it = data->constBegin(); it != data->constEnd(); ++it) {
                const bool finite = std::isfinite(it->key) && std::isfinite(it->value);
                points.state.push_back(finite ? Points::mapped : Points::gap);
                points.at.push_back(finite ? toPixel(it->key, it->value) : QPointF());
            }
        };
        const auto key = LinearPixels::of(c->keyAxis()), value = LinearPixels::of(c->valueAxis());
        if (key && value && c->keyAxis()->orientation() == Qt::Horizontal)
            each([k = *key, v = *value](double x, double y) { return QPointF(k(x), v(y)); });
        else if (key && value)
            each([k = *key, v = *value](double x, double y) { return QPointF(v(y), k(x)); });
        else
            each([c](double x, double y) { return c->coordsToPixels(x, y); });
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
                                                 double padX, double padY, Layouts &kept) {
    constexpr double smallest = 7;
    const QFont asked = mainFont();
    const QPaintDevice *device = painter->device();
    const int dpiX = device ? device->logicalDpiX() : 0, dpiY = device ? device->logicalDpiY() : 0;
    const auto fits = [&](const Layout &l) {
        return l.text == mText && l.font == asked && l.roomX == roomX && l.roomY == roomY &&
               l.padX == padX && l.padY == padY && l.dpiX == dpiX && l.dpiY == dpiY;
    };
    if (!fits(kept.last) && fits(kept.before))
        std::swap(kept.last, kept.before);
    if (fits(kept.last)) {
        painter->setFont(kept.last.shown);
        return kept.last;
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
    kept.before = std::move(kept.last);
    Layout &l = kept.last;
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
               ++mLayoutsMade};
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

    const Layout &natural = layout(painter, roomX, roomY, padX, padY, mLayouts);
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
        const Layout &narrow = layout(painter, roomX / 2, roomY, padX, padY, mNarrowLayouts);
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
            painter->setBrush(brush);
            FillInBands(painter, boxRect);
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
