#include "WindowPlacement.h"

#include <QEvent>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <numeric>
#include <tuple>

namespace {
constexpr int gap = 6; // between two frames placed side by side
} // namespace

std::optional<QPoint> PlaceBeside(const QRect &main, const QRect &available,
                                  const std::vector<QRect> &shown, const QSize &frame, int step) {
    const auto clearOfMain = [&](const QPoint &at) {
        const QRect r(at, frame);
        return available.contains(r) && !r.intersects(main);
    };
    // How much of the windows already out a frame at `at` would hide, and whether it would hide
    // a title bar, by which a window is brought back to the front or moved.
    struct Hidden {
        bool titleBar = false;
        long long area = 0;
        bool operator<(const Hidden &o) const {
            return std::tie(titleBar, area) < std::tie(o.titleBar, o.area);
        }
    };
    const auto hidden = [&](const QPoint &at) {
        const QRect r(at, frame);
        Hidden h;
        for (const QRect &s : shown) {
            h.titleBar = h.titleBar || r.intersects(QRect(s.topLeft(), QSize(s.width(), step)));
            const QRect over = r.intersected(s);
            h.area += (long long)over.width() * over.height();
        }
        return h;
    };

    // Beside the main window, and beside or below each window already out.
    // Below it, the window starts under its left edge, or ends at the screen's right edge.
    const int belowLeft =
        std::max(available.left(), std::min(main.left(), available.right() + 1 - frame.width()));
    std::vector<QPoint> spots = {{main.right() + 1 + gap, std::max(main.top(), available.top())},
                                 {belowLeft, main.bottom() + 1 + gap}};
    for (const QRect &s : shown) {
        spots.emplace_back(s.right() + 1 + gap, s.top());
        spots.emplace_back(s.left(), s.bottom() + 1 + gap);
    }
    // To the right of the main window first, then below it; in each, the highest, then the
    // leftmost spot.
    std::stable_sort(spots.begin(), spots.end(), [&](const QPoint &a, const QPoint &b) {
        return std::make_tuple(a.x() <= main.right(), a.y(), a.x()) <
               std::make_tuple(b.x() <= main.right(), b.y(), b.x());
    });
    for (const QPoint &at : spots)
        if (clearOfMain(at) && hidden(at).area == 0)
            return at;

    // No free room: the spot that hides least of the others, their title bars in sight if it
    // can. Beside the spots above, the screen's lower corners right of the main window, and
    // cascaded steps down and right from the first window out.
    spots.emplace_back(available.right() + 1 - frame.width(),
                       available.bottom() + 1 - frame.height());
    spots.emplace_back(main.right() + 1 + gap, available.bottom() + 1 - frame.height());
    for (int k = 1; k <= int(shown.size()); ++k)
        spots.push_back(shown.front().topLeft() + QPoint(k * step, k * step));
    std::optional<QPoint> least;
    Hidden leastHidden;
    for (const QPoint &at : spots) {
        if (!clearOfMain(at))
            continue;
        const Hidden h = hidden(at);
        if (!least || h < leastHidden) {
            least = at;
            leastHidden = h;
        }
    }
    return least;
}

namespace {
// Sizes along one direction that add up to no more than `total`: the desired ones if they fit,
// else each scaled down by one factor but none below its minimum. Empty if the minimums do not fit.
std::optional<std::vector<int>> Share(int total, const std::vector<int> &desired,
                                      const std::vector<int> &minimum) {
    const auto sum = [](const std::vector<int> &v) {
        return std::accumulate(v.begin(), v.end(), 0);
    };
    if (sum(minimum) > total)
        return std::nullopt;
    if (sum(desired) <= total)
        return desired;
    const auto scaled = [&](double factor) {
        std::vector<int> out(desired.size());
        for (std::size_t i = 0; i < desired.size(); ++i)
            out[i] = std::max(minimum[i], int(desired[i] * factor));
        return out;
    };
    double low = 0, high = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2;
        (sum(scaled(mid)) <= total ? low : high) = mid;
    }
    return scaled(low);
}

// How well a tiling keeps the windows' sizes: first its most shrunk window, then all of them.
struct Kept {
    double least = -1, total = 0;
    bool operator<(const Kept &o) const {
        return least < o.least - 1e-9 || (least < o.least + 1e-9 && total < o.total - 1e-9);
    }
};

