#include "AppSetup.h"
#include "Messages.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "Unitoptions.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    try {
        SetUpApplication(app);
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/pid.svg")));
        QGuiApplication::setDesktopFileName(QStringLiteral("pid"));

        // Created in this order; the first is the main window, the others start hidden.
        TForm1 Form1;
        TForm2 Form2;
        TForm3 Form3;
        TForm4 Form4;
        TForm5 Form5;
        TFormOptions FormOptions;
        TForm6 Form6;
        Form1.SetWindows({&Form2, &Form3, &Form4, &Form5, &FormOptions, &Form6});
        // Closing the main window ends the program, whatever else is still open.
        for (QWidget *other :
             std::initializer_list<QWidget *>{&Form2, &Form3, &Form4, &Form5, &FormOptions, &Form6})
            other->setAttribute(Qt::WA_QuitOnClose, false);

        Form1.show();
        QApplication::exec();
    } catch (const std::exception &error) {
        ShowException(nullptr, error);
    }
    return 0;
}
