// The DICOM move client (C-MOVE over DCMTK's network module): asks a node to send the objects
// that match the keys to a destination AE title, as a task on its own thread (Start) or the
// caller's (SetStart), counting the sub-operations the node reports as completed.
//
// Cancel: the task sends a C-CANCEL at the first answer of the node after CancelMove(), or
// after the answer that reports at least n completed sub-operations when CancelMove(n) was set;
// the node then ends the move (one more object may already be on its way).
#pragma once

#include <radix/ScuTask.h>

#include <atomic>
#include <string>
#include <vector>

class CMoveSCU : public CScuTask {
 public:
  CMoveSCU();
  ~CMoveSCU() override;

  // Forgets the keys, destination, counters, cancel settings and error of the last task (a task
  // still running is cancelled and waited for first).
  void Reset();
  // A key of the request: the tag as "(0x0008, 0x0052)" or "0008,0052" and its value (the
  // query level is the key (0008,0052)); a later key of the same tag replaces it. FALSE (and a
  // line in the error log) when the tag text cannot be read.
  BOOL AddField(CString strTag, CString strValue);
  void SetMoveDestination(CString strAETitle) { m_strDestination = strAETitle; }
  // "P": patient root; anything else: study root ("S").
  void SetQueryMode(CString strMode) { m_strMode = strMode; }
  // Cancels the running move at the node's next answer; also safe from another thread.
  void CancelMove() { m_bCancel = true; }
  // Cancels the move once the node reports nCount completed sub-operations (0: never).
  void CancelMove(int nCount) { m_nCancelAfter = nCount > 0 ? nCount : 0; }
  // Sub-operations the node reported as completed so far.
  int GetMoveCount() const { return m_nMoveCount; }

 private:
  class Client;
  struct Field {
    unsigned short group = 0, element = 0;
    std::string value;
  };
  void RunTask() override;

  std::vector<Field> m_fields;
  CString m_strDestination;
  CString m_strMode = "S";
  std::atomic<int> m_nMoveCount{0};
  std::atomic<int> m_nCancelAfter{0};
};
