#include "StepAccuracy.h"

#include <Eigen/Dense>
#include <unsupported/Eigen/MatrixFunctions>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
using Matrix = Eigen::MatrixXd;

// A power of two near the size of the roots of sⁿ + a[n−1]·sⁿ⁻¹ + … + a[0]: max |a[i]|^(1/(n−i)).
double rootScale(const double *a, int n) {
    double r = 0.0;
    for (int i = 0; i < n; ++i)
        if (a[i] != 0.0)
            r = std::max(r, std::pow(std::abs(a[i]), 1.0 / (n - i)));
    if (!(r > 0.0) || !std::isfinite(r))
        return 1.0;
    const double scale = std::exp2(std::round(std::log2(r)));
    // Its powers up to n − 1 must stay in the double range.
    return std::isfinite(std::pow(scale, n)) && std::pow(scale, -n) > 0.0 ? scale : 1.0;
}

// One output read from the scaled state: y = c·z + d.
struct OutputRow {
    std::vector<double> c;
    double d = 0.0;
};

// The largest gap to the exact samples, and the exact samples' range and size.
struct Gap {
    double largest = 0.0, lowest = HUGE_VAL, highest = -HUGE_VAL, peak = 0.0;
    void add(double exact, double computed) {
        largest = std::max(largest, std::abs(computed - exact));
        lowest = std::min(lowest, exact);
        highest = std::max(highest, exact);
        peak = std::max(peak, std::abs(exact));
    }
    // A constant signal has no range: its size, far down, keeps rounding from counting.
    double relative() const {
        double scale = std::max(highest - lowest, 1e-9 * peak);
        if (!std::isfinite(scale)) // a range beyond the double range: the size will do
            scale = peak;
        return scale > 0.0 ? largest / scale : (largest > 0.0 ? HUGE_VAL : 0.0);
    }
};
} // namespace

StepAccuracy CheckStepAccuracy(const ClosedLoop &loop, double dt, const TimeSeries &series) {
    StepAccuracy result;
    const int n = loop.Q.count - 1;
    const std::size_t samples = series.size() >= 2 ? series.size() - 1 : 0;
    if (n < 1 || n > accuracyMostOrder || samples == 0 || !(dt > 0.0) || loop.P.count > n + 1 ||
        loop.M.count > n + 1)
        return result;

    // Scaled state z[i] = x[i]·ρ^(n−1−i): the companion matrix's entries, and so the rounding
    // of its exponential, are then all about ρ instead of spreading over ρⁿ.
    const double *a = loop.Q.data();
    const double rho = rootScale(a, n);
    std::vector<double> down(static_cast<std::size_t>(n)); // ρ^−(n−1−i)
    for (int i = n - 1; i >= 0; --i)
        down[std::size_t(i)] = i == n - 1 ? 1.0 : down[std::size_t(i) + 1] / rho;
    Matrix augmented = Matrix::Zero(n + 1, n + 1);
    for (int i = 0; i + 1 < n; ++i)
        augmented(i, i + 1) = rho;
    for (int i = 0; i < n; ++i)
        augmented(n - 1, i) = -a[i] * down[std::size_t(i)];
    augmented(n - 1, n) = 1.0;
    augmented *= dt;
    if (!augmented.allFinite())
        return result;

    // y = Σ b[i]·x[i] (i < min(n, m)), plus b[n]·(u − Σ a[i]·x[i]) when m = n + 1, with u = 1.
    const auto outputRow = [&](const Polynomial &b) {
        OutputRow row{std::vector<double>(std::size_t(n)), 0.0};
        const bool feedthrough = b.count > n;
        const double bn = feedthrough ? b[n] : 0.0;
        for (int i = 0; i < n; ++i)
            row.c[std::size_t(i)] = ((i < b.count ? b[i] : 0.0) - bn * a[i]) * down[std::size_t(i)];
        row.d = bn;
        return row;
    };
    const OutputRow Y = outputRow(loop.P), U = outputRow(loop.M);

    // The state's recurrence in plain loops, Φ and Γ side by side in the rows of the augmented
    // exponential: at the defaults this is most of the check's time.
    const std::size_t order = std::size_t(n), width = order + 1;
    std::vector<double> z(order, 0.0), next(order), E(order * width);
    const auto load = [&](const Matrix &exponential) {
        for (std::size_t i = 0; i < order; ++i)
            for (std::size_t j = 0; j < width; ++j)
                E[i * width + j] = exponential(Eigen::Index(i), Eigen::Index(j));
    };
    const auto advance = [&] {
        for (std::size_t i = 0; i < order; ++i) {
            const double *row = &E[i * width];
            double sum = row[order];
            for (std::size_t j = 0; j < order; ++j)
                sum += row[j] * z[j];
            next[i] = sum;
        }
        z.swap(next);
    };
    Gap gapY, gapU;
    bool finite = true;
    const auto compare = [&](std::size_t k) {
        double y = Y.d, u = U.d;
        for (std::size_t i = 0; i < order; ++i) {
            y += Y.c[i] * z[i];
            u += U.c[i] * z[i];
        }
        finite = std::isfinite(y) && std::isfinite(u);
        if (finite) {
            gapY.add(y, series.y[1 + k]);
            gapU.add(u, series.u[1 + k]);
        }
        return finite;
    };

    const Matrix step = augmented.exp();
    load(step);
    const std::size_t prefix = std::min<std::size_t>(samples, accuracyPrefix);
    std::size_t k = 0;
    for (; k < prefix && compare(k); ++k)
        advance();
    if (finite && k < samples) {
        // e^{M·stride} as a power of e^{M}: a few products instead of another exponential.
        std::size_t stride = (samples - k + accuracyPrefix - 1) / accuracyPrefix;
        const std::size_t strideLength = stride;
        Matrix power = Matrix::Identity(n + 1, n + 1), square = step;
        for (; stride > 0; stride >>= 1) {
            if (stride & 1)
                power = power * square;
            if (stride > 1)
                square = square * square;
        }
        load(power);
        for (; k < samples && compare(k); k += strideLength)
            advance();
    }

    result.checked = true;
    result.outputGap = gapY.relative();
    result.commandGap = gapU.relative();
    result.insufficient =
        result.outputGap > accuracyTolerance || result.commandGap > accuracyTolerance;
    return result;
}
