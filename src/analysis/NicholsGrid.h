#pragma once

#include "NumberFormat.h"

#include <string>
#include <vector>

// The Black chart's grid ("abaque"): curves of constant closed-loop gain |T| and phase arg T,
// T = L/(1 + L), drawn in the open-loop coordinates of the chart (x = phase of L in degrees,
// y = gain of L in dB). They repeat every 360° of open-loop phase; each copy is centred on a
// critical point −180 + k·360.

// The visible part of the chart; the grid is built for it and rebuilt when it changes.
struct NicholsView {
    double phaseMin, phaseMax; // °
    double gainMin, gainMax;   // dB
};

enum class ContourKind { IsoGain, IsoPhase };

// A piece of curve inside the view, ends on its border where the curve leaves it.
struct GridPolyline {
    std::vector<double> phase, gain;
};

struct NicholsContour {
    ContourKind kind;
    double value; // closed-loop gain (dB) or closed-loop phase (°) of the copy around −180°
    std::vector<GridPolyline> pieces; // every copy's visible pieces
};

// Where to write a contour's value: one per visible copy, on the curve.
struct NicholsLabel {
    ContourKind kind;
    double value; // the closed-loop value on that copy (phases shift by 360 with it)
    double phase, gain;
    int priority; // 0 first: drop the higher numbers where labels collide
};

struct NicholsGrid {
    std::vector<NicholsContour> contours;
    std::vector<NicholsLabel> labels;
};

// The closed-loop gains (dB) and phases (°) the grid shows. The phases lie on the right of
// −180°; each also has its mirror image −360 − ψ on the left (−330° for −30°).
inline constexpr double gridGainsDb[] = {-12, -6, -3, -1, 0, 1, 2.3, 3, 6};
inline constexpr double gridPhasesDeg[] = {-1, -5, -10, -20, -30, -50, -90, -120, -150, -180};

// At most this many copies of each curve, those nearest to the view's centre: beyond it the
// grid would be too dense to read and too slow to draw.
inline constexpr int maxGridCopies = 12;

// Which of those the grid draws.
struct GridLevels {
    std::vector<double> gainsDb, phasesDeg; // phases as in gridPhasesDeg, mirrors implied
    bool operator==(const GridLevels &) const = default;
};
GridLevels AllGridLevels();

// The closed-loop gains a printed Black–Nichols chart shows around the critical point, the most
// read first; a chart drawn for reading them keeps them all, however packed.
inline constexpr double abaqueGainsDb[] = {0, 6, 3, 1, 0.5, 0.25, -1, -3, -6, -12, -20, 2.3};

// The contours that stay apart on a chart drawn at this scale (pixels per dB, per degree), the
// most telling first (0 dB, ±3 dB, 6 dB …; −90°, −30°, −150° …); a contour that would pass
// within a few pixels of a kept one where the grid is densest is left out. A scale of 0 (not
// known) keeps all.
GridLevels ReadableGridLevels(double pixelsPerDb, double pixelsPerDeg);

// Empty for a view without area or with bounds that are not finite.
NicholsGrid BuildNicholsGrid(const NicholsView &view, const GridLevels &levels = AllGridLevels());

// One iso-gain curve, any value (the resonance's), with its labels appended to `labels` when
// given.
NicholsContour IsoGainContour(double closedLoopDb, const NicholsView &view,
                              std::vector<NicholsLabel> *labels = nullptr);

// "−3 dB", "−30°".
std::string NicholsLabelText(const NicholsLabel &label, const NumberFormat &format);
