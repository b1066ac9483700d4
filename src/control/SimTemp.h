#pragma once

#include <cstddef>
#include <cstdint>

// Step response of N(s)/D(s), D monic of degree n (its leading 1 implied, never read), N with
// m <= n + 1 coefficients. Controllable companion form, classical RK4 with a fixed step.
// The first Step after a reset has length 0 and returns the output at t = 0.
class SimTemp {
public:
    SimTemp(const double *den, std::int16_t n, const double *num, std::int16_t m);
    ~SimTemp();
    SimTemp(const SimTemp &) = delete;
    SimTemp &operator=(const SimTemp &) = delete;

    void SetPolynomials(const double *den, std::int16_t n, const double *num, std::int16_t m);
    void Reset();
    double Step(); // the output at the new time; 0.0 when empty

    // a.Step() then b.Step(), with the same results, computed side by side (twice as fast).
    static void StepPair(SimTemp &a, SimTemp &b, double &ya, double &yb);

    bool empty() const { return block_ == nullptr; }

    double t = 0.0;   // time of the current state, s (read by the caller)
    double dt = 1e-6; // nominal step, s (written by the caller)

    static double Echelon(double time) { return time < 0.0 ? 0.0 : 1.0; }

private:
    template <int N, std::size_t L>
    static void StepLanes(SimTemp *const (&sims)[L], double (&out)[L]);
    void Derivatives(double *xdot, const double *x, double time) const;
    template <int N> void DerivativesN(double *xdot, const double *x, double time) const;
    double StepSize() const { return first ? 0.0 : dt; }

    double *den = nullptr;
    double *num = nullptr;
    std::int16_t n = 0;
    std::int16_t m = 0;
    double *x = nullptr;
    double *k1 = nullptr, *k2 = nullptr, *k3 = nullptr, *k4 = nullptr;
    double *xw = nullptr;
    double (SimTemp::*input)(double) const = &SimTemp::EchelonInput;
    bool first = true;

    double EchelonInput(double time) const { return Echelon(time); }
    // The step input called directly, so that it inlines into the stages.
    double inputAt(double time) const {
        return input == &SimTemp::EchelonInput ? Echelon(time) : (this->*input)(time);
    }
    double *block_ = nullptr; // the one allocation holding every array above
};
