// CDlgReport's command dispatch: every WM_COMMAND of the report menu, the image menu, the button
// bar and the special-character buttons, and the save, sign, print and image-removal commands.
#include <editor/DlgReport.h>
#include <editor/ExamDocument.h>
#include <editor/ReportProgram.h>
#include <shell/PatientInfo.h>

#include <report/ReportCtrl.h>
#include <stratum/CDcmImage.h>

#include <ui/CFileDialog.h>
#include <ui/WindowApi.h>

#include <cstdlib>

namespace {

// Gives -1 when the program has set no message box; OnSaveCommand matches that with none of its
// answers 1 to 3, so the save goes on.
int AskMsgBox(const CString& text, const CString& caption, int flags, int countdown, int def) {
  const CReportProgram& program = GetReportProgram();
  return program.showMsgBox ? program.showMsgBox(text, caption, flags, countdown, def) : -1;
}

// "\r" and "\n" written as two characters become CR and LF, then every LF becomes CR LF.
CString UnescapePrefix(CString text) {
  text.Replace("\\r", "\r");
  text.Replace("\\n", "\n");
  // CR LF pairs are first reduced to LF; turning LF into CR LF straight away would make CR CR LF
  // of them.
  text.Replace("\r\n", "\n");
  text.Replace("\n", "\r\n");
  return text;
}

}  // namespace

BOOL CDlgReport::OnCommand(WPARAM wParam, LPARAM lParam) {
  // A menu choice and a button click come with 0 in the high word; other control notifications and
  // accelerators go straight to the base class.
  if (HIWORD(wParam) != 0) return CDialog::OnCommand(wParam, lParam);
  const UINT id = LOWORD(wParam);
  if (RunReportCommand(id)) return id == IDC_SPECIAL_CHAR_FIRST ? 0 : TRUE;
  return CDialog::OnCommand(wParam, lParam);
}