// Frames for `tiles` in shelves across `region`: rows of them top to bottom, or, `columns`,
// columns left to right; `breaks` marks after which tile a shelf ends. Sizes as given in
// `tiles`, transposed for columns. Empty if a minimum does not fit.
std::optional<std::vector<QRect>> Shelves(const QRect &region, const std::vector<Tile> &tiles,
                                          unsigned breaks, bool columns) {
    const auto along = [columns](const QSize &s) { return columns ? s.height() : s.width(); };
    const auto across = [columns](const QSize &s) { return columns ? s.width() : s.height(); };
    const int length = columns ? region.height() : region.width();
    const int depth = columns ? region.width() : region.height();
    std::vector<std::vector<std::size_t>> shelves(1);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        shelves.back().push_back(i);
        if (i + 1 < tiles.size() && (breaks >> i & 1u))
            shelves.emplace_back();
    }
    std::vector<int> desiredDepth, minimumDepth;
    for (const auto &shelf : shelves) {
        int d = 0, m = 0;
        for (std::size_t i : shelf) {
            d = std::max(d, across(tiles[i].design));
            m = std::max(m, across(tiles[i].minimum));
        }
        desiredDepth.push_back(d);
        minimumDepth.push_back(m);
    }
    const auto depths = Share(depth - gap * int(shelves.size() - 1), desiredDepth, minimumDepth);
    if (!depths)
        return std::nullopt;
    std::vector<QRect> frames(tiles.size());
    int offset = 0;
    for (std::size_t k = 0; k < shelves.size(); ++k) {
        std::vector<int> desired, minimum;
        for (std::size_t i : shelves[k]) {
            desired.push_back(along(tiles[i].design));
            minimum.push_back(along(tiles[i].minimum));
        }
        const auto lengths = Share(length - gap * int(shelves[k].size() - 1), desired, minimum);
        if (!lengths)
            return std::nullopt;
        int position = 0;
        for (std::size_t j = 0; j < shelves[k].size(); ++j) {
            const Tile &t = tiles[shelves[k][j]];
            const int a = (*lengths)[j], b = std::min(across(t.design), (*depths)[k]);
            frames[shelves[k][j]] =
                columns ? QRect(offset, position, b, a) : QRect(position, offset, a, b);
            position += a + gap;
        }
        offset += (*depths)[k] + gap;
    }
    return frames;
}

// The best tiling of `tiles` in `region`, its frames relative to the region's corner, their
// order kept; empty if none fits their minimums.
std::optional<std::vector<QRect>> Tiling(const QRect &region, const std::vector<Tile> &tiles,
                                         Kept &kept) {
    std::optional<std::vector<QRect>> best;
    std::vector<std::size_t> order(tiles.size());
    std::iota(order.begin(), order.end(), 0);
    do { // a handful of windows: every order, every split into shelves, rows then columns
        std::vector<Tile> ordered;
        for (std::size_t i : order)
            ordered.push_back(tiles[i]);
        for (bool columns : {false, true})
            for (unsigned breaks = 0; breaks < 1u << (tiles.size() - 1); ++breaks) {
                const auto frames = Shelves(region, ordered, breaks, columns);
                if (!frames)
                    continue;
                Kept k;
                for (std::size_t i = 0; i < tiles.size(); ++i) {
                    const QSize &d = ordered[i].design;
                    const double ratio = double((*frames)[i].width()) * (*frames)[i].height() /
                                         (double(d.width()) * d.height());
                    k.least = i == 0 ? ratio : std::min(k.least, ratio);
                    k.total += ratio;
                }
                if (!best || kept < k) {
                    kept = k;
                    best = std::vector<QRect>(tiles.size());
                    for (std::size_t i = 0; i < tiles.size(); ++i)
                        (*best)[order[i]] = (*frames)[i];
                }
            }
    } while (std::next_permutation(order.begin(), order.end()));
    return best;
}

// The free areas on each side of `main`, right first, then below, left, above.
std::vector<QRect> Sides(const QRect &main, const QRect &available) {
    std::vector<QRect> sides = {
        QRect(QPoint(main.right() + 1 + gap, available.top()), available.bottomRight()),
        QRect(QPoint(available.left(), main.bottom() + 1 + gap), available.bottomRight()),
        QRect(available.topLeft(), QPoint(main.left() - 1 - gap, available.bottom())),
        QRect(available.topLeft(), QPoint(available.right(), main.top() - 1 - gap))};
    std::erase_if(sides, [](const QRect &r) { return r.width() <= 0 || r.height() <= 0; });
    return sides;
}
} // namespace

