#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// The step-response simulator written as its formulas read, one transfer function per object,
// nothing unrolled or shared: what the fast simulator must reproduce bit for bit.
class ReferenceSim {
public:
    // a: the monic denominator's lower coefficients a[0..n−1]; b: the numerator, ascending.
    ReferenceSim(std::vector<double> a, std::vector<double> b, double dt)
        : a(std::move(a)), b(std::move(b)), x(this->a.size(), 0.0), dt(dt) {}

    double step() {
        const std::size_t n = a.size();
        const double h = first ? 0.0 : dt, h2 = 0.5 * h;
        const std::vector<double> k1 = derivatives(x, t);
        std::vector<double> w(n);
        for (std::size_t i = 0; i < n; ++i)
            w[i] = h2 * k1[i] + x[i];
        const std::vector<double> k2 = derivatives(w, t + h2);
        for (std::size_t i = 0; i < n; ++i)
            w[i] = h2 * k2[i] + x[i];
        const std::vector<double> k3 = derivatives(w, t + h2);
        for (std::size_t i = 0; i < n; ++i)
            w[i] = h * k3[i] + x[i];
        const std::vector<double> k4 = derivatives(w, t + h);
        const double h6 = h * (1.0 / 6.0);
        for (std::size_t i = 0; i < n; ++i)
            x[i] = x[i] + h6 * (((2 * k2[i] + k1[i]) + 2 * k3[i]) + k4[i]);
        double y = 0.0;
        for (std::size_t i = 0; i < n && i < b.size(); ++i)
            y += b[i] * x[i];
        if (b.size() == n + 1) {
            double v = input(t);
            for (std::size_t i = 0; i < n; ++i)
                v = v - a[i] * x[i];
            y += b[n] * v;
        }
        t = t + h;
        first = false;
        return y;
    }

    double time() const { return t; }

private:
    static double input(double time) { return time < 0.0 ? 0.0 : 1.0; }

    std::vector<double> derivatives(const std::vector<double> &s, double time) const {
        const std::size_t n = a.size();
        std::vector<double> d(n);
        double acc = input(time);
        for (std::size_t i = 0; i < n; ++i)
            acc = acc - a[i] * s[i];
        d[n - 1] = acc;
        for (std::size_t i = 0; i + 1 < n; ++i)
            d[i] = s[i + 1];
        return d;
    }

    std::vector<double> a, b, x;
    double dt, t = 0.0;
    bool first = true;
};

// Bit identity, so that -0.0 and 0.0 count as different.
inline bool SameBits(double p, double q) {
    return std::memcmp(&p, &q, sizeof p) == 0;
}
