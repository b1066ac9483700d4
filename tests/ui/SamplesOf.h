#pragma once

#include "charts/ChartSeries.h"

#include <utility>
#include <vector>

// Every sample of a series as (key, value) pairs, whatever the series draws on screen.
inline std::vector<std::pair<double, double>> SamplesOf(const QCPGraph *g) {
    const SeriesSamples samples(g);
    std::vector<std::pair<double, double>> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        out[i] = {samples.key(i), samples.value(i)};
    return out;
}
