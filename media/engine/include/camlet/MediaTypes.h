// The picture and sound formats the engine's classes exchange: BITMAPINFOHEADER (gdi/GdiTypes.h)
// for pictures and WAVEFORMATEX for sound, with the sizes they have in the system's records.
#pragma once

#include <base/WinTypes.h>
#include <gdi/GdiTypes.h>
#include <wave/WaveFormat.h>
