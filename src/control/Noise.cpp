#include "Noise.h"

#include <cmath>

namespace {
std::uint64_t splitmix64(std::uint64_t &state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}
} // namespace

GaussianNoise::GaussianNoise(std::uint64_t seed) {
    std::uint64_t state = seed;
    for (std::uint64_t &word : s)
        word = splitmix64(state);
}

std::uint64_t GaussianNoise::nextBits() {
    const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
}

double GaussianNoise::nextUniform() {
    return double(nextBits() >> 11) * 0x1.0p-53;
}

double GaussianNoise::next() {
    if (hasSpare) {
        hasSpare = false;
        return spare;
    }
    // Marsaglia's polar method: a point drawn uniformly in the unit disc gives two independent
    // normal samples, without sine or cosine.
    double u, v, r2;
    do {
        u = 2.0 * nextUniform() - 1.0;
        v = 2.0 * nextUniform() - 1.0;
        r2 = u * u + v * v;
    } while (r2 >= 1.0 || r2 == 0.0);
    const double f = std::sqrt(-2.0 * PortableLog(r2) / r2);
    spare = v * f;
    hasSpare = true;
    return u * f;
}

double PortableLog(double x) {
    int e = 0;
    double m = std::frexp(x, &e); // exact: m in [0.5, 1)
    if (m < 0.70710678118654752440) {
        m = m * 2.0;
        e = e - 1;
    }
    const double z = (m - 1.0) / (m + 1.0), z2 = z * z;
    double series = 1.0 / 23.0;
    for (int k = 21; k >= 1; k -= 2)
        series = series * z2 + 1.0 / double(k);
    // ln 2 in two parts: e·ln2Hi is exact for |e| < 2¹¹.
    constexpr double ln2Hi = 0x1.62e42fee00000p-1, ln2Lo = 0x1.a39ef35793c76p-33;
    return (double(e) * ln2Hi + (2.0 * z * series + double(e) * ln2Lo));
}
