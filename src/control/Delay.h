#pragma once

#include "Polynomial.h"

#include <numbers>

// The dead time e^(−τ·s) of the plant: gain 1, phase −ω·τ rad at every pulsation.
inline double DelayPhaseDeg(double w, double tau) {
    return w * tau * (180.0 / std::numbers::pi);
}

// Where poles are needed the delay is replaced by its Padé approximation of this order: four
// poles and zeros keep the phase within 0.001° up to ω·τ = 2 and 2° at 5, without making the
// pole map's loci much dearer.
inline constexpr int padeOrder = 4;

// Padé (n, n) of e^(−τ·s), ascending: numerator Σ c_k·(−τ·s)^k, denominator Σ c_k·(τ·s)^k with
// c_k = (2n − k)!·n! / ((2n)!·k!·(n − k)!).
struct PadeFraction {
    Polynomial numerator, denominator;
};
PadeFraction Pade(double tau, int order = padeOrder);

// The plant times the Padé fraction: G·Pn/Pd, or G itself for τ = 0.
struct DelayedPlant {
    Polynomial Gn, Gd;
};
DelayedPlant WithPade(const Polynomial &Gn, const Polynomial &Gd, double tau);
