/*
 * Holds the library's single static object and hands out references to it.
 */
#include "CodexApp.h"

namespace {
CCodexApp theApp;
}

CCodexApp& TheCodexApp() { return theApp; }
