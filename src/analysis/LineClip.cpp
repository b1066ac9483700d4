#include "LineClip.h"

#include <algorithm>

bool ClipLine(double ax, double ay, double dx, double dy, const ClipBox &box, double &t0,
              double &t1) {
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - box.xMin, box.xMax - ax, ay - box.yMin, box.yMax - ay};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1)
            return false;
    }
    return true;
}

bool ClipSegment(double ax, double ay, double bx, double by, const ClipBox &box, double &t0,
                 double &t1) {
    t0 = 0.0, t1 = 1.0;
    return ClipLine(ax, ay, bx - ax, by - ay, box, t0, t1);
}
