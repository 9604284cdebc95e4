#pragma once

// How the wizard looks wherever it runs (the program, the screenshot walk): the typeface its pages
// are laid out for and Qt's own dialogs in Portuguese. Call once, after the QApplication.
void AparenciaDefinir();
