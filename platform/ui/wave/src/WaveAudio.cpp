/*
 * Runs the waveIn and waveOut calls on ALSA, with one worker thread per open device. The API
 * functions look a handle up in g_devices, then queue a WAVEHDR or give a numbered command and
 * wait until the worker has carried it out. The worker takes commands first, then moves sound
 * between ALSA and the front header of the queue, and hands finished headers back with WHDR_DONE
 * and a message. m_mutex guards queue and commands and is let go while the worker waits on ALSA. A
 * header must be prepared before it is queued, and closing is refused while any are queued.
 */
#include <wave/WaveAudio.h>

#include <base/CodePage.h>
#include <ui/WindowApi.h>

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// ALSA's buffer for both directions: short enough for a call, long enough not to starve.
constexpr unsigned kLatencyUs = 60000;
// How long the device thread waits on ALSA before it looks at its commands again.
constexpr int kPollMs = 10;

// alsaName is what snd_pcm_open takes, description what the caps show. The position in the list is
// the device id.
struct DeviceName {
  std::string alsaName;
  CString description;
};

// The PCM hints of ALSA that go the wanted way, in ALSA's order ("null" left out).
std::vector<DeviceName> ListDevices(bool capture) {
  std::vector<DeviceName> out;
  void** hints = nullptr;
  // A failed query gives an empty list, so callers see no devices rather than an error.
  if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints) return out;
  for (void** h = hints; *h; ++h) {
    char* name = snd_device_name_get_hint(*h, "NAME");
    char* desc = snd_device_name_get_hint(*h, "DESC");
    char* ioid = snd_device_name_get_hint(*h, "IOID");
    // ALSA leaves IOID out for a PCM that goes both ways, so such a device is listed for recording
    // and for playing.
    const bool wanted = !ioid || std::strcmp(ioid, capture ? "Input" : "Output") == 0;
    if (name && wanted && std::strcmp(name, "null") != 0) {
      std::string d = desc ? desc : name;
      // ALSA descriptions may have several lines; they are joined with spaces into one name.
      std::replace(d.begin(), d.end(), '\n', ' ');
      out.push_back({name, base::Utf8ToAnsi(d)});
    }
    // The hint strings are allocated for the caller; free accepts the null of a hint that was not
    // there.
    free(name);
    free(desc);
    free(ioid);
  }
  snd_device_name_free_hint(hints);
  return out;
}

// Turns a device id into the name to open. The list is read afresh, so an id counts only as long
// as ALSA's list stays the same. On false, name is left as it was.
bool AlsaNameOf(UINT deviceId, bool capture, std::string& name) {
  if (deviceId == WAVE_MAPPER) {
    name = "default";
    return true;
  }
  std::vector<DeviceName> devices = ListDevices(capture);
  if (deviceId >= devices.size()) return false;
  name = devices[deviceId].alsaName;
  return true;
}

// Serves both caps structures through the members they share. A size larger than the structure is
// accepted, a smaller one is not.
template <typename Caps>
MMRESULT FillCaps(UINT_PTR deviceId, Caps* caps, UINT size, bool capture) {
  if (!caps || size < sizeof(Caps)) return MMSYSERR_INVALPARAM;
  CString name;
  // Only the low 32 bits are compared, so both 0xFFFFFFFF and a 64-bit -1 are taken as
  // WAVE_MAPPER.
  if ((UINT)deviceId == WAVE_MAPPER) {
    name = "Default";
  } else {
    std::vector<DeviceName> devices = ListDevices(capture);
    if (deviceId >= devices.size()) return MMSYSERR_BADDEVICEID;
    name = devices[deviceId].description;
  }
  std::memset(caps, 0, sizeof(Caps));
  // The memset above supplies the ending zero: a 40-byte name keeps its first 31 bytes and byte 32
  // stays 0.
  std::strncpy(caps->szPname, name, MAXPNAMELEN - 1);
  // ALSA is not asked for the channels; 2 is the most FormatOf accepts. dwFormats stays 0.
  caps->wChannels = 2;
  return MMSYSERR_NOERROR;
}

