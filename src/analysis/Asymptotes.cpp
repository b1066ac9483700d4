#include "Asymptotes.h"

#include "Roots.h"

#include <algorithm>
#include <cmath>

namespace {
// Roots of one polynomial of L, its powers of s set apart, as corners of sign `sign`
// (+1 numerator, −1 denominator).
bool AddCorners(Coefficients c, double sign, std::vector<AsymptoteCorner> &corners) {
    TrimLeading(c);
    DivideByPower(c, LowOrder(c));
    if (c.size() < 2)
        return true;
    const auto roots = PolynomialRoots(c);
    if (!roots)
        return false;
    for (const std::complex<double> r : *roots) {
        const double w = std::abs(r);
        if (!(w > 0) || !std::isfinite(w))
            return false;
        // A multiple real root can come out as a pair a hair off the axis: still two corners.
        const bool real = std::abs(r.imag()) <= 1e-6 * w;
        if (!real && r.imag() < 0)
            continue; // each pair is met once, by its upper root
        const bool unstable = r.real() > 0;
        AsymptoteCorner k;
        k.w = w;
        // 1 − s/r: a zero on the right lags as a pole on the left does, a pole there leads.
        if (real) {
            k.slopeChange = 20 * sign;
            k.phaseStep = (unstable ? -90 : 90) * sign;
        } else {
            k.slopeChange = 40 * sign;
            k.phaseStep = (unstable ? -180 : 180) * sign;
            k.zeta = -r.real() / w;
            const double z = std::abs(k.zeta);
            if (z > 0 && z < 0.5)
                k.peak = 20 * std::log10(2 * z) * sign;
        }
        corners.push_back(k);
    }
    return true;
}

Coefficients Ascending(const Polynomial &p) {
    return Coefficients(p.data(), p.data() + p.count);
}
} // namespace

std::optional<BodeAsymptotes> ComputeBodeAsymptotes(const OpenLoop &loop) {
    Coefficients num = Ascending(loop.numerator), den = Ascending(loop.denominator);
    TrimLeading(num);
    TrimLeading(den);
    if (num.empty() || den.empty())
        return std::nullopt;
    BodeAsymptotes a;
    a.delay = loop.delay;
    const int zerosAtOrigin = LowOrder(num), polesAtOrigin = LowOrder(den);
    a.integrators = polesAtOrigin - zerosAtOrigin;
    a.gain = num[zerosAtOrigin] / den[polesAtOrigin];
    if (!std::isfinite(a.gain) || a.gain == 0)
        return std::nullopt;
    std::vector<AsymptoteCorner> raw;
    if (!AddCorners(num, 1, raw) || !AddCorners(den, -1, raw))
        return std::nullopt;
    std::sort(raw.begin(), raw.end(),
              [](const AsymptoteCorner &x, const AsymptoteCorner &y) { return x.w < y.w; });
    // A multiple root comes out of the solver about ε^(1/m) apart: one corner, as on paper.
    constexpr double sameCorner = 1e-4;
    for (const AsymptoteCorner &k : raw) {
        if (!a.corners.empty() && k.w <= a.corners.back().w * (1 + sameCorner)) {
            AsymptoteCorner &m = a.corners.back();
            m.slopeChange += k.slopeChange;
            m.phaseStep += k.phaseStep;
            m.peak += k.peak;
            m.zeta = std::min(m.zeta, k.zeta);
        } else {
            a.corners.push_back(k);
        }
    }
    // A pole and a zero that cancel leave no break.
    std::erase_if(a.corners, [](const AsymptoteCorner &k) {
        return k.slopeChange == 0 && k.phaseStep == 0 && k.peak == 0;
    });
    return a;
}

double AsymptoticGainDb(const BodeAsymptotes &a, double w) {
    double g = 20 * std::log10(std::abs(a.gain)) - 20 * a.integrators * std::log10(w);
    for (const AsymptoteCorner &k : a.corners)
        if (w > k.w)
            g += k.slopeChange * std::log10(w / k.w);
    return g;
}

double AsymptoticPhaseDeg(const BodeAsymptotes &a, double w) {
    double p = -90.0 * a.integrators - (a.gain < 0 ? 180 : 0);
    for (const AsymptoteCorner &k : a.corners)
        if (w > k.w)
            p += k.phaseStep;
    return p - w * a.delay * 180 / M_PI;
}

std::vector<AsymptotePoint> AsymptoticGainLine(const BodeAsymptotes &a, double wMin, double wMax) {
    std::vector<AsymptotePoint> line{{wMin, AsymptoticGainDb(a, wMin)}};
    for (const AsymptoteCorner &k : a.corners)
        if (k.w > wMin && k.w < wMax)
            line.push_back({k.w, AsymptoticGainDb(a, k.w)});
    line.push_back({wMax, AsymptoticGainDb(a, wMax)});
    return line;
}

std::vector<AsymptotePoint> AsymptoticPhaseLine(const BodeAsymptotes &a, double wMin, double wMax,
                                                int delaySamples) {
    std::vector<double> ws{wMin};
    if (a.delay > 0 && delaySamples > 1) {
        const double ratio = std::log(wMax / wMin);
        for (int i = 1; i < delaySamples - 1; ++i)
            ws.push_back(wMin * std::exp(ratio * i / (delaySamples - 1)));
    }
    for (const AsymptoteCorner &k : a.corners)
        if (k.w > wMin && k.w < wMax)
            ws.push_back(k.w);
    ws.push_back(wMax);
    std::sort(ws.begin(), ws.end());
    std::vector<AsymptotePoint> line;
    for (const double w : ws) {
        line.push_back({w, AsymptoticPhaseDeg(a, w)});
        // The step itself: the value just above the corner at the same abscissa.
        const bool corner = std::any_of(a.corners.begin(), a.corners.end(),
                                        [w](const AsymptoteCorner &k) { return k.w == w; });
        if (corner && w > wMin && w < wMax)
            line.push_back({w, AsymptoticPhaseDeg(a, std::nextafter(w, wMax))});
    }
    return line;
}

std::vector<std::string> AsymptoteGainLines(const BodeAsymptotes &a, const NumberFormat &format) {
    if (a.corners.empty())
        return {};
    std::string corners = "Cassures : ";
    for (std::size_t i = 0; i < a.corners.size(); ++i)
        corners += (i ? " ; " : "") + format(a.corners[i].w);
    std::vector<std::string> lines{corners + " rad/s"};
    for (const AsymptoteCorner &k : a.corners)
        if (k.peak != 0)
            lines.push_back("Résonance à " + format(k.w) + " rad/s : " + (k.peak > 0 ? "+" : "") +
                            format(k.peak) + " dB sur l'asymptote (ζ = " + format(k.zeta) + ")");
    return lines;
}

std::vector<std::string> AsymptotePhaseLines(const BodeAsymptotes &a) {
    if (a.delay > 0)
        return {"Retard : phase exacte, sans asymptote"};
    return {};
}
