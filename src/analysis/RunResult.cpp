#include "RunResult.h"

RunResult RunAndAnalyse(const RunRequest &request) {
    const RunInput &in = request.run;
    RunResult result;
    result.K = in.K;
    result.realism = in.realism;
    RunLoops loops;
    result.fault = RunStages(in, result.output, loops, request.known);
    result.plantRunnable = loops.plantRunnable;
    if (!loops.corrector || !loops.plantRunnable)
        return result;
    result.analysis = AnalyseRun(in, result.output, loops);
    if (request.nyquist && loops.openLoop) {
        result.analysis.nyquist = CountEncirclements(*loops.openLoop);
        if (result.output.frequencyRan)
            result.analysis.modulus =
                ComputeModulusMargin(*loops.openLoop, result.output.frequency);
    }
    result.locus = MakeLocusInput(*in.Gn, *in.Gd, in.wi, in.wd, in.N, request.Kmin, request.Kmax);
    return result;
}
