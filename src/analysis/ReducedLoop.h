#pragma once

#include "Loop.h"
#include "Roots.h"

// The open loop without the power of s its two polynomials share: the same ratio for ω > 0,
// without the roots at ω = 0 and the underflow near it. Both polynomials are scaled by one power
// of two, so that their largest coefficient is near 1: the same ratio again, exactly, and the
// squared moduli taken of them stay in range for coefficients as large or small as a double
// allows.
struct ReducedLoop {
    Coefficients n, d;
    bool usable = false; // d not zero
};

ReducedLoop ReduceOpenLoop(const OpenLoop &loop);
