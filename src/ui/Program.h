#pragma once

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "Unitnyquist.h"
#include "Unitoptions.h"
#include "Unitpoles.h"
#include "Unitrealism.h"
#include "Unitrequirements.h"

// The program's windows, created in this order: the first is the main window, the others start
// hidden; the pole map and the windows added since come after the seven first ones. The program
// entry, the window tests and the benchmarks all start from it.
struct Program {
    TForm1 Form1;
    TForm2 Form2;
    TForm3 Form3;
    TForm4 Form4;
    TForm5 Form5;
    TFormOptions FormOptions;
    TForm6 Form6;
    TFormPoles FormPoles;
    TFormRealism FormRealism;
    TFormNyquist FormNyquist;
    TFormRequirements FormRequirements;

    Program();
};
