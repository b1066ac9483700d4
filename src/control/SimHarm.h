#pragma once

#include <cstdint>

// Frequency response of N(s)/D(s) at s = jω: gain in dB and a phase in degrees kept continuous
// from one call to the next (ascending ω). One evaluator per sweep.
class SimHarm {
public:
    SimHarm(const double *num, std::uint32_t numCount, const double *den, std::uint32_t denCount);
    ~SimHarm();
    SimHarm(const SimHarm &) = delete;
    SimHarm &operator=(const SimHarm &) = delete;

    // Where N(jω) or D(jω) is zero the gain is ±inf or NaN (a gap on the charts), never an error.
    void Evaluate(double w, double &gainDb, double &phaseDeg);

    // re + j·im = Σ c[i]·(jω)^i, the sign of j^i carried in the running power.
    void PolyAtJw(double w, const double *coeffs, std::uint32_t count, double &re,
                  double &im) const;

private:
    bool first = true;
    double lastPhase = 0.0;
    double phaseShift = 0.0;
    double *num = nullptr;
    double *den = nullptr;
    std::uint32_t denCount = 0;
    std::uint32_t numCount = 0;
};
