#pragma once

#include <QApplication>

// Application name, fonts and their substitutions; the program and the window tests call it.
void SetUpApplication(QApplication &app);

// The program's application object. An exception that escapes an event handler would end the
// program through Qt's event loop: here it is shown with the standard exception display instead,
// the event counts as not handled, and the loop goes on with the state as it is.
class PidApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};
