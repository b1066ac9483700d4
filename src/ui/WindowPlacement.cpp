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
    const auto free = [&](const QPoint &at) {
        const QRect r(at, frame);
        return clearOfMain(at) && std::none_of(shown.begin(), shown.end(),
                                               [&](const QRect &s) { return s.intersects(r); });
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
        if (free(at))
            return at;

    // No free room: over the others, each title bar left in sight.
    for (int k = 1; k <= int(shown.size()); ++k) {
        const QPoint at = shown.front().topLeft() + QPoint(k * step, k * step);
        const bool taken = std::any_of(shown.begin(), shown.end(),
                                       [&](const QRect &s) { return s.topLeft() == at; });
        if (!taken && clearOfMain(at))
            return at;
    }
    return std::nullopt;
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
