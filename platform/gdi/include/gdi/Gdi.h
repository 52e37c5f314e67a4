// Everything of the drawing and printing layer.
#pragma once

#include <gdi/GdiTypes.h>
#include <gdi/GdiApi.h>
#include <gdi/Surface.h>
#include <gdi/SurfaceDC.h>
#include <gdi/Fonts.h>
#include <gdi/CGdiObject.h>
#include <gdi/CPen.h>
#include <gdi/CBrush.h>
#include <gdi/CFont.h>
#include <gdi/CBitmap.h>
#include <gdi/CRgn.h>
#include <gdi/CDC.h>
#include <gdi/Printer.h>
#include <gdi/Icons.h>
