// CImageBoxGrid: the teaching viewer's grid of image boxes. So far the grid has no boxes: it is
// the main grid's window ("ImageBoxMain", id 9000) with what the control and the mirroring ask of
// it (its commands, modes, shapes and window level; the replayed operations it receives), each
// written to the explorer's record. The boxes, their images and the loaders come with the image
// window of the imaging layer.
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <ui/CWnd.h>

class CImageBoxGrid : public CWnd {
 public:
  CImageBoxGrid() = default;

  // Where the grid writes what it was asked (the explorer's record); none: nothing is written.
  void SetRecord(CStringArray* pRecord) { m_pRecord = pRecord; }

  // A local command (origin below 0) goes out for mirroring first, whatever the source index;
  // a replayed one (origin 0 or above) does not. TRUE.
  BOOL RunCommand(int nCommand, int nOrigin);
  void SetOpMode(int nMode);
  // The number of boxes (none yet).
  int SetOverLayMode(int nMode);
  void SetOverLayShape(int nShape);
  void SetWinLevel(int nType, int nWidth, int nCentre);
  void SetShowPatientInfo(int nShow);

  // Mirroring: the source index (-1: not mirrored).
  int m_nSourceIndex = -1;
  // The two panel toggles the explorer keeps here: apply-to-all ("ALL") and show-information ("A").
  int m_bApplyAll = 1;
  int m_bShowInfo = 1;
  int m_bShowPatientInfo = 1;
  int m_bInteractive = 1;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Record(const CString& strLine);
  CStringArray* m_pRecord = nullptr;
};
