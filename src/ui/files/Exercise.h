#pragma once

#include "AidSettings.h"
#include "Loop.h"
#include "PlotSelection.h"
#include "Requirements.h"
#include "Run.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// An exercise file (".pid"): the main window's model, its plot boxes and the options, as a
// small UTF-8 INI text that a teacher can write by hand. Reading checks every value with the
// rules of the boxes that hold it; applying it is the main window's business.

// One corrector parameter and the bounds of its slider.
struct BoundedValue {
    double value = 0.0, lower = 0.0, upper = 1.0;
    bool operator==(const BoundedValue &) const = default;
};

struct Exercise {
    // Coefficient lists as typed, highest power first, with a decimal point.
    QString numerator = QStringLiteral("1");
    QString denominator = QStringLiteral("1");
    char symbol = 's';
    BoundedValue K{1.0, 1.0, 10.0}, wi{0.0, 0.0, 10.0}, wd{0.0, 0.0, 10.0};
    double N = 0.0;
    double delay = 0.0; // τ, s: the key is optional, 0 when absent
    // The plant above is written coded, in place of its three keys, and the windows show none of
    // it: a lab where the students identify it from its responses.
    bool hidden = false;
    PlotSelection plots;
    SimulationSettings settings;
    AidSettings aids;
    // The optional section [perturbation]: a file without it has every setting neutral.
    LoopRealism realism;
    // The optional section [cahier]: the bounds the student's tuning must meet, none by default.
    Requirements requirements;

    bool operator==(const Exercise &other) const;
};

inline constexpr int ExerciseVersion = 1;
inline constexpr qint64 MaxExerciseBytes = 1 << 20;

// The first refusal: the key ("section/key", empty for the file as a whole), the line it was
// found on (0 when it has none) and the rule's message.
struct ExerciseFault {
    QString key;
    int line = 0;
    QString message;
};

// The step response the trial run computed, with what it depends on: the window that opens the
// file shows it instead of computing it a second time, when its own loop is the same.
struct TrialRun {
    ClosedLoop loop;
    double Tmax = 0.0, dt = 0.0;
    TimeSeries time;
};

struct ExerciseRead {
    std::optional<Exercise> exercise; // set exactly when the whole file was accepted
    ExerciseFault fault;
    std::shared_ptr<TrialRun> trial; // with `tryRun`, when the step response was computed
};

// Reads and checks the whole file; nothing is applied anywhere. With `tryRun`, an accepted file
// must also pass CheckExerciseRuns. With `plantAlone`, the step chart shows the plant's own
// response (the program's choice, not the file's): the work bound counts it beside the file's
// runs.
ExerciseRead ReadExercise(const QString &path, bool tryRun = false, bool plantAlone = false);

// The same rules on values already in memory (what the main window is about to save).
std::optional<ExerciseFault> CheckExercise(const Exercise &exercise, bool plantAlone = false);

// The run the exercise asks for, tried on its own: the fault, on the plant, when the loop cannot
// be computed with these values (a closed loop of no degree, a response that leaves the doubles).
// Apart from CheckExercise, whose rules a fuzzer runs at full speed.
// With `kept`, the step response is left there when it was computed.
std::optional<ExerciseFault> CheckExerciseRuns(const Exercise &exercise, TrialRun *kept = nullptr);

// The file's text, with comments that say what each section holds. Numbers are written in their
// shortest form that reads back to the same double.
QByteArray WriteExercise(const Exercise &exercise);

// "Fichier « … », ligne 12, clé « K » de [correcteur] :\n<message>".
QString DescribeFault(const QString &path, const ExerciseFault &fault);

// Shortest decimal text, with a point, that reads back to `value`.
QString ShortestNumber(double value);
