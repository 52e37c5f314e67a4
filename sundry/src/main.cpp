// The function selector program: a hidden window titled "SundrySelector" that the viewer starts
// and asks by WM_COPYDATA for a function of a tool button or a tool bar's buttons.
#include "SundryApp.h"

CSundryApp theApp;

int main(int argc, char** argv) { return RunApplication(theApp, argc, argv); }
