#pragma once

class QApplication;

// Application name, fonts and their substitutions; the program and the window tests call it.
void SetUpApplication(QApplication &app);
