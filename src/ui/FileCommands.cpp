#include "FileCommands.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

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

QString SaveFileSafely(const QString &path, const std::function<bool(QIODevice &)> &write) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        const QFileInfo dir(info.absolutePath());
        const QString why = !dir.exists()  ? QStringLiteral("le dossier « %1 » n'existe pas")
                            : !dir.isDir() ? QStringLiteral("« %1 » n'est pas un dossier")
                                           : QStringLiteral("le dossier « %1 » n'est pas "
                                                            "accessible en écriture");
        return QStringLiteral("Impossible d'enregistrer « %1 » : %2.").arg(name, why.arg(folder)) +
               detailOf(file);
    }
    const bool written = write(file);
    if (!written || !file.commit()) {
        const QString detail = detailOf(file);
        file.cancelWriting();
        return QStringLiteral("L'enregistrement de « %1 » dans le dossier « %2 » a échoué : "
                              "aucun fichier n'a été modifié.")
                   .arg(name, folder) +
               detail;
    }
    return {};
}

QString SaveFileSafely(const QString &path, const QByteArray &bytes) {
    return SaveFileSafely(path,
                          [&bytes](QIODevice &out) { return out.write(bytes) == bytes.size(); });
}
