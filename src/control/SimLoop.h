#pragma once

#include "Polynomial.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum class AntiWindup {
    None,
    Clamping,        // the integral holds while the actuator saturates and the error pushes on
    BackCalculation, // the integral is pulled back by (u − v)/(K·Tt)
};

// The set point from t = 0: r = 1, r = t or r = t²/2.
enum class SetPoint { Step, Ramp, Parabola };

// r(t) for t >= 0.
inline double SetPointAt(SetPoint shape, double t) {
    return shape == SetPoint::Step ? 1.0 : shape == SetPoint::Ramp ? t : 0.5 * t * t;
}

// What the loop meets beyond the linear step of the set point. The defaults are neutral: the
// loop-level run then gives the closed-loop step response, up to rounding.
struct LoopRealism {
    double disturbance = 0.0;     // A, a step added at the plant input
    double disturbanceTime = 0.0; // t_d, s
    double noiseSigma = 0.0;      // standard deviation of the measurement noise
    bool saturation = false;
    double uMin = -1.0, uMax = 1.0; // the actuator's limits, when saturation is on
    AntiWindup antiWindup = AntiWindup::None;
    bool automaticTracking = true; // Tt = √(Ti·Td), or Ti without a derivative
    double trackingTime = 1.0;     // Tt, s, when not automatic
    double b = 1.0, c = 1.0;       // set-point weights of the proportional and derivative terms
    SetPoint setPoint = SetPoint::Step;

    // Some setting changes the response: the step chart then shows the loop-level run.
    bool active() const;
    bool operator==(const LoopRealism &) const = default;
};

// Every series has one entry per chart point, laid out as the closed-loop step response's: the
// values at 0 twice (r = 0, then r = 1), then one sample per period up to the first t >= Tmax.
struct LoopSeries {
    std::vector<double> t, y, u, e;  // e = r − y, u what the actuator delivers
    std::vector<double> demand;      // v, the corrector's demand before the limits
    std::vector<double> measurement; // y + n, what the corrector sees
    void clear();
    std::size_t size() const { return t.size(); }
};

// The noise is drawn from this seed on every run: the same settings give the same curve.
inline constexpr std::uint64_t LoopNoiseSeed = 0x5049443a62727569ULL;

// The tracking time back-calculation uses: Tt = 1/√(ωi·ωd) with a derivative (N ≠ 0, ωd > 0),
// 1/ωi without one; 1 without integral action, where it does not matter.
double AutomaticTrackingTime(double wi, double wd, double N);

// The loop simulated signal by signal, with the same RK4 and step as the closed-loop run: the
// plant Gn/Gd in controllable canonical form (a biproper plant has a direct term), the corrector
// C(s) = K·(1 + ωi/s + (s/ωd)/(1 + s/(N·ωd))) by its states
//   ẋi = ωi·(r − ym),  ẋf = N·ωd·(c·r − ym − xf),
//   v = K·(b·r − ym) + K·xi + K·N·(c·r − ym − xf),  u = sat(v),
// the plant driven by u + d, ym = y + n. The disturbance d and the noise n hold their value at
// the start of each period over it: the noise is drawn once per sample, and a disturbance at
// t_d acts from the first sample at or after t_d, as the set point's step does from 0.
// Throws FloatError: division by zero when the plant's denominator is zero, the plant is
// improper or the loop has no solution at an instant (1 + K·(N + 1)·G(∞) = 0); overflow at
// the first sample that is not finite, with every sample before it left in `out`.
// With a delay τ > 0 the plant is driven by u + d of τ earlier (0 before the step): the history
// of that input is kept one sample a period and interpolated for the RK4 stages.
void ComputeLoopResponse(double K, double wi, double wd, double N, const Polynomial &Gn,
                         const Polynomial &Gd, const LoopRealism &realism, double Tmax, double dt,
                         LoopSeries &out, double delay = 0.0);
