#include "AppSetup.h"
#include "Messages.h"
#include "Program.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    try {
        SetUpApplication(app);
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/pid.svg")));
        QGuiApplication::setDesktopFileName(QStringLiteral("pid"));

        Program program;
        program.Form1.show();
        QApplication::exec();
    } catch (const std::exception &error) {
        ShowException(nullptr, error);
    }
    return 0;
}
