#include "Messages.h"

#include "NumberText.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <new>

namespace {
MessageHook &hook() {
    static MessageHook h;
    return h;
}

void show(QWidget *parent, MessageKind kind, const QString &title, const QString &text) {
    if (hook()) {
        hook()(kind, title, text);
        return;
    }
    const QMessageBox::Icon icon = kind == MessageKind::Error         ? QMessageBox::Warning
                                   : kind == MessageKind::Information ? QMessageBox::Information
                                                                      : QMessageBox::Critical;
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

QuestionHook &questionHook() {
    static QuestionHook h;
    return h;
}
} // namespace

void SetMessageHook(MessageHook h) {
    hook() = std::move(h);
}

void ShowError(QWidget *parent, const QString &text) {
    show(parent, MessageKind::Error, QStringLiteral("Erreur"), text);
}

void ShowException(QWidget *parent, const QString &text) {
    QString title = QApplication::applicationName();
    if (title.isEmpty())
        title = QStringLiteral("PID");
    show(parent, MessageKind::Exception, title, text);
}

void ShowException(QWidget *parent, const std::exception &error) {
    // The library's own words for it are English.
    if (dynamic_cast<const std::bad_alloc *>(&error))
        ShowException(parent, Texts::outOfMemory);
    else
        ShowException(parent, QString::fromUtf8(error.what()));
}

void ShowInformation(QWidget *parent, const QString &title, const QString &text) {
    show(parent, MessageKind::Information, title, text);
}

void SetQuestionHook(QuestionHook h) {
    questionHook() = std::move(h);
}

bool AskOkCancel(QWidget *parent, const QString &title, const QString &text) {
    if (questionHook())
        return questionHook()(title, text);
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                    parent);
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Annuler"));
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

QString WidenedBoundText(const QString &parameter, bool upper, const QString &from,
                         const QString &to) {
    return QStringLiteral("La borne %1 de %2 passe de %3 à %4.")
        .arg(upper ? QStringLiteral("max.") : QStringLiteral("min."), parameter, from, to);
}

QString ZieglerNicholsText(const QString &Ku, const QString &wu, const QString &K,
                           const QString &wi, const QString &wd, const QString &N,
                           bool noDerivative, bool proportionalNow, const QStringList &widened) {
    QString text = QStringLiteral("En action proportionnelle seule (C = K), la boucle atteint la "
                                  "limite de stabilité pour Ku = %1, à ωu = %2 rad/s.\n\n"
                                  "Réglage proposé (N = %6 gardé) :\n"
                                  "K = %7·Ku = %3\n"
                                  "ωi = ωu/π = %4 rad/s\n"
                                  "ωd = 4·ωu/π = %5 rad/s")
                       .arg(Ku, wu, K, wi, wd, N, ShownLocale().toString(0.6));
    if (!proportionalNow)
        text += QStringLiteral("\n\nKu est pris avec C = K : le « K limite » de la carte des "
                               "pôles, pris avec le correcteur actuel, peut en différer.");
    if (noDerivative)
        text += QStringLiteral("\n\nAvec N = 0, l'action dérivée est nulle : ce réglage devient "
                               "un PI trop vif, souvent instable. Donner d'abord une valeur à N "
                               "(10 par exemple).");
    if (!widened.isEmpty())
        text += QStringLiteral("\n\n") + widened.join(QLatin1Char('\n'));
    return text;
}

QString EffectiveCorrectorText(QChar letter) {
    return QStringLiteral("ωd = 0 : la branche dérivée devient le gain N,\nC(%1) = K·(1 + N + "
                          "ωi/%1)")
        .arg(letter);
}
