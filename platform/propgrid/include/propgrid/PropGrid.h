// The property grid: the list (CBCGPPropList), its rows (CBCGPProp) and the colour, font and
// file rows.
#pragma once

#include <propgrid/CBCGPColorProp.h>
#include <propgrid/CBCGPFileProp.h>
#include <propgrid/CBCGPFontProp.h>
#include <propgrid/CBCGPProp.h>
#include <propgrid/CBCGPPropList.h>

// The clean-up a program calls when its last list is gone (its main window's WM_DESTROY). The
// grid keeps nothing for the whole process, so there is nothing left to free; the call stays for
// the programs that make it.
void BCGCBProCleanUp();
