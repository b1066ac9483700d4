#include "Messages.h"

#include <QApplication>
#include <QMessageBox>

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
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Warning : QMessageBox::Critical,
                    title, text, QMessageBox::Ok, parent);
    box.exec();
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
    ShowException(parent, QString::fromUtf8(error.what()));
}
