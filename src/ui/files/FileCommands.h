#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;
class QWidget;

// The file dialogs behind one seam, and writing that never loses a file.

struct FileDialogRequest {
    enum class Kind { Open, Save };
    Kind kind;
    QString caption;
    QString proposed; // a file or a folder
    QString filters;  // "Exercices PID (*.pid)", several separated by ";;"
};

// Replaces the real dialogs (tests): returns the chosen path, empty for a cancel. An empty hook
// brings the dialogs back.
using FileDialogHook = std::function<QString(const FileDialogRequest &request, QWidget *parent)>;
void SetFileDialogHook(FileDialogHook hook);

// The chosen path, empty when cancelled. A name typed without an extension gets the one of the
// selected filter.
QString RunFileDialog(const FileDialogRequest &request, QWidget *parent);

// Writes the whole file through a temporary one renamed over `path` at the end, so that on any
// failure a previous file of that name is left as it was. Returns a French message naming the
// file and the cause, empty on success. `write` returns false when it could not write.
QString SaveFileSafely(const QString &path, const std::function<bool(QIODevice &)> &write);
QString SaveFileSafely(const QString &path, const QByteArray &bytes);

// `pid --masquer`: the exercise at `from`, read and tried as an opening would, written to `to`
// with its plant hidden. The message for the terminal; `written` says whether the copy was made.
QString WriteHiddenCopy(const QString &from, const QString &to, bool &written);
