#include "AppSetup.h"

#include "Messages.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <new>

void SetUpApplication(QApplication &app) {
    QApplication::setApplicationName(QStringLiteral("PID"));
    // The layouts are designed in pixels for "MS Sans Serif"; Liberation Sans has its metrics,
    // while the default fallback (DejaVu Sans) is wider and would not fit.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    app.setFont(font);
    // Qt's own texts (edit-box menu, print dialog, message-box buttons) in French too, whatever
    // the user's locale; without the catalogue they stay in English.
    auto *qtTexts = new QTranslator(&app);
    if (qtTexts->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
}

namespace {
// One box at a time: an event handled while the box is open may throw again (a repaint).
void ReportEscaped(const QString &text) {
    static bool showing = false;
    if (showing)
        return;
    showing = true;
    ShowException(QApplication::activeWindow(), text);
    showing = false;
}
} // namespace

bool PidApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc &) {
        ReportEscaped(Texts::outOfMemory);
    } catch (const std::exception &error) {
        ReportEscaped(QString::fromUtf8(error.what()));
    } catch (...) {
        ReportEscaped(Texts::unexpectedError);
    }
    return false;
}
