// The picture and sound formats the engine's classes exchange: BITMAPINFOHEADER (gdi/GdiTypes.h)
// for pictures and WAVEFORMATEX for sound, with the sizes they have in the system's records.
#pragma once

#include <base/WinTypes.h>
#include <gdi/GdiTypes.h>

#define WAVE_FORMAT_PCM 1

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
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 bytes");
