#pragma once

#include <QColor>

// The colours of what the windows draw over their series, in one table: a margin, a grid or a
// label keeps its colour from one window to the next. The series' own colours stay with their
// window's layout.
namespace ChartColours {
// The margins, on the Black locus and on the Bode curves alike.
inline constexpr QColor phaseMargin(0, 150, 0);
inline constexpr QColor gainMargin(170, 0, 170);

// The step response's marks.
inline constexpr QColor peak(170, 70, 0);
inline constexpr QColor rise(120, 0, 150);
inline constexpr QColor setPoint(90, 90, 90);
inline constexpr QColor settlingBand(120, 120, 120);
// The loop-level run's: the noisy measurement behind Y, the actuator's limits, the disturbance.
inline constexpr QColor measurement(255, 185, 185);
inline constexpr QColor actuatorLimit(0, 0, 128);
inline constexpr QColor disturbance(150, 90, 0);

// The asymptotic Bode lines and their corners.
inline constexpr QColor asymptote(200, 0, 60);

// The Bode phase's −180° line.
inline constexpr QColor phaseLine(150, 150, 150);

// The pole map: the root locus, the poles of both loops and the crossings of the axis.
inline constexpr QColor branch(40, 70, 190);
inline constexpr QColor openLoop(0, 0, 128);
inline constexpr QColor closedLoop(220, 0, 0);
inline constexpr QColor crossing(170, 0, 170);

// The Black window's Nichols grid and what it marks on the locus.
inline constexpr QColor isoGain(185, 185, 185);
inline constexpr QColor isoPhase(210, 210, 210);
inline constexpr QColor resonance(230, 120, 0);
inline constexpr QColor locusLine(120, 120, 255);
inline constexpr QColor pulsation(40, 40, 140);

// The Nyquist diagram's modulus margin: the circle round −1 that touches the locus.
inline constexpr QColor modulusMargin(0, 130, 170);

// The pulsation pointed at on another frequency chart.
inline constexpr QColor linkedPulsation(200, 90, 0);

// The pole map's damping grid.
inline constexpr QColor axis(120, 120, 120);
inline constexpr QColor dampingRay(205, 205, 215);
inline constexpr QColor pulsationCircle(215, 215, 205);

// Grid labels and text blocks, on a ground the grid still shows through.
inline constexpr QColor gridLabel(110, 110, 110);
inline constexpr QColor labelGround(255, 255, 255, 200);
inline constexpr QColor blockFrame(170, 170, 170);
inline constexpr QColor blockWarning(200, 0, 0);

// The caption above a copied, printed or exported chart.
inline constexpr QColor caption(60, 60, 60);

// The readout beside the pointer.
inline constexpr QColor readoutGround(255, 255, 225, 235);
inline constexpr QColor readoutFrame(120, 120, 120);
} // namespace ChartColours
