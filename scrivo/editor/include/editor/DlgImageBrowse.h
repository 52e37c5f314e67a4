// CDlgImageBrowse (dialog resource 146, "图像浏览", resizable): shows images in one hosted window
// of id 1032 that fills the client area. Mode 10 or more: an image window (CDicomWnd) that shows
// one image of the caller's list at a time; a press on the left half of the dialog shows the
// previous image, any other press the next. Mode below 10: the viewer control, which opens the
// local folder as a study (mode 0 also lays it out in two columns and shows the dialog maximised).
// The caller sets mode, title, folder and viewer parameter before the window is made, and the
// image list and index before each showing.
#pragma once

#include <editor/Prism.h>

#include <controls/CDialog.h>
#include <stratum/CDicomWnd.h>

#include <vector>

class CDcmImage;

const UINT IDD_IMAGE_BROWSE = 146;

class CDlgImageBrowse : public CDialog {
 public:
  explicit CDlgImageBrowse(CWnd* pParent = nullptr);
  ~CDlgImageBrowse() override;
  static const DialogTemplate& Template();

  // Makes the modeless window (owner pParent); FALSE when it cannot be made.
  BOOL Create(CWnd* pParent);
  // Moves the current index by nStep (-1, 0, +1), wrapping at both ends, and shows that image.
  void ShowImage(int nStep);
  // What a left-button press at ptScreen does: the previous image left of the dialog's middle.
  void OnPress(CPoint ptScreen);

  int m_nMode = 10;
  CString m_strTitle;
  CString m_strLocalDir;
  CString m_strViewerParam;
  CString m_strError;
  std::vector<CDcmImage*> m_arrImages;  // the caller's
  int m_nCurIndex = -1;

  CDicomWnd m_wndImage;
  CPrism m_viewer;

  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  BOOL OnInitDialog() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT_PTR id) override;
  void OnPaint() override;
  void OnShowWindow(BOOL show, UINT status) override;
};
