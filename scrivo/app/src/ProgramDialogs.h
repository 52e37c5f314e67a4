// The program's small dialogs: settings, user lock, wait window and about box. Their templates
// are built in code under their resource ids (140, 148, 136, 100).
#pragma once

#include <widgets/SkinButton.h>

#include <controls/CDialog.h>

class CDlgSettings : public CDialog {
 public:
  explicit CDlgSettings(CWnd* pParent = nullptr);
  static const DialogTemplate& Template();

  // The values the dialog edits, loaded from and stored into the application object.
  int m_bUseDefaultPrinter = 0, m_bUseEnglishStyle = 0, m_bShowTipForSaveReport = 0, m_bShowResetReport = 0;
  int m_bAffirmAndClose = 0, m_bSaveAndClose = 0, m_nAbnormalPosition = 0, m_nAbnormalWidth = 0;
  int m_nInsertMode = 0, m_nEventAddtoReport = 0;
  CString m_strFontSize;
  COLORREF m_crColor[3] = {0, 0, 0};

  CSkinButton m_btnOK, m_btnCancel, m_btnColor[3];

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void LoadValues();
};

class CDlgUserLock : public CDialog {
 public:
  CDlgUserLock();

 protected:
  // The user cannot close it: only the main frame ends it.
  void OnOK() override {}
  void OnCancel() override {}
};

class CDlgWait : public CDialog {
 public:
  CDlgWait();
  BOOL Create(CWnd* pParent);
};

class CAboutDlg : public CDialog {
 public:
  CAboutDlg();
};
