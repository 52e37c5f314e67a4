// The picture and sound formats the engine's classes exchange: BITMAPINFOHEADER (gdi/GdiTypes.h)
// for pictures and WAVEFORMATEX for sound, with the sizes they have in the system's records.
#pragma once

#include <base/WinTypes.h>
#include <gdi/GdiTypes.h>

// The same definition as the wave device layer's (wave/WaveAudio.h), under the same guard.
#ifndef WAVE_FORMAT_PCM
#define WAVE_FORMAT_PCM 1
#endif

#ifndef _WAVEFORMATEX_
#define _WAVEFORMATEX_
#pragma pack(push, 1)
typedef struct tWAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
} WAVEFORMATEX, *PWAVEFORMATEX, *LPWAVEFORMATEX;
#pragma pack(pop)
#endif
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 bytes");
