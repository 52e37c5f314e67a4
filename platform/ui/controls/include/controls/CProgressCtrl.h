// CProgressCtrl: the progress bar (class "msctls_progress32"); positions are clamped to the range.
#pragma once

#include <controls/ControlDefs.h>
#include <ui/CWnd.h>

class CProgressCtrl : public CWnd {
 public:
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void SetRange32(int lower, int upper);
  void GetRange(int& lower, int& upper) const;
  int SetPos(int pos);  // the old position
  int GetPos() const;
  int OffsetPos(int delta);
  int SetStep(int step);
  int StepIt();  // past the end it starts again from the beginning
};
