/*
 * Runs the dialog that sends images to a DICOM host. OnInitDialog fills in the target host and the
 * scope, the radio buttons change the scope, and OnSend checks and saves the entries before
 * handing the files to CStoreManager::StoreSCU. m_nScope links the parts: it selects both the
 * checked button and the file list asked of the host object, with 2 for the study, 3 for the
 * series and 4 for the image. Without a host object nothing can be sent.
 */
#include <prism/DlgDicomSend.h>

#include <prism/VqCmd.h>

#include <store/StoreManager.h>

#include <base/AppProfile.h>
#include <base/FileSystem.h>
#include <ui/CWaitCursor.h>
#include <ui/MessageBox.h>

#include <ctime>

const DialogTemplate& CDlgDicomSend::Template() {
  // Built once, on first use, and kept for the life of the process, so the returned reference
  // stays valid.
  static const DialogTemplate dlg = [] {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.cx = 260;
    t.cy = 196;
    t.caption = "发送图像";
    t.fontFace = "宋体";
    // WS_GROUP on the first radio button opens the group in which the three exclude each other.
    t.Add("Button", "当前检查", IDC_SEND_STUDY, 14, 16, 76, 12, WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON);
    t.Add("Button", "当前序列", IDC_SEND_SERIES, 94, 16, 76, 12, WS_VISIBLE | BS_AUTORADIOBUTTON);
    t.Add("Button", "当前图像", IDC_SEND_IMAGE, 174, 16, 72, 12, WS_VISIBLE | BS_AUTORADIOBUTTON);
    t.Add("Static", "AETitle:", 0xFFFF, 14, 52, 40, 10);
    t.Add("Edit", "", IDC_SEND_AE, 56, 50, 70, 13, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL);
    t.Add("Static", "IP:", 0xFFFF, 132, 52, 20, 10);
    t.Add("Edit", "", IDC_SEND_IP, 154, 50, 92, 13, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL);
    t.Add("Static", "端口:", 0xFFFF, 14, 72, 40, 10);
    t.Add("Edit", "", IDC_SEND_PORT, 56, 70, 70, 13, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL);
    t.Add("Static", "本地AE：", 0xFFFF, 132, 72, 36, 10);
    t.Add("Edit", "", IDC_SEND_LOCAL_AE, 170, 70, 76, 13, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL);
    t.Add("Button", "解压后发送", IDC_SEND_DECODE, 14, 94, 80, 12, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX);
    t.Add("Static", "文件数目：", IDC_SEND_COUNT, 14, 130, 232, 10);
    t.Add("msctls_progress32", "", IDC_SEND_PROGRESS, 14, 146, 232, 12, WS_VISIBLE | WS_BORDER);
    t.Add("Button", "发送", IDC_SEND_GO, 140, 174, 50, 16, WS_VISIBLE | WS_TABSTOP);
    // This button carries IDOK, which OnCommand leaves to CDialog, and it is the default button,
    // so the default action is to leave and not to send.
    t.Add("Button", "退出", IDOK, 200, 174, 50, 16, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
    // The group frames come last: they lie below the controls they frame.
    t.Add("Button", "选择发送内容", 0xFFFF, 7, 4, 246, 30, WS_VISIBLE | BS_GROUPBOX);
    t.Add("Button", "目标主机", 0xFFFF, 7, 38, 246, 76, WS_VISIBLE | BS_GROUPBOX);
    t.Add("Button", "进度", 0xFFFF, 7, 118, 246, 50, WS_VISIBLE | BS_GROUPBOX);
    return t;
  }();
  return dlg;
}

CDlgDicomSend::CDlgDicomSend(CVqCmd* pHost, CWnd* pParent) : CDialog(IDD_DICOM_SEND, pParent), m_host(pHost) {
  // Registered only when no template has this id yet, so opening the dialog again does not
  // register it twice.
  if (!ui::FindDialogTemplate(IDD_DICOM_SEND)) ui::RegisterDialogTemplate(IDD_DICOM_SEND, Template());
}

// Ties the entry fields and the count line to members in both directions. UpdateData(FALSE) writes
// them all at once, so typed text has to be read with UpdateData(TRUE) before such a call or it is
// replaced.
void CDlgDicomSend::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_SEND_PROGRESS, m_progress);
  DDX_Control(dx, IDC_SEND_DECODE, m_decode);
  DDX_Text(dx, IDC_SEND_AE, m_strAE);
  DDX_Text(dx, IDC_SEND_IP, m_strIP);
  DDX_Text(dx, IDC_SEND_PORT, m_strPort);
  DDX_Text(dx, IDC_SEND_LOCAL_AE, m_strLocalAE);
  DDX_Text(dx, IDC_SEND_COUNT, m_strCount);
}

