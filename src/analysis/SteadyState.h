#pragma once

#include "Loop.h"
#include "NumberFormat.h"
#include "SimLoop.h"

#include <optional>
#include <string>
#include <vector>

// The class of L = C·G (its integrators, negative when L has zeros at 0 left over) and the
// error constants Kp = lim L(s), Kv = lim s·L(s), Ka = lim s²·L(s) as s → 0, +∞ where L has more
// integrators than the power of s takes away. The delay tends to 1 and changes none of them.
struct SteadyState {
    int loopClass = 0;
    double gain = 0.0; // L(s)·s^α at s = 0
    double Kp = 0.0, Kv = 0.0, Ka = 0.0;
};

// std::nullopt when L is zero.
std::optional<SteadyState> ComputeSteadyState(const OpenLoop &loop);

// The final error r − y for a stable closed loop: 1/(1 + Kp), 1/Kv, 1/Ka; 0 where the constant
// is infinite, +∞ where it is zero.
double SteadyStateError(const SteadyState &s, SetPoint input);

// "Classe de la boucle : 1" and, for a ramp or a parabola, "Erreur de traînage : 0,25" or
// "Erreur en accélération : …" ("infinie" or 0 where it is); for an unstable loop the error
// is not stated.
std::vector<std::string> SteadyStateLines(const SteadyState &s, SetPoint input, bool stable,
                                          const NumberFormat &format);
