#pragma once

#include "FloatError.h"
#include "Loop.h"
#include "SimLoop.h"

#include <cstdint>
#include <optional>
#include <vector>

// The horizon, sampling period and frequency grid of a run.
struct SimulationSettings {
    double wmin = 0.01;   // rad/s
    double wmax = 1000.0; // rad/s
    std::uint32_t pointCount = 200;
    double Tmax = 30.0; // s
    double dt = 0.01;   // s
};

// Step response samples, one entry per chart point: x = t, and the output, command and error.
struct TimeSeries {
    std::vector<double> t, y, u, e;
    void clear();
    std::size_t size() const { return t.size(); }
};

// One entry per grid pulsation: ω, gain (dB) and unwrapped phase (degrees).
struct FrequencySeries {
    std::vector<double> w, gain, phase;
    void clear();
    std::size_t size() const { return w.size(); }
};

// Fills `out` with the closed loop's unit-step response: (0, values at 0, r = 0), then
// (t_j, values at t_j, r = 1) for t_j = 0, dt, 2·dt, … (repeated addition) up to and including
// the first t_j >= Tmax. On the first sample that is not finite it throws FloatError, with every
// sample before it left in `out`. Requires Tmax > 0 and dt > 0.
void ComputeStepResponse(const ClosedLoop &loop, double Tmax, double dt, TimeSeries &out);

// Sweeps ω_k = ρ^k·ωmin, ρ = (ωmax/ωmin)^(1/(n−1)), k = 0 … n−1, on the open loop. The delay's
// phase −ω·τ is added after the rational part is unwrapped: no grid is too coarse for it.
void ComputeFrequencySweep(const OpenLoop &loop, double wmin, double wmax, std::uint32_t n,
                           FrequencySeries &out);

struct RunInput {
    double K = 1.0, wi = 0.0, wd = 0.0, N = 0.0;
    const Polynomial *Gn = nullptr;
    const Polynomial *Gd = nullptr;
    bool timeWanted = false;      // Y, U or E wanted
    bool frequencyWanted = false; // Black or Bode wanted
    SimulationSettings settings;
    LoopRealism realism; // when active, the time stage runs the loop-level simulation too
    double delay = 0.0;  // τ of the plant's e^(−τ·s), s; > 0 runs the loop-level simulation
};

struct RunOutput {
    bool timeRan = false;
    bool frequencyRan = false;
    TimeSeries time;
    FrequencySeries frequency;
    bool loopRan = false; // the loop-level run, which the step chart then shows
    LoopSeries loop;
};

// Where a run stopped on a floating-point error: forming the corrector, the closed loop (its
// normalisation), the step response (a sample beyond the double range) or the open loop.
enum class RunStage { Corrector, ClosedLoop, StepResponse, OpenLoop };

struct RunFault {
    FloatError::Kind kind;
    RunStage stage;
};

// The corrector and both loops of one run, each formed once: the stages and the analysis after
// them read the same ones. A loop that could not be formed is absent, with the reason. With a
// delay the open loop carries it exactly, and the closed loop (poles only) has the plant's Padé
// fraction in its place.
struct RunLoops {
    std::optional<Corrector> corrector;
    bool plantRunnable = false; // no loop is formed otherwise
    std::optional<ClosedLoop> closedLoop;
    std::optional<OpenLoop> openLoop;
    FloatError::Kind correctorFault{}, closedLoopFault{}, openLoopFault{};
};

RunLoops FormLoops(const RunInput &in);

// A step response computed earlier, with what it depends on (an exercise's trial run).
struct KnownStep {
    ClosedLoop loop;
    double Tmax = 0.0, dt = 0.0;
    TimeSeries time;
};

// The run's stages in order, each when wanted: the corrector, then the time stage, then the
// frequency stage; a plant that is not runnable skips both stages. Stops at the first
// floating-point error and returns it with its stage, the samples computed so far left in `out`;
// never throws FloatError. `known`'s samples are taken (moved from) instead of computed when its
// loop and sampling are this run's, bit for bit.
std::optional<RunFault> RunStages(const RunInput &in, RunOutput &out, RunLoops &loops,
                                  KnownStep *known = nullptr);

// The same, the error thrown: FloatError escapes with the samples computed so far left in `out`.
void RunSimulation(const RunInput &in, RunOutput &out);
