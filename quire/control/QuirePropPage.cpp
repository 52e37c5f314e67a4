/*
 * Lays out the control's property page and about box in code: each constructor fills a
 * DialogTemplate and hands it to SetTemplate as its last step.
 */
#include "QuirePropPage.h"
#include "QuireIds.h"

#include <base/FileVersion.h>
#include <controls/ControlDefs.h>

#include "QuireApp.h"

CQuirePropPage::CQuirePropPage() : COlePropertyPage(IDD_PROPPAGE_QUIRE, "General") {
  DialogTemplate t;
  t.style = WS_CHILD;
  t.fontFace = "宋体";
  t.cx = 250;
  t.cy = 62;
  t.Add("Static", "报告控件没有可设置的属性。", 0, 7, 25, 236, 8, WS_VISIBLE | SS_CENTER);
  SetTemplate(t);
}

void CQuirePropPage::DoDataExchange(CDataExchange* dx) { DDP_PostProcessing(dx); }

CQuireAboutDlg::CQuireAboutDlg(CWnd* parent) : CDialog(IDD_ABOUTBOX_QUIRE, parent) {
  const CString version = base::FileVersionText(QuireModulePath());
  DialogTemplate t;
  t.caption = "关于 Quire";
  t.fontFace = "宋体";
  t.cx = 180;
  t.cy = 62;
  t.Add("Static", "Quire 报告控件", 0, 10, 10, 160, 8);
  // An empty FileVersionText means a library without a version record, so the box says the version
  // is unknown instead of showing a bare label.
  t.Add("Static", version.IsEmpty() ? CString("版本 未知") : "版本 " + version, 0, 10, 24, 160, 8);
  t.Add("Button", "确定", IDOK, 120, 41, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
  SetTemplate(t);
}
