#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

class QWidget;

// Where the frame of a window of size `frame` goes when it first comes out, all rectangles being
// frames in screen coordinates: the first spot within `available` that covers neither `main` nor
// any of `shown` (the windows already out), to the right of `main` first, then below it;
// failing that, still clear of `main`, the spot that hides least of `shown`, none of their
// title bars (`step` high) if it can, cascaded steps of `step` down and right from the first of
// `shown` among the spots tried. Empty when the screen has no room clear of `main`.
std::optional<QPoint> PlaceBeside(const QRect &main, const QRect &available,
                                  const std::vector<QRect> &shown, const QSize &frame, int step);

// A result window as the placer sees it: its frame in screen coordinates, the frame size it was
// designed at, the smallest frame it accepts, and whether the placer may move it (it put it
// there, and the user has not moved it since).
struct Tile {
    QRect frame;
    QSize design;
    QSize minimum;
    bool movable = true;
};

// The frames of `shown` (the windows already out beside `main`, in the order they came) and,
// last, of `added`, the window coming out. At its design size in the first free spot that
// PlaceBeside finds, the others where they are; failing that, `added` and the movable ones tiled
// over the free area on one side of `main`, each shrunk toward its minimum no more than the room
// asks; failing that, cascaded on one side, each title bar in sight; failing that, `added` alone
// as PlaceBeside puts it at a size one side holds, or a step down and right from one of `shown`,
// over no whole title bar. Empty when there is no room clear of `main` for it, or when
// `available` does not hold `main`.
std::optional<std::vector<QRect>> Arrange(const QRect &main, const QRect &available,
                                          const std::vector<Tile> &shown, const Tile &added,
                                          int step);

// The smallest frame `canResize` accepts, searched up to `design` (which it must accept).
QSize MinimumFrame(bool (*canResize)(int, int), const QSize &design);

// Places each of `windows` the first time it is shown, beside the main window: a window the
// user moved, or one shown again, stays where it is, but those the placer put beside the main
// window are tiled again, and shrunk if need be, when the next one finds no room; on a screen too
// small, a window keeps the position it was given at construction. `canResize` is each window's
// test of a new frame size, which gives its minimum.
class WindowPlacer : public QObject {
public:
    struct Window {
        QWidget *widget;
        bool (*canResize)(int, int);
    };
    WindowPlacer(QWidget *main, std::vector<Window> windows);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place(QWidget *window);

    struct Beside {
        QWidget *widget;
        QSize design, minimum; // frame sizes
        QRect given;           // the client area the placer last gave it
    };

    QWidget *main_;
    std::vector<Window> windows_;
    std::vector<QWidget *> placed_; // in the order they first came out
    std::vector<Beside> beside_;    // those of them placed beside the main window
};
