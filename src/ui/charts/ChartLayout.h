#pragma once

#include <qcustomplot.h>

#include <QString>

#include <optional>

// Chart defaults shared by the result windows: white, no interaction, the locale of the program,
// the plot area framed by the top and right axes (lines only).
void SetUpChart(QCustomPlot *chart);

// QCPAxis::coordToPixel() of a linear axis, inline and with the same arithmetic, for the loops
// that map thousands of points. Made for the axis as it is; none for a logarithmic one.
class LinearPixels {
public:
    static std::optional<LinearPixels> of(const QCPAxis *axis);
    double operator()(double value) const {
        const double offset = mReversed ? mUpper - value : value - mLower;
        return mHorizontal ? offset / mSize * mLength + mStart : mStart - offset / mSize * mLength;
    }

private:
    double mLower = 0, mUpper = 0, mSize = 1;
    int mLength = 0, mStart = 0; // width and left edge, or height and bottom edge
    bool mHorizontal = true, mReversed = false;
};

// Rounding leaves the ends of a logarithmic grid a hair inside its decades (999.9999 for 1000),
// which would drop their labels: an end within 1e-9 of a power of ten is put on it.
void SnapToDecades(QCPAxis *logAxis);

// Lays the chart out at its present size without drawing it: the plot area is then known,
// also while the window is hidden.
void LayOutChart(QCustomPlot *chart);

// Widens both automatic axes of the chart's rect so that marks of `pixels` radius at the
// extremes are drawn whole (uses the on-screen geometry of the plot area).
void WidenForMarks(QCustomPlot *chart, int pixels);
// The same for one linear axis, on the present layout; a range without extent first gets
// ±`flat` around its value (flat > 0).
void PadAxis(QCPAxis *axis, int pixels, double flat);

// The range of a logarithmic axis that the chart can draw, nearest to [lower, upper]: QCustomPlot
// refuses ranges beyond 1e250 or whose ends are more than about 1e300 apart, and would keep
// its old view. The upper end is kept, the lower one raised if need be.
QCPRange DrawableLogRange(double lower, double upper);

// Sets both axes of the chart's rect so that the box [left, right] × [bottom, top] shows whole,
// centred, with one unit as long across as up (a circle stays round), for the plot area's
// on-screen geometry. The view hangs on the box and the chart's size only, never on what was
// shown before; where no fit leaves its labels the room it was made for, the plot area keeps the
// room of the widest ones.
void SetEqualScaleRanges(QCustomPlot *chart, double left, double right, double bottom, double top);

// The width, in pixels, that a vertical axis needs to draw `label` in its tick label font.
int LabelWidth(const QCPAxis *axis, const QString &label);

// Fixes the room of a left axis so that its labels get `labelWidth` pixels, whatever they are:
// charts side by side then start their plot areas at the same place.
void ReserveLabelWidth(QCPAxis *leftAxis, int labelWidth);
