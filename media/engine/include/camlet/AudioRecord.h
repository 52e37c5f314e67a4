// CAudioRecord: an engine that keeps what it would send as a voice clip instead of sending it: the
// packets in order (pictures too), played back through DoReceive, saved and loaded as a clip file
// and saved as a WAVE file when the sound is PCM.
// Clip file: records one after the other, each a signed 32-bit little-endian length and that many
// bytes of one packet; no header, no count.
#pragma once

#include <camlet/CamletApi.h>
#include <camlet/DXManager.h>

#include <base/CString.h>
#include <base/Sync.h>

#include <atomic>
#include <vector>

class CAMLET_API CAudioRecord : public CDXManager {
 public:
  struct Record {
    int length;
    BYTE* data;  // a copy of one packet, from malloc
  };

  CAudioRecord() = default;
  // Stops the engine, then Reset.
  ~CAudioRecord() override;

  // While recording, keeps a copy of the packet (under the clip lock); never sends. 0.
  int SendTo(const char* packet, int length) override;
  int IsRecording() const { return m_bRecording; }
  // 0 when the engine does not run; else switches recording on or off and returns the new state.
  int DoRec();
  // 0 when the engine does not run; else stops recording and gives every packet of the clip to
  // DoReceive in order (after DoResetPlay with reset): the sum of their results.
  int DoPlay(int reset);
  // Writes the clip file: the packet bytes written (length fields not counted), -1 when the file
  // cannot be made.
  int SaveData(CString path);
  // Replaces the clip with the records of a clip file: the bytes read, -1 when it cannot be opened.
  // A record that does not fit what is left of the file, or whose length is negative, ends it.
  int LoadData(CString path);
  // Writes the clip's sound as a WAVE file of the capture format: the sound bytes written; 0 when
  // the engine's sound is not PCM, -1 when the file cannot be made. Packets that are not PCM sound
  // are left out.
  int Save(CString path);
  // Stops recording and empties the clip.
  void Reset();

  int GetRecordCount();

 private:
  std::vector<Record> m_clip;
  CCriticalSection m_csClip;
  std::atomic<int> m_bRecording{0};
};