QSize MinimumFrame(bool (*canResize)(int, int), const QSize &design) {
    const auto least = [](int high, auto accepts) { // the first accepted, all above it accepted
        int low = 0;
        while (high - low > 1) {
            const int mid = (low + high) / 2;
            (accepts(mid) ? high : low) = mid;
        }
        return high;
    };
    return {least(design.width(), [&](int w) { return canResize(w, design.height()); }),
            least(design.height(), [&](int h) { return canResize(design.width(), h); })};
}

std::optional<std::vector<QRect>> Arrange(const QRect &main, const QRect &available,
                                          const std::vector<Tile> &shown, const Tile &added,
                                          int step) {
    // A screen that does not hold the main window has no side of it to tile.
    if (!available.contains(main))
        return std::nullopt;
    std::vector<QRect> frames;
    for (const Tile &t : shown)
        frames.push_back(t.frame);
    if (const auto at = PlaceBeside(main, available, frames, added.design, step)) {
        const QRect frame(*at, added.design);
        if (std::none_of(frames.begin(), frames.end(),
                         [&](const QRect &f) { return f.intersects(frame); })) {
            frames.push_back(frame);
            return frames;
        }
    }

    // Tiled on the side that keeps them largest, clear of the windows the user placed.
    std::vector<Tile> tiles;
    std::vector<std::size_t> which; // their places in `frames`, the added one last
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i].movable) {
            tiles.push_back(shown[i]);
            which.push_back(i);
        }
    tiles.push_back(added);
    which.push_back(shown.size());
    frames.push_back(QRect());
    std::optional<std::vector<QRect>> best;
    QPoint corner;
    Kept bestKept;
    for (const QRect &side : Sides(main, available)) {
        const bool clear = std::none_of(shown.begin(), shown.end(), [&](const Tile &t) {
            return !t.movable && t.frame.intersects(side);
        });
        Kept kept;
        const auto tiling = clear ? Tiling(side, tiles, kept) : std::nullopt;
        if (!tiling || (best && !(bestKept < kept)))
            continue;
        // Against the main window, level with it where the room allows.
        QRect extent;
        for (const QRect &r : *tiling)
            extent |= r;
        const bool beside = side.top() == available.top() && side.bottom() == available.bottom();
        const int x = side.right() < main.left() ? side.right() + 1 - extent.width()
                      : beside
                          ? side.left()
                          : std::clamp(main.left(), side.left(), side.right() + 1 - extent.width());
        const int y = side.top() > main.top() ? side.top()
                      : !beside
                          ? side.bottom() + 1 - extent.height()
                          : std::clamp(main.top(), side.top(), side.bottom() + 1 - extent.height());
        best = tiling;
        corner = QPoint(x, y);
        bestKept = kept;
    }
    if (best) {
        for (std::size_t i = 0; i < which.size(); ++i)
            frames[which[i]] = (*best)[i].translated(corner);
        return frames;
    }

    // No tiling: cascaded on the side that keeps them largest, each one's title bar in sight.
    for (const QRect &side : Sides(main, available)) {
        const int offsets = step * int(tiles.size() - 1);
        const QSize room(side.width() - offsets, side.height() - offsets);
        Kept kept;
        std::vector<QRect> cascade;
        for (const Tile &t : tiles) {
            const QSize size = t.design.boundedTo(room);
            if (size.width() < t.minimum.width() || size.height() < t.minimum.height())
                break;
            const double ratio = double(size.width()) * size.height() /
                                 (double(t.design.width()) * t.design.height());
            kept.least = cascade.empty() ? ratio : std::min(kept.least, ratio);
            kept.total += ratio;
            const int k = int(cascade.size());
            cascade.emplace_back(side.topLeft() + QPoint(k * step, k * step), size);
        }
        if (cascade.size() < tiles.size() || (best && !(bestKept < kept)))
            continue;
        best = cascade;
        bestKept = kept;
    }
    if (best) {
        for (std::size_t i = 0; i < which.size(); ++i)
            frames[which[i]] = (*best)[i];
        return frames;
    }

    // Nor room to cascade them all: the new one alone, where it hides least of the others at a
    // size one side holds, or a step down and right from one of them; never over a whole title bar.
    frames.pop_back();
    // A title bar stays in sight by its start, where its icon and title are.
    const auto hidesATitleBar = [&](const QRect &r) {
        return std::any_of(frames.begin(), frames.end(), [&](const QRect &f) {
            return r.intersects(QRect(f.topLeft(), QSize(std::min(f.width(), 3 * step), step)));
        });
    };
    const auto fits = [&](const QRect &r) {
        return available.contains(r) && !r.intersects(main) && r.width() >= added.minimum.width() &&
               r.height() >= added.minimum.height() && !hidesATitleBar(r);
    };
    std::vector<QRect> spots;
    for (const QRect &side : Sides(main, available)) {
        const QSize size = added.design.boundedTo(side.size());
        if (const auto at = PlaceBeside(main, available, frames, size, step))
            spots.emplace_back(*at, size);
    }
    for (auto f = frames.rbegin(); f != frames.rend(); ++f) {
        const QPoint at = f->topLeft() + QPoint(step, step);
        spots.emplace_back(at, added.design.boundedTo(QSize(available.right() + 1 - at.x(),
                                                            available.bottom() + 1 - at.y())));
    }
    for (const QRect &spot : spots)
        if (fits(spot)) {
            frames.push_back(spot);
            return frames;
        }
    return std::nullopt;
}

