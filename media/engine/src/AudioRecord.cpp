/*
 * Keeps a clip of sent packets in memory, to be replayed, stored or exported. SendTo appends a
 * malloc'd copy of a packet while recording is on; DoPlay feeds the copies to DoReceive as if they
 * had just arrived. SaveData and LoadData use a raw file of length-prefixed packets, while Save
 * writes just the PCM payloads to a WAVE file. The clip is guarded by m_csClip, and Reset frees
 * the copies.
 */
#include <camlet/AudioRecord.h>
#include <camlet/WaveFile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

CAudioRecord::~CAudioRecord() {
  // The threads stop first: they would go on appending to a clip that is going.
  Destroy();
  Reset();
}

int CAudioRecord::SendTo(const char* packet, int length) {
  if (!m_bRecording || !packet || length <= 0) return 0;
  BYTE* copy = (BYTE*)std::malloc((size_t)length);
  if (!copy) return 0;
  std::memcpy(copy, packet, (size_t)length);
  CSingleLock lock(&m_csClip, TRUE);
  // Tested again under the lock: recording may have ended since the first test, and a late packet
  // must not join the clip.
  if (m_bRecording)
    m_clip.push_back({length, copy});
  else
    std::free(copy);
  return 0;
}

int CAudioRecord::DoRec() {
  if (!m_bRunning) return 0;
  CSingleLock lock(&m_csClip, TRUE);
  m_bRecording = m_bRecording ? 0 : 1;
  return m_bRecording;
}

int CAudioRecord::DoPlay(int reset) {
  if (!m_bRunning) return 0;
  if (reset) DoResetPlay();
  CSingleLock lock(&m_csClip, TRUE);
  m_bRecording = 0;
  int sum = 0;
  for (const Record& r : m_clip) sum += DoReceive((const char*)r.data, r.length);
  return sum;
}

int CAudioRecord::SaveData(CString path) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return -1;
  CSingleLock lock(&m_csClip, TRUE);
  m_bRecording = 0;
  int written = 0;
  for (const Record& r : m_clip) {
    BYTE length[4];
    camlet::PutInt32(length, r.length);
    if (std::fwrite(length, 1, 4, f) != 4 || std::fwrite(r.data, 1, (size_t)r.length, f) != (size_t)r.length)
      break;
    // Counts packet bytes without the 4-byte prefixes, while LoadData counts both: two packets of
    // 172 bytes give 344 here and 352 there.
    written += r.length;
  }
  std::fclose(f);
  return written;
}

int CAudioRecord::LoadData(CString path) {
  // The old clip goes first, so a file that cannot be opened leaves an empty clip and gives -1.
  Reset();
  CSingleLock lock(&m_csClip, TRUE);
  m_bRecording = 0;
  FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  std::rewind(f);
  long consumed = 0;
  while (size - consumed > 4) {
    BYTE field[4];
    if (std::fread(field, 1, 4, f) != 4) break;
    const int n = camlet::GetInt32(field);
    // A length may not reach past the end of the file: with 100 bytes left, n can be at most 96.
    // The packets read before a bad one are kept.
    if (n < 0 || n > size - consumed - 4) break;
    // One byte is requested for an empty packet, so that a null result can mean failure alone.
    BYTE* data = (BYTE*)std::malloc(n > 0 ? (size_t)n : 1);
    if (!data || std::fread(data, 1, (size_t)n, f) != (size_t)n) {
      std::free(data);
      break;
    }
    m_clip.push_back({n, data});
    consumed += 4 + n;
  }
  std::fclose(f);
  return (int)consumed;
}

int CAudioRecord::Save(CString path) {
  if (m_nAudioCodecType != AUDIO_PCM) return 0;
  CWaveFile wave;
  if (FAILED(wave.Open(path, &m_wfxCapture, WAVEFILE_WRITE))) return -1;
  CSingleLock lock(&m_csClip, TRUE);
  m_bRecording = 0;
  int sum = 0;
  for (const Record& r : m_clip) {
    camlet::PacketHeader header;
    if (!camlet::ReadPacketHeader(r.data, r.length, &header)) continue;
    if (header.kind != MEDIA_AUDIO || header.code != AUDIO_PCM) continue;
    // Never past the stored packet, whatever its length field says.
    if (header.length <= 0 || header.length > r.length - camlet::kPacketHeaderSize) continue;
    UINT wrote = 0;
    wave.Write((UINT)header.length, r.data + camlet::kPacketHeaderSize, &wrote);
    sum += (int)wrote;
  }
  wave.Close();
  return sum;
}

void CAudioRecord::Reset() {
  CSingleLock lock(&m_csClip, TRUE);
  m_bRecording = 0;
  for (Record& r : m_clip) std::free(r.data);
  m_clip.clear();
}

int CAudioRecord::GetRecordCount() {
  CSingleLock lock(&m_csClip, TRUE);
  return (int)m_clip.size();
}
