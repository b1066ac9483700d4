// The exercise-file reader on any bytes: it must end, refuse with a message or accept a file
// whose every value passes the rules, and what it accepts must write and read back the same.
#include "Check.h"
#include "files/Exercise.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {
// Each input in a file of its own, read from the disk as an opened exercise is.
QString freshFile(const QByteArray &bytes) {
    static QTemporaryDir dir;
    static unsigned long long count = 0;
    const QString path = dir.filePath(QStringLiteral("%1.pid").arg(++count));
    QFile file(path);
    CHECK(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = freshFile(bytes);
    const ExerciseRead read = ReadExercise(path);
    QFile::remove(path);
    if (!read.exercise) {
        CHECK(!read.fault.message.isEmpty());
        CHECK(read.fault.line >= 0 && read.fault.line <= bytes.count('\n') + 1);
        return 0;
    }
    CHECK(!CheckExercise(*read.exercise));
    const QString again = freshFile(WriteExercise(*read.exercise));
    const ExerciseRead reread = ReadExercise(again);
    QFile::remove(again);
    CHECK(reread.exercise && *reread.exercise == *read.exercise);
    return 0;
}
