#include "ImageBoxGrid.h"

#include <aula/OperationRelay.h>

#include <udt/MsgManager.h>
#include <udt/NDKMessage.h>

namespace {

// The operations a grid receives when they are replayed.
bool IsGridOperation(UINT code) {
  switch (code) {
    case CMsgManager::kOpLButtonDblClk:
    case CMsgManager::kOpLButtonDown:
    case CMsgManager::kOpLButtonUp:
    case CMsgManager::kOpRButtonDown:
    case CMsgManager::kOpRButtonUp:
    case CMsgManager::kOpMouseHover:
    case CMsgManager::kOpMouseLeave:
    case CMsgManager::kOpMouseMove:
    case CMsgManager::kOpMouseWheel:
    case CMsgManager::kOpMoveImage:
    case CMsgManager::kOpOverlayData:
    case CMsgManager::kOpImageWLAdjust:
    case CMsgManager::kOpRunCommand:
    case CMsgManager::kOpVScroll:
    case CMsgManager::kOpHScroll:
      return true;
    default:
      return false;
  }
}

}  // namespace

void CImageBoxGrid::Record(const CString& strLine) {
  if (m_pRecord) m_pRecord->Add("grid " + strLine);
}

BOOL CImageBoxGrid::RunCommand(int nCommand, int nOrigin) {
  if (nOrigin < 0) COperationRelay::Instance().SendRunCommand(m_nSourceIndex, nCommand);
  CString line;
  line.Format("RunCommand %d %d", nCommand, nOrigin);
  Record(line);
  return TRUE;
}

void CImageBoxGrid::SetOpMode(int nMode) {
  CString line;
  line.Format("SetOpMode %d", nMode);
  Record(line);
}

int CImageBoxGrid::SetOverLayMode(int nMode) {
  CString line;
  line.Format("SetOverLayMode %d", nMode);
  Record(line);
  return 0;
}

void CImageBoxGrid::SetOverLayShape(int nShape) {
  CString line;
  line.Format("SetOverLayShape %d", nShape);
  Record(line);
}

void CImageBoxGrid::SetWinLevel(int nType, int nWidth, int nCentre) {
  CString line;
  line.Format("SetWinLevel %d %d %d", nType, nWidth, nCentre);
  Record(line);
}

void CImageBoxGrid::SetShowPatientInfo(int nShow) {
  m_bShowPatientInfo = nShow;
  CString line;
  line.Format("SetShowPatientInfo %d", nShow);
  Record(line);
}

LRESULT CImageBoxGrid::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsGridOperation(msg) && lParam) {
    const CNDKMessage& message = *reinterpret_cast<const CNDKMessage*>(lParam);
    if (msg == CMsgManager::kOpRunCommand) {
      int command = 0;
      message.GetAt(3, command);
      RunCommand(command, 0);
    } else {
      CString line;
      line.Format("replay %u", msg);
      Record(line);
    }
    return 0;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}
