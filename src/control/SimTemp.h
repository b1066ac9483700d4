#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Step response of N(s)/D(s), D monic of degree n (its leading 1 implied, never read), N with
// m <= n + 1 coefficients. Controllable companion form, classical RK4 with a fixed step.
// The first Step after a reset has length 0 and returns the output at t = 0.
//
// A second numerator may read the same state: two transfer functions over one denominator and
// one input have the same state at every step, operation for operation, so one integration gives
// both outputs exactly as two simulators would.
class SimTemp {
public:
    SimTemp(const double *den, std::int16_t n, const double *num, std::int16_t m);
    // With a second output num2/den (m2 <= n + 1 coefficients), read by Step(y, y2).
    SimTemp(const double *den, std::int16_t n, const double *num, std::int16_t m,
            const double *num2, std::int16_t m2);
    ~SimTemp();
    SimTemp(const SimTemp &) = delete;
    SimTemp &operator=(const SimTemp &) = delete;

    void SetPolynomials(const double *den, std::int16_t n, const double *num, std::int16_t m);
    void SetPolynomials(const double *den, std::int16_t n, const double *num, std::int16_t m,
                        const double *num2, std::int16_t m2);
    void Reset();
    double Step(); // the output at the new time; 0.0 when empty
    // One step, both outputs at the new time (0.0 and 0.0 when empty).
    void Step(double &y, double &y2);
    // Steps while t < until, appending each new t and both outputs; stops after the first step
    // whose outputs are not both finite (appended too) and then returns false.
    bool StepUntil(double until, std::vector<double> &times, std::vector<double> &y,
                   std::vector<double> &y2);

    // The instruction sets the steps are built for, the newest one the machine runs taken by
    // StepUntil. Nothing is contracted or reassociated, so every build gives the same bits.
    enum class Isa { Baseline, V3, V4 }; // x86-64, x86-64-v3 (AVX2), x86-64-v4 (AVX-512)
    static bool Runs(Isa isa);
    // StepUntil from one build; a build the machine cannot run gives the baseline's.
    bool StepUntil(Isa isa, double until, std::vector<double> &times, std::vector<double> &y,
                   std::vector<double> &y2);

    bool empty() const { return block_ == nullptr; }

    double t = 0.0;   // time of the current state, s (read by the caller)
    double dt = 1e-6; // nominal step, s (written by the caller)

    static double Echelon(double time) { return time < 0.0 ? 0.0 : 1.0; }

private:
    friend struct SimTempBuilds;
    template <int N, int Outputs, class Emit> void advance(Emit emit);
    template <int Outputs, class Emit> void dispatch(Emit emit);
    template <int N, class Input>
    static double Highest(int n, const double *a, Input input, const double *xs, double time);
    template <int N, class Input>
    static void Derivatives(int n, const double *a, Input input, double *xdot, const double *x,
                            double time);
    double StepSize() const { return first ? 0.0 : dt; }

    double *den = nullptr;
    double *num = nullptr;
    double *num2 = nullptr; // the second output's numerator, or none
    std::int16_t n = 0;
    std::int16_t m = 0;
    std::int16_t m2 = 0;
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
