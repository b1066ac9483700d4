#pragma once

#include "Analysis.h"
#include "Asymptotes.h"
#include "Identification.h"
#include "RootLocus.h"
#include "Run.h"

#include <optional>
#include <vector>

// What the plant's own response, the model read from it and their gap to a hidden plant follow
// from: neither K nor the corrector.
struct PlantAloneInput {
    std::vector<double> Gn, Gd; // ascending powers
    double delay = 0.0, Tmax = 0.0, dt = 0.0;
    IdentificationMethod method = IdentificationMethod::None;
    bool hidden = false;
    bool operator==(const PlantAloneInput &) const = default;
};

struct RunResult;

// What the program asks of one run: the loop, the stages wanted and the settings, the K slider's
// bounds (the pole map's locus spans them), and a step response already computed, if any.
struct RunRequest {
    RunInput run;
    double Kmin = 0.0, Kmax = 1.0;
    KnownStep *known = nullptr; // taken when its loop and sampling are this run's
    bool nyquist = false;       // the encirclements and the modulus margin too
    bool asymptotes = false;    // the asymptotic Bode lines too
    // The step chart shows the plant's own step response, read by this method, instead of the
    // loop's.
    bool plantAlone = false;
    IdentificationMethod identify = IdentificationMethod::None;
    // The student cannot see the plant: a model read from its response is checked against it.
    bool hiddenPlant = false;
    // Its plant's own response and model are taken, not computed again, when they were made from
    // this run's input: a drag of K changes neither.
    const RunResult *previous = nullptr;
};

// One run as every result window shows it.
struct RunResult {
    double K = 0.0;
    bool plantRunnable = false; // otherwise no stage ran: the windows show nothing of a plant
    RunOutput output;           // the series, and which stages ran (their loop was formed)
    LoopRealism realism;        // what the loop-level run met, when it ran
    Analysis analysis;          // of what ran; empty without a corrector or a runnable plant
    LocusInput locus;           // what the pole map's root locus depends on
    // When asked for and the open loop was formed; empty when its roots could not be found.
    std::optional<BodeAsymptotes> asymptotes;
    // When asked for and the plant runs: its own step response, and the model read from it.
    bool plantRan = false;
    PlantAloneInput plantInput; // what they were made from
    std::vector<double> plantT, plantY;
    IdentifiedModel identified;
    bool hiddenPlant = false;
    std::optional<PlantGap> hiddenGap; // the model against the hidden plant, when both are there
    // The floating-point error that stopped the run, and where; the series up to it stay.
    std::optional<RunFault> fault;

    // Without a corrector nothing ran: every window stays as it was.
    bool correctorFormed() const { return !fault || fault->stage != RunStage::Corrector; }
};

// The corrector and both loops formed once, the stages wanted, then the analysis of what they
// left, also after an error. Never throws FloatError.
RunResult RunAndAnalyse(const RunRequest &request);
