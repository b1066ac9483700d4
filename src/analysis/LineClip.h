#pragma once

// An axis-aligned box in any two coordinates (phase and gain, pixels…), bounds included.
struct ClipBox {
    double xMin, xMax, yMin, yMax;
};

// Liang–Barsky: narrows [t0, t1] to the parameters t where (ax, ay) + t·(dx, dy) lies in `box`.
// False when none does; the caller decides whether a single point (t0 == t1) counts.
bool ClipLine(double ax, double ay, double dx, double dy, const ClipBox &box, double &t0,
              double &t1);

// The part of the segment (ax, ay) → (bx, by) inside `box`, as parameters t0 <= t1 in [0, 1];
// false when the segment misses it.
bool ClipSegment(double ax, double ay, double bx, double by, const ClipBox &box, double &t0,
                 double &t1);