WindowPlacer::WindowPlacer(QWidget *main, std::vector<Window> windows)
    : QObject(main), main_(main), windows_(std::move(windows)) {
    for (const Window &w : windows_)
        w.widget->installEventFilter(this);
}

bool WindowPlacer::eventFilter(QObject *watched, QEvent *event) {
    // The show event comes before the window is on screen: moved now, it appears in its place.
    if (event->type() == QEvent::Show) {
        auto *window = static_cast<QWidget *>(watched);
        if (std::find(placed_.begin(), placed_.end(), window) == placed_.end() &&
            std::any_of(windows_.begin(), windows_.end(),
                        [window](const Window &w) { return w.widget == window; })) {
            place(window);
            placed_.push_back(window);
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowPlacer::place(QWidget *window) {
    // A window not yet on screen has no frame yet, and it will get the main window's: frames are
    // worked out from the client areas, which every platform places alike.
    QRect mainFrame = main_->frameGeometry();
    const QRect inner = main_->geometry();
    QMargins frameMargins(inner.left() - mainFrame.left(), inner.top() - mainFrame.top(),
                          mainFrame.right() - inner.right(), mainFrame.bottom() - inner.bottom());
    // Before the window manager has framed the main window (a file opened at start-up), its
    // frame is not known yet: a title bar and thin borders, as most draw them, are assumed.
    if (frameMargins.isNull() && main_->windowHandle() && !main_->windowHandle()->isExposed()) {
        frameMargins = QMargins(4, 30, 4, 4);
        mainFrame = inner + frameMargins;
    }
    // A window manager may nudge a window by a few pixels to keep it whole: not a user's move.
    const auto nudged = [](const QRect &now, const QRect &given) {
        constexpr int slack = 12;
        return std::abs(now.left() - given.left()) <= slack &&
               std::abs(now.top() - given.top()) <= slack &&
               std::abs(now.right() - given.right()) <= slack &&
               std::abs(now.bottom() - given.bottom()) <= slack;
    };
    std::vector<Tile> shown;
    for (const Beside &b : beside_) // a hidden one comes back where it was
        shown.push_back({b.widget->geometry() + frameMargins, b.design, b.minimum,
                         nudged(b.widget->geometry(), b.given)});
    const auto canResize =
        std::find_if(windows_.begin(), windows_.end(), [window](const Window &w) {
            return w.widget == window;
        })->canResize;
    const QSize design = (window->geometry() + frameMargins).size();
    // The window tests the frame it is given as its own frame: while its frame is unknown, its
    // client area alone. Either way, a client area that passes is safe.
    const QSize border(frameMargins.left() + frameMargins.right(),
                       frameMargins.top() + frameMargins.bottom());
    const Tile added{
        window->geometry() + frameMargins, design,
        canResize ? (MinimumFrame(canResize, design) + border).boundedTo(design) : design, true};
    const int step = std::max(24, frameMargins.top() + frameMargins.left());

    const auto frames =
        Arrange(mainFrame, main_->screen()->availableGeometry(), shown, added, step);
    if (!frames)
        return; // where it stood, over the main window anyway: no room to keep clear
    beside_.push_back({window, added.design, added.minimum, {}});
    for (std::size_t i = 0; i < beside_.size(); ++i) {
        Beside &b = beside_[i];
        const QRect client = (*frames)[i] - frameMargins;
        if (i + 1 < beside_.size() && b.widget->geometry() == client)
            continue;
        b.widget->setGeometry(client);
        b.given = b.widget->geometry();
    }
}
