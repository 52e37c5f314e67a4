// The template editor's small modal dialogs. Each is made with its parent, its members are set,
// DoModal runs it, and after OK the caller reads the members.
//   CPageInfoDlg  (130 "页面信息")     a line saying what is about to happen and two unsigned
//                                      numbers with their labels; text that is no such number is
//                                      refused with the integer exchange's message and the dialog
//                                      stays open
//   CMoveFocusDlg (131 "移动焦点控件") a direction ("左", "上", "右", "下": 0..3, -1 = none) and
//                                      a signed length
//   CPageSizeDlg  (133 "页面大小计算") the paper's size in millimetres to display pixels (see
//                                      the class)
//   CAboutDlg     (100 "关于 Atelier") the product line
#pragma once

#include "AtelierResources.h"

#include <controls/CDialog.h>

class CPageInfoDlg : public CDialog {
 public:
  explicit CPageInfoDlg(CWnd* pParent = nullptr);
  static const DialogTemplate& Template();

  UINT m_nFirstNumber = 0;
  UINT m_nSecondNumber = 0;
  CString m_strDescription = "操作内容";
  CString m_strFirstLabel = "页1";
  CString m_strSecondLabel = "页2";

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};

class CMoveFocusDlg : public CDialog {
 public:
  explicit CMoveFocusDlg(CWnd* pParent = nullptr);
  static const DialogTemplate& Template();

  int m_nDirection = -1;  // index in the list; -1: none chosen
  int m_nLength = 0;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
};

// The paper calculator. The four texts are read as decimal numbers (anything else counts as 0);
// w and h start as the display width and height entered. A physical width above 0 gives
// w = width * 766 / 210, a physical height above 0 gives h = height * 1112 / 297 (so A4 gives the
// report canvas's default page). When the display width was the field left (and it and w are at
// least 1), h follows it in proportion and w becomes it; the same the other way for the display
// height. w and h are written back as the display texts. This runs whenever one of the four edits
// loses the focus and on "计算", which does not close the dialog; "关闭" does.
class CPageSizeDlg : public CDialog {
 public:
  explicit CPageSizeDlg(CWnd* pParent = nullptr);
  static const DialogTemplate& Template();

  CString m_strPhysWidth;
  CString m_strPhysHeight;
  CString m_strDispWidth;
  CString m_strDispHeight;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;

 private:
  // nLeftId: the edit that lost the focus, 0 for "计算".
  void Calculate(UINT nLeftId);
};

class CAboutDlg : public CDialog {
 public:
  explicit CAboutDlg(CWnd* pParent = nullptr);
  static const DialogTemplate& Template();
};
