#include "Program.h"

#include "WindowPlacement.h"
#include "charts/ChartCaption.h"

#include <initializer_list>
#include <type_traits>

Program::Program() {
    Form1.SetWindows({&Form2, &Form3, &Form4, &Form5, &FormOptions, &Form6, &FormPoles,
                      &FormRealism, &FormNyquist, &FormRequirements});
    // Closing the main window ends the program, whatever else is still open.
    for (QWidget *other : std::initializer_list<QWidget *>{
             &Form2, &Form3, &Form4, &Form5, &FormOptions, &Form6, &FormPoles, &FormRealism,
             &FormNyquist, &FormRequirements})
        other->setAttribute(Qt::WA_QuitOnClose, false);
    // Their prints and copies name the loop of this main window, and so do their references.
    const ChartCaptions captions{[form = &Form1] { return form->LoopText(); },
                                 [form = &Form1] { return form->SettingsText(); }};
    for (QWidget *result :
         std::initializer_list<QWidget *>{&Form2, &Form3, &Form5, &FormPoles, &FormNyquist})
        SetWindowCaptions(result, captions);
    // A pulsation pointed at on one frequency chart is marked on the others.
    const auto link = [](auto *from, auto *to) {
        QObject::connect(from, &std::remove_pointer_t<decltype(from)>::pulsationPointed, to,
                         &std::remove_pointer_t<decltype(to)>::ShowLinkedPulsation);
    };
    link(&Form3, &Form5), link(&Form3, &FormNyquist);
    link(&Form5, &Form3), link(&Form5, &FormNyquist);
    link(&FormNyquist, &Form3), link(&FormNyquist, &Form5);
    // The result windows come out beside the main window, never over it.
    new WindowPlacer(&Form1, {{&Form2, &TForm2::FormCanResize},
                              {&Form3, &TForm3::FormCanResize},
                              {&Form5, &TForm5::FormCanResize},
                              {&FormPoles, &TFormPoles::FormCanResize},
                              {&FormNyquist, &TFormNyquist::FormCanResize},
                              {&FormRequirements, &TFormRequirements::FormCanResize}});
}
