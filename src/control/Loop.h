#pragma once

#include "Polynomial.h"

// C(s) = K·(1 + ωi/s + (s/ωd)/(1 + s/(N·ωd))) over the common denominator s·(s + N·ωd):
// Cn = K·[N·ωi·ωd, N·ωd + ωi, N + 1], Cd = [0, N·ωd, 1] (ascending powers).
struct Corrector {
    Polynomial Cn, Cd;
};

// Unity-feedback closed loop from the reference: Y/R = P/Q, U/R = M/Q, Q monic.
struct ClosedLoop {
    Polynomial P, M, Q;
};

// Open loop C·G·e^(−τ·s) = numerator/denominator·e^(−delay·s), not normalised.
struct OpenLoop {
    Polynomial numerator, denominator;
    double delay = 0.0; // τ, s
};

// The coefficients above, unchecked: for callers that check the products they make of them.
Corrector CorrectorCoefficients(double K, double wi, double wd, double N);

// From finite inputs. Each builder throws FloatError (overflow) when a coefficient is not finite.
Corrector BuildCorrector(double K, double wi, double wd, double N);

// Requires 1 <= Gn.count <= Gd.count. Throws FloatError (division by zero) when the
// normalising coefficient Q[nDen + 1] is zero.
ClosedLoop BuildClosedLoop(const Polynomial &Cn, const Polynomial &Cd, const Polynomial &Gn,
                           const Polynomial &Gd);

OpenLoop BuildOpenLoop(const Polynomial &Cn, const Polynomial &Cd, const Polynomial &Gn,
                       const Polynomial &Gd);

// The plant a run can simulate: 1 <= nNum <= nDen, and small enough for the simulator's
// 16-bit order (nDen + 1 states).
bool PlantIsRunnable(const Polynomial &Gn, const Polynomial &Gd);
