#include "WindowPlacement.h"

#include <QEvent>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <algorithm>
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

WindowPlacer::WindowPlacer(QWidget *main, std::vector<QWidget *> windows)
    : QObject(main), main_(main), windows_(std::move(windows)) {
    for (QWidget *w : windows_)
        w->installEventFilter(this);
}

bool WindowPlacer::eventFilter(QObject *watched, QEvent *event) {
    // The show event comes before the window is on screen: moved now, it appears in its place.
    if (event->type() == QEvent::Show) {
        auto *window = static_cast<QWidget *>(watched);
        if (std::find(placed_.begin(), placed_.end(), window) == placed_.end() &&
            std::find(windows_.begin(), windows_.end(), window) != windows_.end()) {
            place(window);
            placed_.push_back(window);
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowPlacer::place(QWidget *window) {
    // A window not yet on screen has no frame yet, and it will get the main window's: frames are
    // worked out from the client areas, which every platform places alike.
    const QRect mainFrame = main_->frameGeometry();
    const QRect inner = main_->geometry();
    const QMargins frameMargins(inner.left() - mainFrame.left(), inner.top() - mainFrame.top(),
                                mainFrame.right() - inner.right(),
                                mainFrame.bottom() - inner.bottom());
    std::vector<QRect> shown;
    for (const QWidget *w : beside_)
        shown.push_back(w->geometry() + frameMargins); // a hidden one comes back where it was
    const int step = std::max(24, frameMargins.top() + frameMargins.left());
    const auto at = PlaceBeside(mainFrame, main_->screen()->availableGeometry(), shown,
                                (window->geometry() + frameMargins).size(), step);
    if (!at)
        return; // where it stood, over the main window anyway: no room to keep clear
    window->setGeometry(
        QRect(*at + QPoint(frameMargins.left(), frameMargins.top()), window->size()));
    beside_.push_back(window);
}