// TRUE for a command that ends here (no default processing after it).
BOOL CDlgReport::RunReportCommand(UINT nId) {
  CReportProgram& program = GetReportProgram();
  auto frame = [&](UINT id) { return program.frameCommand ? program.frameCommand(id, this) : FALSE; };
  if (nId >= IDC_SPECIAL_CHAR_FIRST && nId < IDC_SPECIAL_CHAR_FIRST + 1000) {
    // The ids of this range serve two ends: with m_nPrintImg above 0, id 5003 passes 2 to
    // SetPrintImageCount, and in an editable report it also passes 3 to InsertSpecialChar. Only
    // the first id ends the command; the others go on to CDialog.
    if (m_nPrintImg > 0) SetPrintImageCount((int)nId - 5001);
    if (m_bCanEdit) {
      if (nId == IDC_SPECIAL_CHAR_FIRST)
        OnSpecialChar(0);
      else
        InsertSpecialChar((int)nId - 5000);
    }
    return nId == IDC_SPECIAL_CHAR_FIRST;
  }
  // Items arrive as 0 to 999. CHisInfoDll::GetMenuList gives commands only to ids 1 to 999, which
  // fits this range.
  if (nId >= ID_REPORT_HISINFO_FIRST && nId < ID_REPORT_HISINFO_FIRST + 1000) {
    OnHisInfoCommand((int)nId - ID_REPORT_HISINFO_FIRST);
    return FALSE;
  }
  if (nId >= kToolBoxHideButtonBase && nId <= kToolBoxHideButtonLast) {
    ToggleToolBox(nId);
    return TRUE;
  }
  switch (nId) {
    case ID_REPORT_SAVEAS:
      Saveas(CString());
      return FALSE;
    case ID_REPORT_COPY:
      CopyReportXml(nullptr, nullptr);
      return FALSE;
    case ID_REPORT_COPY_HISTORY:
      CopyHistoryReport();
      return FALSE;
    case ID_REPORT_FAVORITE:
      CopyReportXml(nullptr, nullptr);
      frame(nId);
      return FALSE;
    case ID_REPORT_PASTE:
    case ID_REPORT_PASTE_HISTORY:
    case ID_REPORT_TRACE:
    case ID_REPORT_PREVIEW:
      frame(nId);
      return FALSE;
    case ID_REPORT_CLOSE:
    case ID_REPORT_PLUGINS:
      ShowPluginDialog();
      return TRUE;
    case ID_REPORT_SETTINGS:
    case ID_REPORT_EMERGENCY:
      if (nId != ID_REPORT_CLOSE || m_pView) frame(nId);
      return TRUE;
    case ID_REPORT_SIGN:
      OnSignCommand();
      return TRUE;
    case ID_REPORT_AUTOSIGN:
      // The flag takes effect at the end of OnSaveCommand, where a successful save is followed by
      // signing; the menu mark only shows it.
      m_bAutoSign = !m_bAutoSign;
      if (m_menuReport.GetSafeHmenu())
        m_menuReport.CheckMenuItem(ID_REPORT_AUTOSIGN,
                                   MF_BYCOMMAND | (m_bAutoSign ? MF_CHECKED : MF_UNCHECKED));
      return TRUE;
    case IDC_BTN_AFFIRM:
    case IDC_BTN_VERIFY:
      SetBTNStatus(0, 0, nullptr);
      return FALSE;
    case IDC_BTN_RESET:
      if (!m_bReadOnly && MessageBox("你将清除报告中已填写的所有项目内容，是否继续？", nullptr,
                                     MB_YESNO | MB_ICONQUESTION) == IDYES)
        ClearReport();
      return FALSE;
    case IDC_BTN_SAVE:
      OnSaveCommand();
      return FALSE;
    case IDC_BTN_TEMPSAVE:
    case ID_REPORT_TEMPSAVE:
      TempSave();
      return TRUE;
    case IDC_BTN_PRINT:
      OnPrintCommand();
      return FALSE;
    case IDC_BTN_PATINFO:
      OpenPatientInfo();
      return FALSE;
    case IDC_BTN_HISTORY:
      OpenReportHistory();
      return FALSE;
    case IDC_BTN_OPEN:
      if (!program.cmdInfo.bExamNo && m_pReportCtrl && m_pReportCtrl->m_hWnd) {
        CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, "报告文件(*.rpt)|*.rpt||", this);
        if (dlg.DoModal() == IDOK) m_pReportCtrl->LoadReport(dlg.GetPathName(), FALSE);
      }
      return FALSE;
    case ID_IMAGE_REMOVE:
    case ID_IMAGE_REMOVE_ALL: {
      POINT pt{0, 0};
      ::GetCursorPos(&pt);
      // The window under the cursor at this moment decides which picture is meant; it may be null,
      // which OnRemoveImages checks.
      OnRemoveImages(nId, CWnd::FromHandle(::WindowFromPoint(pt)));
      return TRUE;
    }
  }
  return FALSE;
}

