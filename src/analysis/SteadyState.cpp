#include "SteadyState.h"

#include "Roots.h"

#include <cmath>
#include <limits>

std::optional<SteadyState> ComputeSteadyState(const OpenLoop &loop) {
    Coefficients num(loop.numerator.data(), loop.numerator.data() + loop.numerator.count);
    Coefficients den(loop.denominator.data(), loop.denominator.data() + loop.denominator.count);
    TrimLeading(num);
    TrimLeading(den);
    if (num.empty() || den.empty())
        return std::nullopt;
    SteadyState s;
    const int zeros = LowOrder(num), poles = LowOrder(den);
    s.loopClass = poles - zeros;
    s.gain = num[zeros] / den[poles];
    const double inf = std::numeric_limits<double>::infinity();
    // lim s^m·L(s) = gain·lim s^(m − α): the gain at m = α, 0 above α, ∞ below.
    const auto limit = [&](int m) { return m == s.loopClass ? s.gain : m > s.loopClass ? 0 : inf; };
    s.Kp = limit(0), s.Kv = limit(1), s.Ka = limit(2);
    return s;
}

double SteadyStateError(const SteadyState &s, SetPoint input) {
    const double inf = std::numeric_limits<double>::infinity();
    switch (input) {
    case SetPoint::Step:
        return std::isinf(s.Kp) ? 0 : 1 / (1 + s.Kp);
    case SetPoint::Ramp:
        return std::isinf(s.Kv) ? 0 : s.Kv == 0 ? inf : 1 / s.Kv;
    case SetPoint::Parabola:
        return std::isinf(s.Ka) ? 0 : s.Ka == 0 ? inf : 1 / s.Ka;
    }
    return inf;
}

std::vector<std::string> SteadyStateLines(const SteadyState &s, SetPoint input, bool stable,
                                          const NumberFormat &format) {
    std::vector<std::string> lines{"Classe de la boucle : " + std::to_string(s.loopClass)};
    if (input == SetPoint::Step)
        return lines;
    const std::string name =
        input == SetPoint::Ramp ? "Erreur de traînage : " : "Erreur en accélération : ";
    if (!stable) {
        lines.push_back(name + "non définie (boucle instable)");
        return lines;
    }
    const double e = SteadyStateError(s, input);
    lines.push_back(name + (std::isinf(e) ? std::string("infinie") : format(e)));
    return lines;
}
