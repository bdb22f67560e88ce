/*
 * Defines the program's entry point, which creates and runs CApp.
 */
#include "Src/App.h"

wxIMPLEMENT_APP(CApp);
