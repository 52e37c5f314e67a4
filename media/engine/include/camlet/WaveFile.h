// CWaveFile: a RIFF WAVE file read or written, or WAVE data read from memory. A written file holds,
// in the RIFF chunk of form "WAVE": "fmt " (16 bytes for PCM, else 18 + the format's extra bytes),
// "fact" (4 bytes, 0xFFFFFFFF until Close writes 0) and "data"; Close fills in the chunk sizes.
// Results are HRESULTs: S_OK, E_INVALIDARG, E_FAIL, E_NOTIMPL, CO_E_NOTINITIALIZED.
#pragma once

#include <camlet/CamletApi.h>
#include <camlet/MediaTypes.h>

#include <cstdio>

#define WAVEFILE_READ 1
#define WAVEFILE_WRITE 2

class CAMLET_API CWaveFile {
 public:
  CWaveFile() = default;
  ~CWaveFile();
  CWaveFile(const CWaveFile&) = delete;
  CWaveFile& operator=(const CWaveFile&) = delete;

  // WAVEFILE_READ: reads the format and finds the sound (E_INVALIDARG without a name, E_FAIL for a
  // missing file or one that is not WAVE with a "fmt " chunk of at least 16 bytes). Otherwise
  // creates the file with the format (E_FAIL when it cannot be made). What is opened is closed on
  // failure.
  HRESULT Open(LPCTSTR fileName, const WAVEFORMATEX* format, DWORD flags);
  // Reads WAVE sound from memory (the data and format are not copied and must outlive the object):
  // S_OK for WAVEFILE_READ, E_NOTIMPL otherwise.
  HRESULT OpenFromMemory(BYTE* data, ULONG size, WAVEFORMATEX* format, DWORD flags);
  // Reads at most `size` bytes of sound; *read gets the count (0 at the end).
  HRESULT Read(BYTE* buffer, DWORD size, DWORD* read);
  // Appends `size` bytes of sound; *wrote gets the count. E_NOTIMPL for memory.
  HRESULT Write(UINT size, const BYTE* data, UINT* wrote);
  // Back to the start of the sound (reading) or into a new "data" chunk (writing).
  HRESULT ResetFile();
  // Bytes of sound (reading).
  DWORD GetSize() const { return m_dwSize; }
  WAVEFORMATEX* GetFormat() const { return m_pwfx; }
  HRESULT Close();

 protected:
  HRESULT ReadMMIO();
  HRESULT WriteMMIO(const WAVEFORMATEX* format);

 private:
  void FreeFormat();

  WAVEFORMATEX* m_pwfx = nullptr;  // owned unless it came from OpenFromMemory
  bool m_bOwnFormat = false;
  FILE* m_file = nullptr;
  long m_lRiffSizeAt = 0;  // offset of the RIFF chunk's size field
  long m_lDataSizeAt = 0;  // offset of the data chunk's size field (writing)
  long m_lDataStart = 0;   // offset of the first sound byte
  long m_lFactAt = 0;      // offset of the fact chunk's value (writing)
  DWORD m_dwSize = 0;      // sound bytes (reading: of the data chunk; writing: written so far)
  DWORD m_dwRead = 0;      // sound bytes read so far
  DWORD m_dwFlags = 0;     // WAVEFILE_READ or WAVEFILE_WRITE
  BYTE* m_pbData = nullptr;
  BYTE* m_pbDataCur = nullptr;
  ULONG m_ulDataSize = 0;
  bool m_bIsReadingFromMemory = false;
};
