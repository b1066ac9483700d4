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
// The system's words for the cause, when it gave any.
QString detailOf(const QSaveFile &file) {
    return file.error() == QFileDevice::NoError ? QString()
                                                : QStringLiteral("\n(%1)").arg(file.errorString());
}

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

// The system's cause of a failed write, in French when it is a common one.
QString writeCause(int error) {
    switch (error) {
    case ENOSPC:
        return Texts::diskFull;
    case EDQUOT:
        return Texts::quotaExceeded;
    case EFBIG:
        return Texts::fileTooLarge;
    case EIO:
        return Texts::inputOutputError;
    default:
        return {};
    }
}
} // namespace

QString SaveFileSafely(const QString &path, const std::function<bool(QIODevice &)> &write) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    if (const QString why = notARegularFile(path); !why.isEmpty())
        return Texts::cannotSave.arg(name, why);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        const QFileInfo dir(info.absolutePath());
        const QString why = !dir.exists()  ? Texts::saveNoFolder.arg(folder)
                            : !dir.isDir() ? Texts::saveFolderNotAFolder.arg(folder)
                            : info.exists() && !info.isWritable()
                                ? Texts::saveReadOnlyFile
                                : Texts::saveFolderNotWritable.arg(folder);
        return Texts::cannotSave.arg(name, why) + detailOf(file);
    }
    // Every byte must have reached the file before it replaces the old one: the writes are
    // buffered, and a commit after a failed flush would still rename the short temporary file.
    errno = 0;
    bool written = write(file) && file.error() == QFileDevice::NoError;
    int cause = written ? 0 : errno;
    if (written && !file.flush()) {
        cause = errno;
        written = false;
    }
    if (!written || !file.commit()) {
        const QString detail = detailOf(file);
        file.cancelWriting();
        QString text = Texts::saveFailed.arg(name, folder);
        if (const QString why = writeCause(cause); !why.isEmpty())
            text += QStringLiteral("\n") + why;
        return text + detail;
    }
    return {};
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