// Checks a caller's format and picks the ALSA sample type: 8-bit PCM is unsigned, 16-bit is signed
// little-endian. nBlockAlign and nAvgBytesPerSec are not looked at.
bool FormatOf(const WAVEFORMATEX* f, snd_pcm_format_t& format) {
  if (!f || f->wFormatTag != WAVE_FORMAT_PCM || f->nChannels < 1 || f->nChannels > 2 ||
      f->nSamplesPerSec < 1000 || f->nSamplesPerSec > 192000)
    return false;
  if (f->wBitsPerSample == 8)
    format = SND_PCM_FORMAT_U8;
  else if (f->wBitsPerSample == 16)
    format = SND_PCM_FORMAT_S16_LE;
  else
    return false;
  return true;
}

// One open device and the thread that moves its sound. Every ALSA call on the PCM is made by that
// thread; the API functions give it commands and wait until it has carried them out.
class Device {
 public:
  Device(bool capture, snd_pcm_t* pcm, const WAVEFORMATEX& format, DWORD thread)
      : m_capture(capture), m_pcm(pcm), m_format(format), m_callbackThread(thread) {
    // Worked out from channels and bits, as nBlockAlign is unchecked: 16-bit stereo gives 2 * 16 /
    // 8 = 4 bytes, 8-bit mono 1.
    m_frameBytes = format.nChannels * format.wBitsPerSample / 8;
    // Started in the body, when the members are all initialized. The worker then sleeps until a
    // command or a header arrives.
    m_worker = std::thread([this] { Work(); });
  }
  ~Device() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Set under the lock, so the worker cannot miss it between testing its wait condition and
      // falling asleep.
      m_closing = true;
    }
    m_wake.notify_all();
    // The worker must have ended before the PCM it uses is closed.
    m_worker.join();
    snd_pcm_close(m_pcm);
  }

  // A thread id of 0 stands for CALLBACK_NULL and posts nothing. m_handle must be set before the
  // first call, since it is the message's wParam.
  void Post(UINT msg, LPARAM lParam) {
    if (m_callbackThread) PostThreadMessage(m_callbackThread, msg, (WPARAM)m_handle, lParam);
  }

  // Puts a header at the end of the queue. From here until it comes back, the device keeps the
  // bare pointer, so the caller must keep header and buffer alive.
  MMRESULT Queue(WAVEHDR* header) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    // Distribute uses this count as its write position, so a reused header has to start again at
    // 0.
    header->dwBytesRecorded = 0;
    m_queue.push_back(header);
    m_wake.notify_all();
    return MMSYSERR_NOERROR;
  }
  bool HasQueued() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_queue.empty();
  }
  bool IsQueued(WAVEHDR* header) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::find(m_queue.begin(), m_queue.end(), header) != m_queue.end();
  }
  // Command: 1 start, 2 stop (the header being filled comes back), 3 reset (all come back).
  void Command(int command) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const unsigned long done = ++m_commandsGiven;
    m_commands.push_back(command);
    m_wake.notify_all();
    m_commandDone.wait(lock, [&] { return m_commandsDone >= done; });
  }
  void SetVolume(DWORD v) { m_volume = v; }
  DWORD Volume() const { return m_volume; }

  HANDLE m_handle = nullptr;

 private:
  // Returns a header to its owner (lock held).
  void ReturnLocked(WAVEHDR* header) {
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    Post(m_capture ? MM_WIM_DATA : MM_WOM_DONE, (LPARAM)header);
  }

  // Carries out one command on the worker with the lock held. A start while already running does
  // nothing.
  void Apply(int command) {
    if (command == 1) {
      if (!m_running) {
        snd_pcm_prepare(m_pcm);
        if (m_capture) snd_pcm_start(m_pcm);
        m_running = true;
      }
    } else {
      if (m_capture) {
        if (m_running) snd_pcm_drop(m_pcm);
        m_running = false;
        if (command == 2) {
          // A front header without any sound stays queued, as do those behind it, ready for the
          // next start.
          if (!m_queue.empty() && m_queue.front()->dwBytesRecorded > 0) {
            WAVEHDR* h = m_queue.front();
            m_queue.pop_front();
            ReturnLocked(h);
          }
        } else {
          while (!m_queue.empty()) {
            ReturnLocked(m_queue.front());
            m_queue.pop_front();
          }
        }
      } else {
        // Drop throws away what ALSA has not yet played, and prepare makes the PCM ready for the
        // next write. m_written goes back to 0 because the half-written front header leaves the
        // queue.
        snd_pcm_drop(m_pcm);
        snd_pcm_prepare(m_pcm);
        m_written = 0;
        while (!m_queue.empty()) {
          ReturnLocked(m_queue.front());
          m_queue.pop_front();
        }
      }
    }
  }

  // The worker's loop. Pending commands come first in each round, so a stop or reset waits for at
  // most one ReadSome or WriteSome.
  void Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    std::vector<char> chunk;
    while (!m_closing) {
      while (!m_commands.empty()) {
        Apply(m_commands.front());
        m_commands.pop_front();
        ++m_commandsDone;
        m_commandDone.notify_all();
      }
      if (m_capture && m_running) {
        // Unlocked so that API calls are not held up while ALSA is waited for. Reading goes on
        // with no header queued, which keeps ALSA's buffer from overrunning.
        lock.unlock();
        const bool got = ReadSome(chunk);
        lock.lock();
        if (got) Distribute(chunk);
      } else if (!m_capture && !m_queue.empty()) {
        WAVEHDR* h = m_queue.front();
        lock.unlock();
        // h stays valid without the lock because only this thread takes headers off the queue.
        const bool finished = WriteSome(h);
        lock.lock();
        // A reset meanwhile has returned the header already.
        if (finished && !m_queue.empty() && m_queue.front() == h && m_commands.empty()) {
          // Reached only with no command pending. Otherwise the header stays at the front and the
          // command runs first: a reset returns it, while after a start WriteSome finds it fully
          // written and reports true again.
          m_queue.pop_front();
          m_written = 0;
          ReturnLocked(h);
        }
      } else {
        // Sleeps without a time limit, so the condition must name each reason for work that the
        // loop above handles.
        m_wake.wait(lock, [&] {
          return m_closing || !m_commands.empty() || (m_capture && m_running) ||
                 (!m_capture && !m_queue.empty());
        });
      }
    }
    // Whatever is still queued when the device closes goes back.
    while (!m_commands.empty()) {
      // Commands not carried out are still counted as done, so that a wait in Command can end.
      m_commands.pop_front();
      ++m_commandsDone;
    }
    m_commandDone.notify_all();
  }

  // Reads what ALSA has (waiting a little when it has nothing). False when nothing came.
  bool ReadSome(std::vector<char>& chunk) {
    if (snd_pcm_wait(m_pcm, kPollMs) < 0) snd_pcm_recover(m_pcm, -EPIPE, 1);
    snd_pcm_sframes_t avail = snd_pcm_avail_update(m_pcm);
    if (avail < 0) {
      snd_pcm_recover(m_pcm, (int)avail, 1);
      // After an overrun snd_pcm_recover leaves the stream prepared but not running, so recording
      // has to be started again.
      snd_pcm_start(m_pcm);
      return false;
    }
    if (avail == 0) return false;
    // At most a tenth of a second per read: at 44100 Hz 4410 frames, which is 17640 bytes in
    // 16-bit stereo.
    avail = std::min<snd_pcm_sframes_t>(avail, m_format.nSamplesPerSec / 10);
    chunk.resize((size_t)avail * m_frameBytes);
    const snd_pcm_sframes_t n = snd_pcm_readi(m_pcm, chunk.data(), avail);
    if (n < 0) {
      if (n != -EAGAIN) {
        snd_pcm_recover(m_pcm, (int)n, 1);
        snd_pcm_start(m_pcm);
      }
      return false;
    }
    // ALSA may deliver fewer frames than asked for; the chunk is cut to what really came.
    chunk.resize((size_t)n * m_frameBytes);
    return n > 0;
  }

  // Spreads recorded bytes over the queued headers (lock held); bytes with no header are lost.
  void Distribute(const std::vector<char>& chunk) {
    size_t at = 0;
    while (at < chunk.size() && !m_queue.empty()) {
      WAVEHDR* h = m_queue.front();
      // Never 0 here, since Add refuses empty buffers and full headers leave the queue at once; so
      // each round makes progress. A 2500-byte chunk over 1000-byte headers returns two and leaves
      // 500 bytes in the third.
      const size_t room = h->dwBufferLength - h->dwBytesRecorded;
      const size_t n = std::min(room, chunk.size() - at);
      std::memcpy(h->lpData + h->dwBytesRecorded, chunk.data() + at, n);
      h->dwBytesRecorded += (DWORD)n;
      at += n;
      if (h->dwBytesRecorded >= h->dwBufferLength) {
        m_queue.pop_front();
        ReturnLocked(h);
      }
    }
  }

  // Writes the rest of a header to ALSA, waiting a little for room. True when all of it went.
  bool WriteSome(WAVEHDR* h) {
    // A partial frame at the end is not played: 1003 bytes with 4-byte frames count as 1000. A
    // header shorter than one frame is finished at once.
    const size_t total = h->dwBufferLength - h->dwBufferLength % m_frameBytes;
    if (m_written >= total) return true;
    // When playback has run dry between headers the wait reports an error, and the PCM must be
    // prepared before it takes sound again.
    if (snd_pcm_wait(m_pcm, kPollMs) < 0) snd_pcm_prepare(m_pcm);
    snd_pcm_sframes_t avail = snd_pcm_avail_update(m_pcm);
    if (avail < 0) {
      snd_pcm_recover(m_pcm, (int)avail, 1);
      return false;
    }
    const size_t frames = std::min<size_t>((size_t)avail, (total - m_written) / m_frameBytes);
    if (frames == 0) return false;
    const char* from = h->lpData + m_written;
    std::vector<int16_t> scaled;
    // Read once, so that one write has one volume even if SetVolume is called meanwhile.
    const DWORD volume = m_volume;
    if (volume != 0xFFFFFFFF && m_format.wBitsPerSample == 16) {
      scaled.resize(frames * m_format.nChannels);
      std::memcpy(scaled.data(), from, scaled.size() * 2);
      for (size_t i = 0; i < scaled.size(); ++i) {
        // m_written moves in whole frames, so even samples are left and odd ones right. Mono uses
        // the low word.
        const DWORD level = (m_format.nChannels == 2 && i % 2) ? (volume >> 16) : (volume & 0xFFFF);
        // At level 0x8000 a sample of 10000 becomes 10000 * 32768 / 65535 = 5000. The largest
        // product, 32768 * 65535, still fits an int.
        scaled[i] = (int16_t)((int)scaled[i] * (int)level / 0xFFFF);
      }
      from = (const char*)scaled.data();
    }
    const snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, from, frames);
    if (n < 0) {
      if (n != -EAGAIN) snd_pcm_recover(m_pcm, (int)n, 1);
      return false;
    }
    // ALSA may take only part; the next round goes on from here.
    m_written += (size_t)n * m_frameBytes;
    return m_written >= total;
  }

  const bool m_capture;
  snd_pcm_t* const m_pcm;
  // A copy, so the caller's structure need not outlive the open call.
  const WAVEFORMATEX m_format;
  const DWORD m_callbackThread;
  size_t m_frameBytes = 2;
  std::mutex m_mutex;
  std::condition_variable m_wake, m_commandDone;
  std::deque<WAVEHDR*> m_queue;
  std::deque<int> m_commands;
  unsigned long m_commandsGiven = 0, m_commandsDone = 0;
  bool m_closing = false;
  bool m_running = false;
  size_t m_written = 0;  // bytes of the front header already with ALSA (playing)
  // Atomic because the API threads set it without taking m_mutex.
  std::atomic<DWORD> m_volume{0xFFFFFFFF};
  std::thread m_worker;
};