// Without an examination the report goes to a file the user picks. With one, the read-only state,
// the panel messages, the select limits and the affirm question are checked in this order, and
// only then is saveExam called. Its result 0 is reported as a failure, 2 leads to the steps after
// a save, and any other value ends quietly.
void CDlgReport::OnSaveCommand() {
  CReportProgram& program = GetReportProgram();
  if (!program.cmdInfo.bExamNo) {
    if (!m_pReportCtrl) return;
    CFileDialog dlg(FALSE, "rpt", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "报告文件(*.rpt)|*.rpt||",
                    this);
    // A file that could not be written (a full disk) keeps its old content; the user is told.
    if (dlg.DoModal() == IDOK && !m_pReportCtrl->SaveReport(dlg.GetPathName(), nullptr))
      MessageBox("保存失败!", nullptr, MB_OK | MB_ICONERROR);
    return;
  }
  if (m_bReadOnly) {
    MessageBox("该报告处于只读状态，不能保存", nullptr, MB_OK);
    return;
  }
  // A panel that holds a message, or a select group beyond its limit, stops the save.
  const CString tips = GetToolBoxSaveTips();
  if (!tips.IsEmpty()) {
    MessageBox(tips, nullptr, MB_OK);
    return;
  }
  if (!CheckSelectLimits().IsEmpty()) {
    MessageBox(m_strSelectLimitWarning, nullptr, MB_OK | MB_ICONWARNING);
    return;
  }
  const BOOL affirm =
      m_dlgButtonBar.m_hWnd && m_dlgButtonBar.IsDlgButtonChecked(IDC_BTN_AFFIRM) == BST_CHECKED;
  if (program.nShowAffirmTip && affirm && !m_bTempSave) {
    // 1 and 2 give up the save, 3 clears the affirm box and makes a temporary save without the
    // steps that follow a normal one, and anything else goes on as an affirmed save.
    const int r = AskMsgBox("是否继续保存确认报告?\n确认后将不允许修改报告", "确认报告保存提示?", 5, 300, 1);
    if (r == 1 || r == 2) return;
    if (r == 3) {
      m_dlgButtonBar.CheckDlgButton(IDC_BTN_AFFIRM, BST_UNCHECKED);
      // The temporary save belongs to the opening and saving of the examination.
      m_bTempSave = TRUE;
      if (program.saveExam) program.saveExam(this);
      m_bTempSave = FALSE;
      return;
    }
  }
  CWnd* save = m_dlgButtonBar.m_hWnd ? m_dlgButtonBar.GetDlgItem(IDC_BTN_SAVE) : nullptr;
  CWnd* temp = m_dlgButtonBar.m_hWnd ? m_dlgButtonBar.GetDlgItem(IDC_BTN_TEMPSAVE) : nullptr;
  // Both buttons are off before saveExam runs, so a click on them cannot start a second save
  // during it. This method does not turn them on again; it starts the timer whatever the result.
  if (save) save->EnableWindow(FALSE), save->Invalidate();
  if (temp) temp->EnableWindow(FALSE);
  m_nSaveDelay = 200;
  const int r = program.saveExam ? program.saveExam(this) : 0;
  SetTimer(kSaveDelayTimer, 2000, nullptr);
  if (r == 0) {
    MessageBox("保存失败!", nullptr, MB_OK | MB_ICONERROR);
    return;
  }
  if (r != 2) return;
  m_bImagesChanged = FALSE;
  // In this mode an affirmed report becomes read-only once saved. An nLimitPrint of 3 or less
  // allows printing after either kind of save, 4 only after an affirmed one, and above 4
  // m_bAllowPrint stays as it was.
  if (program.nGrantMode == 0) {
    if (affirm) {
      m_bCanAffirm = FALSE;
      m_bAffirmed = TRUE;
      m_bReadOnly = TRUE;
      if (program.nLimitPrint <= 4) m_bAllowPrint = TRUE;
      SetBTNStatus(1, 1, nullptr);
    } else {
      if (program.nLimitPrint <= 3) m_bAllowPrint = TRUE;
      SetBTNStatus(0, 1, nullptr);
    }
  }
  SetModified(FALSE);
  m_strOpenedXml = m_xmlExam.Get_XML();
  if (m_bAutoSign) {
    // A negative stage is not signed; here it is passed over silently, while OnSignCommand shows a
    // message.
    const int stage = GetMultiSignMode();
    if (stage >= 0) DoSign(stage);
  } else {
    CString line;
    line.Format("无自动签名,CertAutoSign=%d m_btnAffirm=%d", m_bAutoSign, affirm);
    WriteSignLog(line);
  }
  FireEvent("AfterSaveExam", CString());
  if ((affirm && program.nAffirmAndClose) || (!m_bTempSave && program.nSaveAndClose))
    if (program.returnToHost) program.returnToHost(m_strExamNo);
}