BOOL CDlgDicomSend::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow();
  m_progress.SetStep(1);
  if (m_host) {
    CString caption;
    caption.Format("当前检查[%d幅]", (int)m_host->GetFileList(2).GetSize());
    SetDlgItemText(IDC_SEND_STUDY, caption);
    caption.Format("当前序列[%d幅]", (int)m_host->GetFileList(3).GetSize());
    SetDlgItemText(IDC_SEND_SERIES, caption);
    SetDlgItemText(IDC_SEND_IMAGE, "当前图像");
  }
  m_strAE = base::GetProfileString("DicomSend", "AE", "");
  // The AE title decides the source for all four values: if the profile has none, the whole set
  // comes from the host's configuration, so the two sources are never mixed.
  if (!m_strAE.IsEmpty()) {
    m_strIP = base::GetProfileString("DicomSend", "IP", "");
    m_strPort = base::GetProfileString("DicomSend", "Port", "");
    m_strLocalAE = base::GetProfileString("DicomSend", "LocalAE", "");
  } else if (m_host) {
    m_strAE = m_host->GetConfigString("DicomSend", "AE", "");
    m_strIP = m_host->GetConfigString("DicomSend", "IP", "");
    m_strPort = m_host->GetConfigString("DicomSend", "Port", "");
    m_strLocalAE = m_host->GetConfigString("DicomSend", "LocalAE", "");
  }
  UpdateData(FALSE);
  // Without a preset scope the dialog starts on the series and the user may choose. A scope set
  // before the dialog opens is binding, and the radio buttons are disabled.
  if (m_nScope <= 0) {
    m_nScope = 3;
  } else {
    for (int id : {IDC_SEND_STUDY, IDC_SEND_SERIES, IDC_SEND_IMAGE})
      if (CWnd* radio = GetDlgItem(id)) radio->EnableWindow(FALSE);
  }
  UpdateScopeButtons();
  UpdateData(FALSE);
  // The dialog is shown before its first paint: the count line and range follow.
  OnShowWindow(TRUE);
  return TRUE;
}

void CDlgDicomSend::UpdateScopeButtons() {
  // A scope below 3 checks the study button and one above 3 the image button.
  const int checked = m_nScope < 3 ? IDC_SEND_STUDY : m_nScope == 3 ? IDC_SEND_SERIES : IDC_SEND_IMAGE;
  CheckRadioButton(IDC_SEND_STUDY, IDC_SEND_IMAGE, checked);
}

void CDlgDicomSend::OnShowWindow(BOOL) {
  if (!m_host) return;
  const int count = (int)m_host->GetFileList(m_nScope).GetSize();
  // The range is the number of files, so with the step of 1 set in OnInitDialog one step stands
  // for one file.
  m_progress.SetRange32(0, count);
  m_strCount.Format("%d,选择目标主机，点击发送按钮开始发送图像", count);
  m_progress.SetPos(0);
  UpdateData(FALSE);
}

LRESULT CDlgDicomSend::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The base class handles the message first, and its result is returned unchanged; the refresh
  // afterwards only adds to it.
  const LRESULT result = CDialog::WindowProc(msg, wParam, lParam);
  if (msg == WM_SHOWWINDOW) OnShowWindow((BOOL)wParam);
  return result;
}

BOOL CDlgDicomSend::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDC_SEND_GO:
      OnSend();
      return TRUE;
    case IDC_SEND_STUDY:
    case IDC_SEND_SERIES:
    case IDC_SEND_IMAGE:
      // These are the numbers that GetFileList is called with, so they must stay in line with
      // those used in OnInitDialog.
      m_nScope = LOWORD(wParam) == IDC_SEND_STUDY ? 2 : LOWORD(wParam) == IDC_SEND_SERIES ? 3 : 4;
      UpdateScopeButtons();
      return TRUE;
    default: break;
  }
  return CDialog::OnCommand(wParam, lParam);
}

// Returns the number of images sent, or -1 when nothing was tried because the host object, an
// entry or the images are missing.
int CDlgDicomSend::OnSend() {
  if (!m_host) return -1;
  UpdateData(TRUE);
  if (m_strAE.IsEmpty() || m_strIP.IsEmpty() || m_strPort.IsEmpty() || m_strLocalAE.IsEmpty()) {
    AfxMessageBox("请输入目标主机参数及本地AE", MB_OK);
    return -1;
  }
  // The first write also tests whether the profile can be written. If it fails, all four values go
  // to the host's configuration, the place OnInitDialog falls back to. Saving comes before the
  // check for images, so the target is remembered even when there is nothing to send.
  if (base::WriteProfileString("DicomSend", "AE", m_strAE)) {
    base::WriteProfileString("DicomSend", "IP", m_strIP);
    base::WriteProfileString("DicomSend", "Port", m_strPort);
    base::WriteProfileString("DicomSend", "LocalAE", m_strLocalAE);
  } else {
    m_host->SetConfigString("DicomSend", "AE", m_strAE);
    m_host->SetConfigString("DicomSend", "IP", m_strIP);
    m_host->SetConfigString("DicomSend", "Port", m_strPort);
    m_host->SetConfigString("DicomSend", "LocalAE", m_strLocalAE);
  }
  CWaitCursor wait;
  // The list belongs to the host object and is used here by reference.
  CStringArray& files = m_host->GetFileList(m_nScope);
  m_progress.SetPos(0);
  if (files.GetSize() == 0) {
    AfxMessageBox("图像数目为0，请重新选择图像", MB_OK);
    return -1;
  }
  CString folder;
  folder.Format("%s\\Log", m_host->GetModuleFolder().GetString());
  // The result is not examined, since the call also reports failure when the folder already
  // exists.
  CreateDirectory(folder, nullptr);
  char day[16] = {0};
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  // The local date becomes part of the file name, so each day has its own log.
  strftime(day, sizeof day, "%Y-%m-%d", &local);
  CString log;
  log.Format("%s\\StoreSCU_%s.log", folder.GetString(), day);
  const int sent = CStoreManager::StoreSCU(files, m_strIP, m_strAE, atoi(m_strPort), m_strLocalAE,
                                           m_decode.GetCheck() == BST_CHECKED ? 1 : 0, log, &m_progress);
  wait.Restore();
  CString text;
  // The failures are what is left of the total: 10 files with 8 sent are reported as 2 failed.
  text.Format("完成图像发送%d幅，发送成功%d幅，失败%d幅!", (int)files.GetSize(), sent, (int)files.GetSize() - sent);
  AfxMessageBox(text, MB_OK);
  return sent;
}
