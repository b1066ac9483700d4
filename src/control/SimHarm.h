#pragma once

#include <cstddef>
#include <cstdint>

// Frequency response of N(s)/D(s) at s = jω: gain in dB and a phase in degrees kept continuous
// from one call to the next (ascending ω). One evaluator per sweep.
class SimHarm {
public:
    SimHarm(const double *num, std::uint32_t numCount, const double *den, std::uint32_t denCount);
    ~SimHarm();
    SimHarm(const SimHarm &) = delete;
    SimHarm &operator=(const SimHarm &) = delete;

    // Where N(jω) or D(jω) is zero the gain is ±inf or NaN (a gap on the charts), never an error;
    // where N(jω) is zero the phase is NaN too.
    void Evaluate(double w, double &gainDb, double &phaseDeg);
    // Evaluate at w[0], …, w[count − 1] in turn, the same values, worked out in passes: the
    // polynomials at every point, then each libm function at every point.
    void EvaluateAll(const double *w, std::size_t count, double *gainDb, double *phaseDeg);

    // The gain and the raw phase, in (−360, 360), of N(jω)/D(jω), without unwrapping. Where a
    // squared modulus or their quotient is not a normal double, although the gain may be, both
    // are taken from a scaled evaluation instead.
    static void Response(double w, const double *num, std::uint32_t numCount, const double *den,
                         std::uint32_t denCount, double &gainDb, double &rawPhaseDeg);

    // Response's gain alone, bit for bit, without the phase's two arctangents.
    static double GainDb(double w, const double *num, std::uint32_t numCount, const double *den,
                         std::uint32_t denCount);

    // re + j·im = Σ c[i]·(jω)^i, the sign of j^i carried in the running power.
    static void PolyAtJw(double w, const double *coeffs, std::uint32_t count, double &re,
                         double &im);

private:
    double unwrapped(double rawPhaseDeg);

    bool first = true;
    double lastPhase = 0.0;
    double phaseShift = 0.0;
    double *num = nullptr;
    double *den = nullptr;
    std::uint32_t denCount = 0;
    std::uint32_t numCount = 0;
};
