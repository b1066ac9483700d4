#include "SimHarm.h"

#include <algorithm>
#include <cmath>
#include <numbers>

SimHarm::SimHarm(const double *num_, std::uint32_t numCount_, const double *den_,
                 std::uint32_t denCount_)
    : num(new double[numCount_]), den(new double[denCount_]), denCount(denCount_),
      numCount(numCount_) {
    std::copy(num_, num_ + numCount_, num);
    std::copy(den_, den_ + denCount_, den);
}

SimHarm::~SimHarm() {
    delete[] num;
    delete[] den;
}

void SimHarm::PolyAtJw(double w, const double *c, std::uint32_t count, double &re,
                       double &im) const {
    re = c[0];
    im = 0.0;
    double p = 1.0;
    for (std::uint32_t i = 1; i < count; ++i) {
        p = w * p;
        if (i % 2 == 1) {
            im = im + p * c[i];
        } else {
            p = -p;
            re = re + p * c[i];
        }
    }
}

void SimHarm::Evaluate(double w, double &gainDb, double &phaseDeg) {
    double rN, iN, rD, iD;
    PolyAtJw(w, num, numCount, rN, iN);
    PolyAtJw(w, den, denCount, rD, iD);
    const double n2 = rN * rN + iN * iN;
    const double d2 = rD * rD + iD * iD;
    const double aN = std::atan2(iN, rN);
    const double aD = std::atan2(iD, rD);
    // IEEE arithmetic gives the gaps: -inf dB for N(jω) = 0, +inf for D(jω) = 0, NaN for both.
    gainDb = 10.0 * std::log10(n2 / d2);
    const double raw = (aN - aD) * 180.0 * (1.0 / std::numbers::pi);

    if (first) {
        phaseShift = 0.0;
        while (raw + phaseShift > 90.0)
            phaseShift -= 360.0;
        while (raw + phaseShift < -360.0)
            phaseShift += 360.0;
        phaseDeg = raw + phaseShift;
        lastPhase = phaseDeg;
        first = false;
        return;
    }

    const double d = raw + phaseShift - lastPhase;
    if (std::fabs(d) > 90.0) {
        // The multiple of 360 that brings d nearest to 0; within ±90 whenever any multiple can,
        // and it also ends where none can (a 180° turn between two grid points).
        phaseShift -= 360.0 * std::nearbyint(d / 360.0);
    }
    lastPhase = raw + phaseShift;
    phaseDeg = lastPhase;
}