void CDlgReport::OnSignCommand() {
  CReportProgram& program = GetReportProgram();
  // With nSignAndAffirm set, a report must be affirmed before it is signed. The box is ticked
  // first and the report then saved; only result 2 from saveExam counts as affirmed, and without
  // it no signature is made.
  if (program.nSignAndAffirm > 0 && !m_bAffirmed) {
    if (m_dlgButtonBar.m_hWnd) m_dlgButtonBar.CheckDlgButton(IDC_BTN_AFFIRM, BST_CHECKED);
    CWnd* save = m_dlgButtonBar.m_hWnd ? m_dlgButtonBar.GetDlgItem(IDC_BTN_SAVE) : nullptr;
    CWnd* temp = m_dlgButtonBar.m_hWnd ? m_dlgButtonBar.GetDlgItem(IDC_BTN_TEMPSAVE) : nullptr;
    if (save) save->EnableWindow(FALSE);
    if (temp) temp->EnableWindow(FALSE);
    if (program.saveExam && program.saveExam(this) == 2) m_bAffirmed = TRUE;
    // In a read-only report, which the save may just have made it, the buttons stay off.
    if (!m_bReadOnly) {
      if (save) save->EnableWindow(TRUE);
      if (temp) temp->EnableWindow(TRUE);
    }
    if (!m_bAffirmed) {
      AskMsgBox("请先完成报告确认(签发)，再进行签名！", "", 0, 10, 0);
      return;
    }
  }
  if (m_nMultiSign == 0) {
    DoSign(0);
    return;
  }
  const int stage = GetMultiSignMode();
  if (stage < 0)
    AskMsgBox("GetMultiSignMode()<0", "", 0, 10, 0);
  else
    DoSign(stage);
}

