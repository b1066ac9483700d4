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

// Places each of `windows` the first time it is shown, beside the main window: a window the
// user moved, or one shown again, stays where it is; on a screen too small, a window keeps the
// position it was given at construction.
class WindowPlacer : public QObject {
public:
    WindowPlacer(QWidget *main, std::vector<QWidget *> windows);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place(QWidget *window);

    QWidget *main_;
    std::vector<QWidget *> windows_;
    std::vector<QWidget *> placed_; // in the order they first came out
    std::vector<QWidget *> beside_; // those of them placed beside the main window
};
