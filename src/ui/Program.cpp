#include "Program.h"

#include "WindowPlacement.h"

#include <initializer_list>

Program::Program() {
    Form1.SetWindows(
        {&Form2, &Form3, &Form4, &Form5, &FormOptions, &Form6, &FormPoles, &FormRealism});
    // Closing the main window ends the program, whatever else is still open.
    for (QWidget *other : std::initializer_list<QWidget *>{
             &Form2, &Form3, &Form4, &Form5, &FormOptions, &Form6, &FormPoles, &FormRealism})
        other->setAttribute(Qt::WA_QuitOnClose, false);
    // The result windows come out beside the main window, never over it.
    new WindowPlacer(&Form1, {{&Form2, &TForm2::FormCanResize},
                              {&Form3, &TForm3::FormCanResize},
                              {&Form5, &TForm5::FormCanResize},
                              {&FormPoles, &TFormPoles::FormCanResize}});
}