void CDlgReport::OnPrintCommand() {
  const CReportProgram& program = GetReportProgram();
  if (!m_bAllowPrint) return;
  // A negative key state means Shift is held: the preview is asked for instead of printing. The
  // permission test above holds for both.
  if (::GetKeyState(VK_SHIFT) < 0) {
    if (program.frameCommand) program.frameCommand(ID_REPORT_PREVIEW, this);
    return;
  }
  if (program.nTipPrinted && m_bPrinted &&
      MessageBox("该报告已经打印过了，是否再打印一份?", nullptr, MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  CWnd* button = m_dlgButtonBar.m_hWnd ? m_dlgButtonBar.GetDlgItem(IDC_BTN_PRINT) : nullptr;
  if (button) button->EnableWindow(FALSE);
  PrintReport(program.nUseDefaultPrinter);
  if (button) button->EnableWindow(TRUE);
}

void CDlgReport::OnRemoveImages(UINT nId, CWnd* pUnderMouse) {
  if (m_bReadOnly || !pUnderMouse || !pUnderMouse->m_hWnd) return;
  CString text;
  pUnderMouse->GetWindowText(text);
  CString lower = text;
  lower.MakeLower();
  CDicomWnd* wnd = dynamic_cast<CDicomWnd*>(pUnderMouse);
  // Picture windows carry no text of their own: their item's name tells the slot.
  if (lower.Left(3) != "img" && wnd && m_pReportCtrl) {
    CReportItemArray pictures;
    m_pReportCtrl->GetTypeItem(itPicture, pictures);
    for (int i = 0; i < pictures.GetSize(); ++i)
      if (pictures[i]->m_pWnd == wnd) lower = text = pictures[i]->m_strName;
    lower.MakeLower();
  }
  if (lower.Left(3) != "img") return;
  // The report's contents go into the XML before the pictures change. OnSaveCommand clears the
  // flag set here after a successful save.
  if (m_pView) SaveReportToXml(nullptr);
  m_bImagesChanged = TRUE;
  if (nId == ID_IMAGE_REMOVE) {
    // Slots count from 1: "img3" is m_arrReportImages[2]. A number outside the array, such as the
    // 0 from a name without digits, falls back to the image the window itself holds.
    const int slot = atoi(text.Mid(3));
    CDcmImage* image = nullptr;
    if (slot - 1 >= 0 && slot - 1 < (int)m_arrReportImages.size())
      image = m_arrReportImages[(size_t)(slot - 1)].pImage.get();
    else if (wnd)
      image = wnd->GetDCMImage();
    if (!image) return;
    RemoveImage(image);
  } else {
    RemoveAllImages(TRUE);
  }
  std::vector<CDcmImage*> images;
  for (stReportImage& r : m_arrReportImages) images.push_back(r.pImage.get());
  SetRptImgArray(images, -1);
}

void CDlgReport::OnHisInfoCommand(int nItem) {
  CReportProgram& program = GetReportProgram();
  if (!program.showHisInfo) return;
  CPatientInfo info;
  info.m_strExamNo = GetExamValue(m_xmlExam, "exam_master", "exam_no");
  info.m_strPatId = GetExamValue(m_xmlExam, "exam_master", "patient_local_id");
  info.m_strPatientId = GetExamValue(m_xmlExam, "exam_master", "patient_id");
  info.m_strName = GetExamValue(m_xmlExam, "exam_master", "name");
  info.m_strSex = GetExamValue(m_xmlExam, "exam_master", "sex");
  info.m_strBirthday = GetExamValue(m_xmlExam, "exam_master", "date_of_birth");
  info.m_strPatientSource = GetParamValue("patient_source");
  info.m_strVisitId = GetParamValue("visit_id");
  info.m_strInpatientNo = GetParamValue("inpatient_no");
  info.m_strOutpatientNo = GetParamValue("outpatient_no");
  info.m_strXml = m_xmlExam.Get_XML();
  // The answer may be a command word: one asks for the patient's data to be sent, and a word from
  // kApply calls sendApplyCommand with its index, the same numbers DoJsCmd uses. Other answers do
  // nothing.
  const CString answer = program.showHisInfo(nItem, info);
  if (answer == "ZELKPatientInfo") {
    if (program.sendPatientInfo) program.sendPatientInfo(info.m_strPatientId);
    return;
  }
  static const char* const kApply[] = {"CmdApply", "CmdApplyScan", "CmdApplyDB"};
  for (int kind = 0; kind < 3; ++kind)
    if (answer == kApply[kind] && program.sendApplyCommand) program.sendApplyCommand(m_strExamNo, kind);
}

void CDlgReport::CopyHistoryReport() {
  CReportProgram& program = GetReportProgram();
  if (program.savePasteSettings) program.savePasteSettings();
  // Replaces each "{field}" by that field of exam_master; "|date" keeps only the part before the
  // first space. For "On {x|date}:" with x being "A B", start is 3 and end is 10, the text becomes
  // "On A:" and start moves to 4, behind the value. A brace inside a value is thus not expanded,
  // and an opening brace without its partner ends the work.
  auto fill = [&](const CString& format) {
    if (format.IsEmpty()) return CString();
    CString text = UnescapePrefix(format);
    int start = 0;
    while ((start = text.Find('{', start)) >= 0) {
      const int end = text.Find('}', start + 1);
      if (end < 0) break;
      CString name = text.Mid(start + 1, end - start - 1);
      const bool dateOnly = name.GetLength() > 5 && name.Right(5) == "|date";
      if (dateOnly) name = name.Left(name.GetLength() - 5);
      CString value = GetExamValue(m_xmlExam, "exam_master", name);
      if (dateOnly && value.Find(' ') >= 0) value = value.Left(value.Find(' '));
      text = text.Left(start) + value + text.Mid(end + 1);
      start += value.GetLength();
    }
    return text;
  };
  const CString desc = fill(program.strPasteDesc), impr = fill(program.strPasteImpr);
  // An empty text is passed as null, as the plain copy command does. desc and impr are kept as
  // locals because CopyReportXml gets pointers into them.
  CopyReportXml(desc.IsEmpty() ? nullptr : (LPCTSTR)desc, impr.IsEmpty() ? nullptr : (LPCTSTR)impr);
}
