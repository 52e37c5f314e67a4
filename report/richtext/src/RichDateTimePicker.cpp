// The maker of date-time pickers for rich text items; by default a CDateTimeCtrl.
#include <richtext/RichDateTimePicker.h>

#include <controls/CDateTimeCtrl.h>

namespace {

// Wraps a CDateTimeCtrl behind the picker interface and hands out new pickers through one
// replaceable maker function. MakeRichDateTimePicker calls the maker held in g_maker, which starts
// as the CDateTimeCtrl one; a null maker yields a null picker. SetRichDateTimePickerMaker returns
// the previous maker, so a caller can put it back later.
class CDateTimeCtrlPicker : public CRichDateTimePicker {
 public:
  BOOL Create(DWORD dwStyle, const RECT& rc, CWnd* pParent, UINT nID) override {
    return m_ctrl.Create(dwStyle, rc, pParent, nID);
  }
  void SetTime(const COleDateTime& dt) override { m_ctrl.SetTime(dt); }
  BOOL GetTime(COleDateTime& dt) const override { return m_ctrl.GetTime(dt); }
  void SetFont(CFont* pFont) override { m_ctrl.SetFont(pFont); }
  void SetFormat(LPCTSTR lpszFormat) override { m_ctrl.SetFormat(lpszFormat); }
  void Show(BOOL bShow) override {
    // Before Create there is no window, and the request is dropped, not remembered.
    if (m_ctrl.m_hWnd) m_ctrl.ShowWindow(bShow ? SW_SHOW : SW_HIDE);
  }
  CWnd* GetWnd() override { return &m_ctrl; }

 private:
  CDateTimeCtrl m_ctrl;
};

CRichDateTimePicker* MakeDateTimeCtrlPicker() { return new CDateTimeCtrlPicker; }

RichDateTimePickerMaker g_maker = MakeDateTimeCtrlPicker;

}  // namespace

RichDateTimePickerMaker DefaultRichDateTimePickerMaker() { return MakeDateTimeCtrlPicker; }

RichDateTimePickerMaker SetRichDateTimePickerMaker(RichDateTimePickerMaker pfnMake) {
  RichDateTimePickerMaker old = g_maker;
  g_maker = pfnMake;
  return old;
}

CRichDateTimePicker* MakeRichDateTimePicker() { return g_maker ? g_maker() : nullptr; }
