// CImageBox: one image box of a teaching grid, the imaging layer's image window with its
// mirroring: once it has a message manager and a source index, every operation the user makes
// in it goes out through the manager with the box's image index and big byte appended, and an
// operation sent to it (window message = operation code, lParam the message) is replayed.
#pragma once

#include <stratum/CDicomWnd.h>

class CMsgManager;
class CNDKMessage;

class CImageBox : public CDicomWnd {
 public:
  CImageBox() = default;

  // The manager the box's operations go out through (none: they do not) and its source index
  // (below 0: they do not either).
  void SetMsgManager(CMsgManager* pManager) { m_pManager = pManager; }
  void SetMsgSourceID(int nSource) { m_nSource = nSource; }
  CMsgManager* GetMsgManager() const { return m_pManager; }
  int GetMsgSourceID() const { return m_nSource; }
  // The box's control id, kept so that the grid finds the box of a load result cheaply.
  void SetBoxId(int nId) { m_nBoxId = nId; }
  int GetBoxId() const { return m_nBoxId; }

  // Replays a mirrored operation of the box codes (5024-5026, 5034-5037, 5045, 5046, 5054, 5064,
  // 5124) read from its message; FALSE (nothing done) for another code or a message of another
  // shape.
  BOOL ReplayOperation(UINT nCode, const CNDKMessage& message);

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnPointerOperation(UINT nMsg, UINT nFlags, double fx, double fy, short nDelta) override;
  void OnHoverOperation(BOOL bLeave, WPARAM wParam, LPARAM lParam) override;
  void OnMoveOperation(double fx, double fy) override;
  void OnWindowLevelOperation(int nType, long nWidth, long nCenter) override;
  void OnOverlayOperation(const BYTE* pData, UINT nBytes) override;

 private:
  bool Sends() const { return m_pManager && m_nSource >= 0 && !IsReplaying(); }
  char BigByte() const { return char(GetBigMode()); }
  CMsgManager* m_pManager = nullptr;
  int m_nSource = -1;
  int m_nBoxId = 0;
};
