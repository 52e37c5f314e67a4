// Wave audio devices: the waveIn and waveOut calls on ALSA.
//   - Device ids 0..n-1 are ALSA's PCM hints that can record (waveIn) or play (waveOut), in the
//     order ALSA lists them; WAVE_MAPPER (-1) is ALSA's "default" device (on a desktop with a sound
//     server, the server's). A device's name is its description, first line, in the ANSI code page.
//   - Only PCM is taken: 8 or 16 bits, 1 or 2 channels, any rate ALSA converts to.
//   - Callbacks go to a thread (CALLBACK_THREAD, dwCallback = its id): MM_WIM_OPEN, MM_WIM_DATA
//     (wParam the handle, lParam the WAVEHDR filled), MM_WIM_CLOSE; MM_WOM_OPEN, MM_WOM_DONE,
//     MM_WOM_CLOSE. CALLBACK_NULL posts nothing.
//   - Recording fills the queued headers in order, each one whole before it comes back; sound that
//     arrives while none is queued is lost. waveInStop returns the header being filled (with what it
//     holds); waveInReset returns all of them. Playing writes the headers in order, each back with
//     MM_WOM_DONE when ALSA has taken it; waveOutReset drops what is queued and returns it.
//   - A closed or unknown handle is MMSYSERR_INVALHANDLE, never a crash: messages posted before a
//     close may still arrive after it.
#pragma once

#include <base/WinTypes.h>
#include <wave/WaveFormat.h>

typedef UINT MMRESULT;
struct HWAVEIN__;
struct HWAVEOUT__;
typedef HWAVEIN__* HWAVEIN;
typedef HWAVEOUT__* HWAVEOUT;
typedef HWAVEIN* LPHWAVEIN;
typedef HWAVEOUT* LPHWAVEOUT;

#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_BADDEVICEID 2
#define MMSYSERR_ALLOCATED 4
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_NODRIVER 6
#define MMSYSERR_NOMEM 7
#define MMSYSERR_INVALFLAG 10
#define MMSYSERR_INVALPARAM 11
#define WAVERR_BADFORMAT 32
#define WAVERR_STILLPLAYING 33
#define WAVERR_UNPREPARED 34

#define WAVE_MAPPER ((UINT)-1)
#define CALLBACK_NULL 0x00000000L
#define CALLBACK_THREAD 0x00020000L

#define MM_WOM_OPEN 0x3BB
#define MM_WOM_CLOSE 0x3BC
#define MM_WOM_DONE 0x3BD
#define MM_WIM_OPEN 0x3BE
#define MM_WIM_CLOSE 0x3BF
#define MM_WIM_DATA 0x3C0

#define WHDR_DONE 0x00000001
#define WHDR_PREPARED 0x00000002
#define WHDR_INQUEUE 0x00000010

#define MAXPNAMELEN 32

typedef struct wavehdr_tag {
  LPSTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  struct wavehdr_tag* lpNext;
  DWORD_PTR reserved;
} WAVEHDR, *PWAVEHDR, *LPWAVEHDR;

typedef struct tagWAVEINCAPSA {
  WORD wMid;
  WORD wPid;
  UINT vDriverVersion;
  CHAR szPname[MAXPNAMELEN];
  DWORD dwFormats;
  WORD wChannels;
  WORD wReserved1;
} WAVEINCAPS, *LPWAVEINCAPS;

typedef struct tagWAVEOUTCAPSA {
  WORD wMid;
  WORD wPid;
  UINT vDriverVersion;
  CHAR szPname[MAXPNAMELEN];
  DWORD dwFormats;
  WORD wChannels;
  WORD wReserved1;
  DWORD dwSupport;
} WAVEOUTCAPS, *LPWAVEOUTCAPS;

// Number of devices (ALSA is asked again on every call).
UINT waveInGetNumDevs();
UINT waveOutGetNumDevs();
// The device's name (cut to MAXPNAMELEN - 1 bytes) and channels; MMSYSERR_BADDEVICEID for an id
// that is not listed (WAVE_MAPPER is).
MMRESULT waveInGetDevCaps(UINT_PTR deviceId, LPWAVEINCAPS caps, UINT size);
MMRESULT waveOutGetDevCaps(UINT_PTR deviceId, LPWAVEOUTCAPS caps, UINT size);

// Opens the device for the format; callback/flags as above (instance is unused). WAVERR_BADFORMAT
// for a format that is not PCM as above, MMSYSERR_ALLOCATED when ALSA cannot open the device.
MMRESULT waveInOpen(LPHWAVEIN handle, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags);
MMRESULT waveInClose(HWAVEIN handle);  // WAVERR_STILLPLAYING while headers are queued
MMRESULT waveInPrepareHeader(HWAVEIN handle, LPWAVEHDR header, UINT size);
MMRESULT waveInUnprepareHeader(HWAVEIN handle, LPWAVEHDR header, UINT size);
MMRESULT waveInAddBuffer(HWAVEIN handle, LPWAVEHDR header, UINT size);
MMRESULT waveInStart(HWAVEIN handle);
MMRESULT waveInStop(HWAVEIN handle);
MMRESULT waveInReset(HWAVEIN handle);

MMRESULT waveOutOpen(LPHWAVEOUT handle, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
MMRESULT waveOutClose(HWAVEOUT handle);  // WAVERR_STILLPLAYING while headers are queued
MMRESULT waveOutPrepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT size);
MMRESULT waveOutWrite(HWAVEOUT handle, LPWAVEHDR header, UINT size);
MMRESULT waveOutReset(HWAVEOUT handle);
// Low word left, high word right, 0xFFFF full; 16-bit sound is scaled by it.
MMRESULT waveOutSetVolume(HWAVEOUT handle, DWORD volume);
MMRESULT waveOutGetVolume(HWAVEOUT handle, LPDWORD volume);