// The open devices by handle.
std::mutex g_devicesMutex;
// Shared pointers let a call that has found its device go on using it while another thread closes
// the handle.
std::map<HANDLE, std::shared_ptr<Device>> g_devices;
// Handles are counted up rather than being addresses, so an old handle is not given to a later
// device.
uintptr_t g_nextHandle = 0x5A0000;

std::shared_ptr<Device> Find(HANDLE handle) {
  std::lock_guard<std::mutex> lock(g_devicesMutex);
  auto it = g_devices.find(handle);
  return it == g_devices.end() ? nullptr : it->second;
}

// Checks the arguments before touching ALSA, then opens, configures and registers the device. On
// failure *out stays null once it has been cleared.
MMRESULT Open(HANDLE* out, bool capture, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
              DWORD flags) {
  if (!out) return MMSYSERR_INVALPARAM;
  *out = nullptr;
  const DWORD kind = flags & 0x00070000L;
  if (kind != CALLBACK_NULL && kind != CALLBACK_THREAD) return MMSYSERR_INVALFLAG;
  snd_pcm_format_t pcmFormat;
  if (!FormatOf(format, pcmFormat)) return WAVERR_BADFORMAT;
  std::string name;
  if (!AlsaNameOf(deviceId, capture, name)) return MMSYSERR_BADDEVICEID;
  snd_pcm_t* pcm = nullptr;
  // Non-blocking, so that reads and writes return at once and the worker waits only in
  // snd_pcm_wait, with its time limit.
  if (snd_pcm_open(&pcm, name.c_str(), capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                   SND_PCM_NONBLOCK) < 0)
    return MMSYSERR_ALLOCATED;
  // The 1 allows ALSA to resample when the hardware lacks the rate.
  if (snd_pcm_set_params(pcm, pcmFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format->nChannels,
                         format->nSamplesPerSec, 1, kLatencyUs) < 0) {
    // No Device owns the PCM yet, so it is closed here; from make_shared on, ~Device does it.
    snd_pcm_close(pcm);
    return WAVERR_BADFORMAT;
  }
  auto device =
      std::make_shared<Device>(capture, pcm, *format, kind == CALLBACK_THREAD ? (DWORD)callback : 0);
  {
    std::lock_guard<std::mutex> lock(g_devicesMutex);
    // Set before the device enters the map, so whoever finds it there can post with a valid
    // handle.
    device->m_handle = (HANDLE)(g_nextHandle++);
    g_devices[device->m_handle] = device;
  }
  *out = device->m_handle;
  device->Post(capture ? MM_WIM_OPEN : MM_WOM_OPEN, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT Close(HANDLE handle, bool capture) {
  std::shared_ptr<Device> device;
  {
    std::lock_guard<std::mutex> lock(g_devicesMutex);
    auto it = g_devices.find(handle);
    if (it == g_devices.end()) return MMSYSERR_INVALHANDLE;
    // Takes m_mutex while holding g_devicesMutex; code that holds m_mutex must therefore not ask
    // for g_devicesMutex.
    if (it->second->HasQueued()) return WAVERR_STILLPLAYING;
    device = it->second;
    g_devices.erase(it);
  }
  // Another thread may have queued a header between the check and the erase; the reset returns it,
  // and its message goes out ahead of the close message.
  device->Command(3);
  device->Post(capture ? MM_WIM_CLOSE : MM_WOM_CLOSE, 0);
  // If this is the last reference, the worker is joined and the PCM closed here; otherwise the
  // call still holding the device does it.
  device.reset();
  return MMSYSERR_NOERROR;
}

// Only sets the flag that Queue asks for; nothing is allocated or locked in memory.
MMRESULT Prepare(HANDLE handle, LPWAVEHDR header, UINT size) {
  if (!Find(handle)) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT Unprepare(HANDLE handle, LPWAVEHDR header, UINT size) {
  std::shared_ptr<Device> device = Find(handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (device->IsQueued(header)) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT Add(HANDLE handle, LPWAVEHDR header, UINT size) {
  std::shared_ptr<Device> device = Find(handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR) || !header->lpData || header->dwBufferLength == 0)
    return MMSYSERR_INVALPARAM;
  return device->Queue(header);
}

// The local shared pointer keeps the device alive until the worker has carried out the command.
MMRESULT Give(HANDLE handle, int command) {
  std::shared_ptr<Device> device = Find(handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  device->Command(command);
  return MMSYSERR_NOERROR;
}

}  // namespace

UINT waveInGetNumDevs() { return (UINT)ListDevices(true).size(); }
UINT waveOutGetNumDevs() { return (UINT)ListDevices(false).size(); }
MMRESULT waveInGetDevCaps(UINT_PTR id, LPWAVEINCAPS caps, UINT size) {
  return FillCaps(id, caps, size, true);
}
MMRESULT waveOutGetDevCaps(UINT_PTR id, LPWAVEOUTCAPS caps, UINT size) {
  return FillCaps(id, caps, size, false);
}

MMRESULT waveInOpen(LPHWAVEIN handle, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR, DWORD flags) {
  HANDLE h = nullptr;
  const MMRESULT r = Open(&h, true, deviceId, format, callback, flags);
  if (handle) *handle = (HWAVEIN)h;
  return r;
}
MMRESULT waveInClose(HWAVEIN handle) { return Close(handle, true); }
MMRESULT waveInPrepareHeader(HWAVEIN handle, LPWAVEHDR header, UINT size) {
  return Prepare(handle, header, size);
}
MMRESULT waveInUnprepareHeader(HWAVEIN handle, LPWAVEHDR header, UINT size) {
  return Unprepare(handle, header, size);
}
MMRESULT waveInAddBuffer(HWAVEIN handle, LPWAVEHDR header, UINT size) { return Add(handle, header, size); }
MMRESULT waveInStart(HWAVEIN handle) { return Give(handle, 1); }
MMRESULT waveInStop(HWAVEIN handle) { return Give(handle, 2); }
MMRESULT waveInReset(HWAVEIN handle) { return Give(handle, 3); }

MMRESULT waveOutOpen(LPHWAVEOUT handle, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR, DWORD flags) {
  HANDLE h = nullptr;
  MMRESULT r = Open(&h, false, deviceId, format, callback, flags);
  // There is no separate start call for playing, so the device is started on opening; recording
  // waits for waveInStart.
  if (r == MMSYSERR_NOERROR) Give(h, 1);
  if (handle) *handle = (HWAVEOUT)h;
  return r;
}
MMRESULT waveOutClose(HWAVEOUT handle) { return Close(handle, false); }
MMRESULT waveOutPrepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT size) {
  return Prepare(handle, header, size);
}
MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT size) {
  return Unprepare(handle, header, size);
}
MMRESULT waveOutWrite(HWAVEOUT handle, LPWAVEHDR header, UINT size) { return Add(handle, header, size); }
MMRESULT waveOutReset(HWAVEOUT handle) { return Give(handle, 3); }
MMRESULT waveOutSetVolume(HWAVEOUT handle, DWORD volume) {
  std::shared_ptr<Device> device = Find(handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  // Applies from the next write on; sound ALSA already holds keeps its level. 0x8000FFFF plays the
  // left side in full and the right at about half.
  device->SetVolume(volume);
  return MMSYSERR_NOERROR;
}
MMRESULT waveOutGetVolume(HWAVEOUT handle, LPDWORD volume) {
  std::shared_ptr<Device> device = Find(handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!volume) return MMSYSERR_INVALPARAM;
  *volume = device->Volume();
  return MMSYSERR_NOERROR;
}
