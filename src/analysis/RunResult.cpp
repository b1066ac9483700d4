#include "RunResult.h"

#include "Delay.h"

namespace {
void ComputePlantAlone(const RunRequest &request, RunResult &result) {
    const RunInput &in = request.run;
    try {
        result.plantRan = ComputePlantStepResponse(*in.Gn, *in.Gd, in.delay, in.settings.Tmax,
                                                   in.settings.dt, result.plantT, result.plantY);
    } catch (const FloatError &) {
        result.plantRan = !result.plantT.empty(); // an unstable plant, drawn up to there
    }
    if (result.plantRan && request.identify != IdentificationMethod::None)
        result.identified = Identify(request.identify, {result.plantT, result.plantY, 1.0});
    if (request.hiddenPlant && result.identified.model)
        result.hiddenGap = GapToPlant(*result.identified.model, *in.Gn, *in.Gd, in.delay,
                                      in.settings.Tmax, in.settings.dt);
}

void TakePlantAlone(const RunResult &before, RunResult &result) {
    result.plantRan = true;
    result.plantT = before.plantT;
    result.plantY = before.plantY;
    result.identified = before.identified;
    result.hiddenGap = before.hiddenGap;
}
} // namespace

RunResult RunAndAnalyse(const RunRequest &request) {
    const RunInput &in = request.run;
    RunResult result;
    result.K = in.K;
    result.realism = in.realism;
    result.hiddenPlant = request.hiddenPlant;
    RunLoops loops;
    result.fault = RunStages(in, result.output, loops, request.known);
    result.plantRunnable = loops.plantRunnable;
    if (!loops.corrector || !loops.plantRunnable)
        return result;
    result.analysis = AnalyseRun(in, result.output, loops);
    if (request.nyquist && loops.openLoop) {
        // Behind a delay the verdict counted it already.
        if (!(in.delay > 0.0 && in.K != 0.0))
            result.analysis.nyquist = CountEncirclements(*loops.openLoop);
        if (result.output.frequencyRan)
            result.analysis.modulus =
                ComputeModulusMargin(*loops.openLoop, result.output.frequency);
    }
    if (request.plantAlone && in.timeWanted) {
        result.plantInput = {{in.Gn->data(), in.Gn->data() + in.Gn->count},
                             {in.Gd->data(), in.Gd->data() + in.Gd->count},
                             in.delay,
                             in.settings.Tmax,
                             in.settings.dt,
                             request.identify,
                             request.hiddenPlant};
        const RunResult *before = request.previous;
        if (before && before->plantRan && before->plantInput == result.plantInput)
            TakePlantAlone(*before, result);
        else
            ComputePlantAlone(request, result);
    }
    if (request.asymptotes && loops.openLoop)
        result.asymptotes = ComputeBodeAsymptotes(*loops.openLoop);
    // The locus needs poles: behind a delay, the plant's Padé fraction.
    const DelayedPlant plant = WithPade(*in.Gn, *in.Gd, in.delay);
    result.locus =
        MakeLocusInput(plant.Gn, plant.Gd, in.wi, in.wd, in.N, request.Kmin, request.Kmax);
    return result;
}
