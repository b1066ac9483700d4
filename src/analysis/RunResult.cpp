#include "RunResult.h"

#include "Delay.h"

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
        try {
            result.plantRan =
                ComputePlantStepResponse(*in.Gn, *in.Gd, in.delay, in.settings.Tmax, in.settings.dt,
                                         result.plantT, result.plantY);
        } catch (const FloatError &) {
            result.plantRan = !result.plantT.empty(); // an unstable plant, drawn up to there
        }
        if (result.plantRan && request.identify != IdentificationMethod::None)
            result.identified = Identify(request.identify, {result.plantT, result.plantY, 1.0});
        if (request.hiddenPlant && result.identified.model)
            result.hiddenGap = GapToPlant(*result.identified.model, *in.Gn, *in.Gd, in.delay,
                                          in.settings.Tmax, in.settings.dt);
    }
    if (request.asymptotes && loops.openLoop)
        result.asymptotes = ComputeBodeAsymptotes(*loops.openLoop);
    // The locus needs poles: behind a delay, the plant's Padé fraction.
    const DelayedPlant plant = WithPade(*in.Gn, *in.Gd, in.delay);
    result.locus =
        MakeLocusInput(plant.Gn, plant.Gd, in.wi, in.wd, in.N, request.Kmin, request.Kmax);
    return result;
}
