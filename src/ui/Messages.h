#pragma once

#include <QString>

#include <exception>
#include <functional>

class QWidget;

// One place for every message box, so that tests can capture them instead of blocking.
enum class MessageKind {
    Error,     // a user error: modal "Erreur" box with one OK button
    Exception, // the application's standard exception display, titled with the application name
};

using MessageHook =
    std::function<void(MessageKind kind, const QString &title, const QString &text)>;

// Replaces the real boxes (tests); an empty hook brings them back.
void SetMessageHook(MessageHook hook);

void ShowError(QWidget *parent, const QString &text);
void ShowException(QWidget *parent, const std::exception &error);
void ShowException(QWidget *parent, const QString &text);
