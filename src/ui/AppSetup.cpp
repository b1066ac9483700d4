#include "AppSetup.h"

#include <QApplication>
#include <QFont>

void SetUpApplication(QApplication &app) {
    QApplication::setApplicationName(QStringLiteral("PID"));
    // The layouts are designed in pixels for "MS Sans Serif"; Liberation Sans has its metrics,
    // while the default fallback (DejaVu Sans) is wider and would not fit.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    app.setFont(font);
}
