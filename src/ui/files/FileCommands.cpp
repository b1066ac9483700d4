#include "FileCommands.h"

#include "Exercise.h"

#include "Messages.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <sys/stat.h>

#include <cerrno>

namespace {
FileDialogHook &dialogHook() {
    static FileDialogHook h;
    return h;
}

// "Image SVG (*.svg)" gives "svg".
QString suffixOf(const QString &filter) {
    const auto m = QRegularExpression(QStringLiteral("\\(\\*\\.(\\w+)")).match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}
} // namespace

void SetFileDialogHook(FileDialogHook hook) {
    dialogHook() = std::move(hook);
}

QString RunFileDialog(const FileDialogRequest &request, QWidget *parent) {
    if (dialogHook())
        return dialogHook()(request, parent);
    QFileDialog dialog(parent, request.caption, request.proposed, request.filters);
    const bool save = request.kind == FileDialogRequest::Kind::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(suffixOf(request.filters.section(QStringLiteral(";;"), 0, 0)));
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog,
        [&dialog](const QString &filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

namespace {
// Why the name cannot be written over, when it stands for something that is not a regular file
// (a folder, a device, a FIFO, a socket, a loop of links): a save would replace it with one.
QString notARegularFile(const QString &path) {
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ELOOP ? Texts::saveLinkLoop : QString();
    if (S_ISREG(st.st_mode))
        return {};
    return S_ISDIR(st.st_mode)                          ? Texts::saveOverFolder
           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? Texts::saveOverDevice
           : S_ISFIFO(st.st_mode)                       ? Texts::saveOverFifo
                                                        : Texts::saveOverSpecial;
}

} // namespace

QString SaveFileSafely(const QString &path, const std::function<bool(QIODevice &)> &write) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    if (const QString why = notARegularFile(path); !why.isEmpty())
        return Texts::cannotSave.arg(name, why);
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        const int cause = errno;
        const QFileInfo dir(info.absolutePath());
        const QString why = !dir.exists()  ? Texts::saveNoFolder.arg(folder)
                            : !dir.isDir() ? Texts::saveFolderNotAFolder.arg(folder)
                            : info.exists() && !info.isWritable()
                                ? Texts::saveReadOnlyFile
                                : Texts::saveFolderNotWritable.arg(folder);
        // The folder's state says it all for a refused access or a missing folder.
        const bool said = cause == EACCES || cause == EPERM || cause == ENOENT || cause == ENOTDIR;
        const QString system = said ? QString() : Texts::SystemCause(cause);
        return Texts::cannotSave.arg(name, why) + (system.isEmpty() ? QString() : u'\n' + system);
    }
    // Every byte must have reached the file before it replaces the old one: the writes are
    // buffered, and a commit after a failed flush would still rename the short temporary file.
    // The system's words (errorString()) are English: the cause is named from its number, or
    // else the step that failed.
    // Drawing a picture leaves error numbers of its own (a font looked for and not found): while
    // writing, only a write's causes count.
    const auto writeCause = [] {
        return errno == ENOSPC || errno == EDQUOT || errno == EFBIG || errno == EIO ? errno : 0;
    };
    errno = 0;
    bool written = write(file);
    const bool fileFailed = file.error() != QFileDevice::NoError;
    // A content that could not be made (a picture not drawn) is no fault of the system's.
    int cause = fileFailed ? writeCause() : 0;
    QString step = fileFailed ? Texts::saveStepWrite : Texts::saveStepContent;
    written = written && !fileFailed;
    if (written && !file.flush()) {
        cause = writeCause();
        written = false;
        step = Texts::saveStepWrite;
    }
    if (written) {
        errno = 0;
        if (file.commit())
            return {};
        cause = errno;
        step = file.error() == QFileDevice::RenameError ? Texts::saveStepReplace
                                                        : Texts::saveStepWrite;
    }
    file.cancelWriting();
    const QString system = Texts::SystemCause(cause);
    return Texts::saveFailed.arg(name, folder) + u'\n' + (system.isEmpty() ? step : system);
}

QString SaveFileSafely(const QString &path, const QByteArray &bytes) {
    return SaveFileSafely(path,
                          [&bytes](QIODevice &out) { return out.write(bytes) == bytes.size(); });
}

QString WriteHiddenCopy(const QString &from, const QString &to, bool &written) {
    written = false;
    ExerciseRead read = ReadExercise(from, true);
    if (!read.exercise)
        return DescribeFault(from, read.fault) + u'\n';
    // By its name, a link or a second name, the exercise itself: its clear plant would be lost.
    struct stat source {};
    struct stat copy {};
    if (stat(QFile::encodeName(from).constData(), &source) == 0 &&
        stat(QFile::encodeName(to).constData(), &copy) == 0 && source.st_dev == copy.st_dev &&
        source.st_ino == copy.st_ino)
        return Texts::cannotSave.arg(QFileInfo(to).fileName(), Texts::hiddenCopyOverExercise) +
               u'\n';
    read.exercise->hidden = true;
    if (const QString error = SaveFileSafely(to, WriteExercise(*read.exercise)); !error.isEmpty())
        return error + u'\n';
    written = true;
    return Texts::hiddenCopyWritten.arg(to);
}
