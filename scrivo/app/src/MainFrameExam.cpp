// CMainFrame: the road of an examination through the report frame: opening (from a file or a
// text), reference tabs, re-applying the host's XML, the report texts' cipher, the local report
// cache and saving through the host.
#include "MainFrame.h"

#include "ReportSettings.h"
#include "ScrivoView.h"

#include <editor/ExamDocument.h>
#include <editor/ExamPreProcess.h>

#include <shell/ShellUtil.h>
#include <shell/VqNetServer.h>

#include <base/FileSystem.h>
#include <base/Path.h>
#include <base/Process.h>
#include <ui/MessageBox.h>
#include <ui/WindowApi.h>

#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace {

CReportSettings* App() { return GetReportSettings(); }

void Log(LPCTSTR text) {
  if (CReportSettings* app = App()) app->WriteLog(text);
}

void LogF(LPCTSTR format, const CString& a, int n = 0) {
  if (CReportSettings* app = App()) app->WriteLogF(format, (LPCTSTR)a, n);
}

int MsgBox(LPCTSTR text, LPCTSTR caption, int flags, int countdown, int def) {
  CReportSettings* app = App();
  return app ? app->ShowMsgBox(text, caption, flags, countdown, def) : 0;
}

// Yes/No with the question icon over the frame's window; TRUE for Yes.
BOOL AskYesNo(CWnd* owner, LPCTSTR text, LPCTSTR caption = nullptr) {
  return MessageBox(owner ? owner->m_hWnd : nullptr, text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Examination files larger than this are not read: the host names them, so their size is
// outside input.
const long long kMaxExamFileBytes = 64ll * 1024 * 1024;

BOOL LoadExamFile(folio::XML_PARSER& doc, const CString& path) {
  struct stat st;
  const std::string local = base::MapPath((LPCTSTR)path);
  if (stat(local.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxExamFileBytes) return FALSE;
  return doc.Load_XML_Document(path);
}

// The text up to and including its last ">"; empty when there is none.
CString CutAfterLastTag(const CString& text) {
  const int i = text.ReverseFind('>');
  return i < 0 ? CString() : text.Left(i + 1);
}

// Splits "node.attribute" at its first "." (index 1 or more).
BOOL SplitNodeAttribute(const CString& key, CString& node, CString& attribute) {
  const int dot = key.Find('.');
  if (dot < 1) return FALSE;
  node = key.Left(dot);
  attribute = key.Mid(dot + 1);
  return TRUE;
}

// The cipher of one report text: TRUE with the result, FALSE with the library's error.
typedef BOOL (CCodexLoader::*CipherFn)(CString, CString, CString&);

}  // namespace

// ---- opening ----

int CMainFrame::OpenExam(const CString& strText, int nMode) {
  Log("CMainFrame::OpenExam() Begin");
  CScrivoView* view = GetReportView();
  if (!view) return FALSE;
  CDlgReport* page = &view->m_dlgReport;
  if (page->m_bSaving) {
    Log("CMainFrame::OpenExam() 打开失败：IsPrinting");
    return FALSE;
  }
  folio::XML_PARSER& doc = page->m_xmlExam;
  if (nMode != 3) {
    Log("CMainFrame::OpenExam::Load_XML Begin");
    doc.Reset_XML_Document();
    if (nMode == 0) {
      if (!LoadExamFile(doc, strText)) {
        m_strExamFile.Empty();
        return FALSE;
      }
      m_strExamFile = strText;
    } else if (nMode == 1) {
      if (!doc.Load_XML(strText)) {
        m_strExamXml.Empty();
        return FALSE;
      }
      m_strExamXml = strText;
    } else {
      m_strExamFile.Empty();
      m_strExamXml.Empty();
      return FALSE;
    }
    Log("CMainFrame::OpenExam::Load_XML End");
  }

  const int hideTemplate = GetExamFlag(doc, "info", "HideTemplate");
  const int canEdit = GetExamFlag(doc, "info", "CanEdit");
  const CString urlDir = GetExamValue(doc, "info", "URLDir");
  if (!urlDir.IsEmpty()) {
    LogF("CMainFrame::OpenExam::PreProcessXml Begin strURLDir=%s", urlDir);
    CString text = doc.Get_XML();
    if (PreProcessXml(urlDir, text, m_strLastError)) {
      if (!doc.Load_XML(text)) return FALSE;
    } else {
      CString message;
      message.Format("哎呀，网络出现错误了，请与信息科联系!\n详情：PreProcessXml %s",
                     (LPCTSTR)m_strLastError);
      MsgBox(message, "", 0, 10, 0);
    }
    Log("CMainFrame::OpenExam::PreProcessXml End");
  }

  BOOL decrypted = TRUE;
  if (nMode != 3) {
    Log("CMainFrame::OpenExam::DecryptReport");
    decrypted = DecryptReport(doc);
    Log("CMainFrame::OpenExam::CheckExamTempFile");
    CheckExamTempFile(doc);
    CReportSettings* app = App();
    if (!hideTemplate) {
      const CString appName = app ? app->m_cmdInfo.strAppName : CString();
      const BOOL otherApp = app && app->m_cmdInfo.bAppName && !appName.IsEmpty() && appName != "RPT";
      if (!otherApp) {
        LogF("CMainFrame::OpenExam ShowTemplate=%s%d", CString(), canEdit);
        ShowTemplatePane(canEdit != 0);
      }
    }
    if (app) app->m_cmdInfo.bShowTemplate = hideTemplate ? FALSE : TRUE;
    Log("CMainFrame::OpenExam pView->OpenExam");
    m_nOpenMode = nMode;
  }

  if (!view->OpenExamXml(doc)) {
    Log("CMainFrame::OpenExam End Ret=0");
    return FALSE;
  }
  // Texts still encrypted must not be edited: a save would send them as they are, marked
  // encrypted.
  if (!decrypted) {
    page->m_bReadOnly = TRUE;
    page->SetBTNStatus(FALSE, TRUE, nullptr);
  }

  if (nMode != 3) {
    Log("CMainFrame::OpenExam SendActiveReport");
    SendActiveReport(page);
    Log("CMainFrame::OpenExam SetTitle");
    if (CWnd* button = view->SetTabCaption(0, page->GetReportCaption())) page->SetCaptionWnd(button);
    CReportSettings* app = App();
    CString appName = app ? app->m_cmdInfo.strAppName : CString();
    if (GoToExamElement(doc, "info") && doc.Is_Having_Attribute("AppName", 1))
      appName = doc.Get_Attribute_Value();
    CString title;
    title.Format(appName == "MG" ? "乳腺申请:%s" : "检查报告:%s",
                 app ? (LPCTSTR)app->m_cmdInfo.strExamNo : "");
    CWnd* frame = FrameWnd();
    if (frame) frame->SetWindowText(title);
    if (!page->m_strTip.IsEmpty()) view->SetTip(page->m_strTip);
    if (frame && GetExamFlag(doc, "info", "AutoHide")) frame->ShowWindow(SW_HIDE);
    if (GetExamFlag(doc, "info", "AutoPrint")) {
      Log("CMainFrame::OpenExam PrintReport Begin");
      PrintExam(1, nullptr);
      Log("CMainFrame::OpenExam PrintReport End");
    }
  }
  LogF("CMainFrame::OpenExam End Ret=1 exam_no=%s", page->GetExamNo());
  return TRUE;
}

int CMainFrame::OpenReferenceExam(const CString& strText, int nMode) {
  CScrivoView* view = GetReportView();
  if (!view) return FALSE;
  folio::XML_PARSER doc;
  if (nMode == 0) {
    if (!LoadExamFile(doc, strText)) return FALSE;
  } else if (nMode != 1 || !doc.Load_XML(strText)) {
    return FALSE;
  }
  const CString examNo = GetExamValue(doc, "exam_master", "exam_no");
  const int printImg = GetExamFlag(doc, "info", "PrintImg");
  if (examNo.IsEmpty()) return FALSE;
  if (view->FindExamTabByKey(examNo, nullptr, printImg >= 1 ? 2 : 0) >= 0) return TRUE;
  TabPage tab;
  if (!view->AddReferenceReport(&tab)) return FALSE;
  CDlgReport* page = dynamic_cast<CDlgReport*>(tab.pWnd);
  if (!page || page->m_bSaving) return FALSE;
  DecryptReport(doc);
  if (!page->m_xmlExam.Load_XML(doc.Get_XML()) || !page->OpenExam(page->m_xmlExam)) return FALSE;
  SendActiveReport(page);
  const int index = view->FindReportTab(page);
  if (CWnd* button = view->SetTabCaption(index, page->GetReportCaption())) page->SetCaptionWnd(button);
  return TRUE;
}

int CMainFrame::ReloadReportXml(const CString& strXml) {
  if (!SetButtonStatus(strXml)) return FALSE;
  DeleteCacheFile(&GetReportView()->m_dlgReport);
  return TRUE;
}

// ---- the report texts' cipher ----

BOOL CMainFrame::EncryptReport(folio::XML_PARSER& doc) {
  if (!GoToExamElement(doc, "exam_report")) return FALSE;
  if (doc.GetAttributeValue("enc", CString(), 1) == "1") return TRUE;
  const CString key = App() ? App()->m_strReportKey : CString(CReportSettings::kDefaultReportKey);
  CString out[2];
  const char* names[2] = {"description", "impression"};
  for (int i = 0; i < 2; ++i) {
    if (!doc.Is_Having_Attribute(names[i], 1)) continue;
    if (!m_codex.DESEncrypt(doc.Get_Attribute_Value(), key, out[i])) return FALSE;
  }
  for (int i = 0; i < 2; ++i) doc.Set_Attribute(names[i], out[i]);
  doc.Set_Attribute("enc", CString("1"));
  return TRUE;
}

BOOL CMainFrame::EncryptReport(CString& strXml) {
  folio::XML_PARSER doc;
  if (!doc.Load_XML(strXml) || !EncryptReport(doc)) return FALSE;
  strXml = doc.Get_XML();
  return TRUE;
}

BOOL CMainFrame::DecryptReport(folio::XML_PARSER& doc) {
  if (!GoToExamElement(doc, "exam_report")) return TRUE;
  if (doc.GetAttributeValue("enc", CString(), 1) != "1") return TRUE;
  const CString key = App() ? App()->m_strReportKey : CString(CReportSettings::kDefaultReportKey);
  // Both texts are decrypted before either is written, so a failure leaves no half.
  const char* names[2] = {"description", "impression"};
  CString out[2];
  BOOL present[2] = {FALSE, FALSE};
  for (int i = 0; i < 2; ++i) {
    if (!doc.Is_Having_Attribute(names[i], 1)) continue;
    present[i] = TRUE;
    if (!m_codex.DESDecrypt(doc.Get_Attribute_Value(), key, out[i])) {
      AfxMessageBox(m_codex.GetLastError(), MB_OK);
      return FALSE;
    }
  }
  for (int i = 0; i < 2; ++i)
    if (present[i]) doc.Set_Attribute(names[i], out[i]);
  doc.Set_Attribute("enc", CString("0"));
  return TRUE;
}

// ---- the local report cache ----

CString CMainFrame::GetCacheFilePath(CDlgReport* pReport, const CString& strKey) {
  if (!pReport && strKey.IsEmpty()) return CString();
  const CString key = strKey.IsEmpty() ? pReport->GetExamNo() : strKey;
  // An examination number becomes a file name of the cache only as a plain name (one file each,
  // never a folder of them).
  if (!IsPlainFileName(key)) return CString();
  if (m_strCacheRoot.IsEmpty()) m_strCacheRoot = GetQuireTempFolder();
  CString folder;
  folder.Format("%s\\TempReport", (LPCTSTR)m_strCacheRoot);
  CreateDirectoryPath(folder);
  CString path;
  path.Format("%s\\%s.dat", (LPCTSTR)folder, (LPCTSTR)key);
  // Written after removing what is there, so a link at the name itself is no way out.
  return base::FileInsideFolder(folder, path) ? path : CString();
}

BOOL CMainFrame::SaveCacheFile(CDlgReport* pReport) {
  if (!pReport) return FALSE;
  const CString path = GetCacheFilePath(pReport);
  if (path.IsEmpty()) return FALSE;
  // Written anew, never through a link or over a file that is not ours; a copy that could not be
  // written keeps nothing: the caller must not say it was kept.
  if (FileExists(path) && !base::IsOwnFile(base::MapPath(path))) ::DeleteFile(path);
  if (!pReport->m_xmlExam.Save_XML_Document(path)) {
    LogF("CMainFrame::SaveCacheFile failed: %s", pReport->m_xmlExam.Get_LastError());
    return FALSE;
  }
  return TRUE;
}

BOOL CMainFrame::DeleteCacheFile(CDlgReport* pReport) {
  if (!pReport) return FALSE;
  const CString path = GetCacheFilePath(pReport);
  if (path.IsEmpty()) return FALSE;
  ::DeleteFile(path);
  return TRUE;
}

BOOL CMainFrame::CheckExamTempFile(folio::XML_PARSER& doc) {
  const CString examNo = GetExamValue(doc, "exam_master", "exam_no");
  const CString status = GetExamValue(doc, "exam_master", "result_status");
  if (atoi(status) >= 4) return FALSE;
  const CString path = GetCacheFilePath(nullptr, examNo);
  // Only a copy this user's program left (a regular file of theirs, not a link) is offered.
  if (path.IsEmpty() || !FileExists(path) || !base::IsOwnFile(base::MapPath(path))) return FALSE;
  folio::XML_PARSER cache;
  if (!LoadExamFile(cache, path)) return FALSE;
  const char* names[4] = {"exam_para", "description", "impression", "recommendation"};
  CString values[4];
  for (int i = 0; i < 4; ++i) values[i] = GetExamValue(cache, "exam_report", names[i]);
  CString question;
  question.Format(
      "当前报告上一次未能保存成功，是否恢复该内容？\r\n未保存报告内容：\r\n【所见描述】\r\n%"
      "s【诊断印象】\r\n%s",
      (LPCTSTR)values[1], (LPCTSTR)values[2]);
  if (AfxMessageBox(question, MB_YESNO) != IDYES) return FALSE;
  if (!FindOrAddExamElement(doc, "exam_report")) return FALSE;
  for (int i = 0; i < 4; ++i) doc.Set_Attribute(names[i], values[i]);
  ::DeleteFile(path);
  return TRUE;
}

// ---- saving through the host ----

CString CMainFrame::CheckReportGroups(folio::XML_PARSER& doc) {
  CReportSettings* app = App();
  folio::XML_PARSER groups;
  CString file;
  file.Format("%s\\ReportCheckGroup.xml", app ? (LPCTSTR)app->m_strAppPath : ".");
  if (!LoadExamFile(groups, file)) return CString();
  groups.Go_to_Root();
  if (!groups.Go_to_Child(nullptr, 1)) return CString();
  do {
    CString text[7];
    const char* names[7] = {"return", "key1", "Value1", "Contain1", "key2", "Value2", "Contain2"};
    for (int i = 0; i < 7; ++i) text[i] = groups.GetAttributeValue(names[i], CString(), 1);
    CString node1, attr1, node2, attr2;
    if (!SplitNodeAttribute(text[1], node1, attr1)) continue;
    const CString value1 = GetExamValue(doc, node1, attr1);
    if (value1.IsEmpty()) continue;
    if (!SplitNodeAttribute(text[4], node2, attr2)) continue;
    const CString value2 = GetExamValue(doc, node2, attr2);
    if (value2.IsEmpty()) continue;
    const CString r1 = value1.Find(text[2]) >= 0 ? "包含" : "不包含";
    const CString r2 = value2.Find(text[5]) >= 0 ? "包含" : "不包含";
    if (r1.CompareNoCase(text[3]) == 0 && r2.CompareNoCase(text[6]) == 0) return text[0];
  } while (groups.Go_to_Forward(nullptr, 1));
  return CString();
}

int CMainFrame::SaveExam(CDlgReport* pReport) {
  if (!IsHosted()) return 0;
  CScrivoView* view = GetReportView();
  CDlgReport* page = pReport ? pReport : (view ? &view->m_dlgReport : nullptr);
  if (!page) return 0;
  CReportSettings* app = App();
  const BOOL temp = page->m_bTempSave;
  const BOOL affirmed =
      page->GetButtonBar().m_hWnd && page->GetButtonBar().IsDlgButtonChecked(IDC_BTN_AFFIRM) == BST_CHECKED;
  CDlgAbnormalBar& bar = page->GetAbnormalBar();
  if (!temp && app) {
    const int state = bar.GetAbnormal(), force = app->m_nReportAbnormalForce;
    const BOOL ask = (force == 1 && state == 0) || (force == 3 && affirmed && state == 0) ||
                     (force == 4 && (state == 0 || affirmed));
    if (ask) {
      const int r = MsgBox("请确定报告属于[阴性]或者[阳性]！", "阴阳性确认", 3, 0, 0);
      // Closing the question is no answer: the save stops instead of recording "negative".
      if (r == 2) return 1;
      bar.SetAbnormal(r == 0 ? 1 : 2);
    }
  }
  folio::XML_PARSER& doc = page->m_xmlExam;
  page->SaveReportToXml(&doc, app ? app->m_nReportSaveType : 0, TRUE);
  const CString xml = doc.Get_XML();
  if (page->IsReportEmpty(xml, FALSE) && !AskYesNo(FrameWnd(), "当前报告还没有书写内容，是否继续保存"))
    return 1;
  const CString group = CheckReportGroups(doc);
  if (!group.IsEmpty() && !AskYesNo(FrameWnd(), group + ",是否继续保存")) return 1;
  if (app && app->m_nSaveReport == 0) return 2;

  // What the host receives: the XML text (open mode 1) or the examination file it names (0).
  CString message;
  const BOOL encrypt = app && app->m_nEncryptReport;
  if (m_nOpenMode == 1) {
    m_strExamXml = xml;
    if (encrypt) EncryptReport(m_strExamXml);
    message = m_strExamXml;
  } else if (m_nOpenMode == 0) {
    if (m_strExamFile.IsEmpty()) return 0;
    CString text = xml;
    folio::XML_PARSER copy;
    BOOL written;
    if (encrypt && EncryptReport(text))
      written = copy.Load_XML(text) && copy.Save_XML_Document(m_strExamFile);
    else
      written = doc.Save_XML_Document(m_strExamFile);
    message = written && encrypt ? text : xml;
    // The host would read the old file (or none) as the saved report: it is not told, and the
    // text goes into the local copy.
    if (!written) {
      LogF("CMainFrame::SaveExam cannot write the examination file: %s",
           (encrypt ? copy : doc).Get_LastError());
      if (pReport) SaveCacheFile(pReport);
      return 0;
    }
  } else {
    return 0;
  }
  if (pReport) SaveCacheFile(pReport);
  LogF("CMainFrame::SaveExam send code=%s%d", CString(),
       m_nOpenMode == 1 ? CDS_OPEN_EXAM_XML : CDS_OPEN_EXAM_FILE);
  if (!OnSaveExamToHost(message, m_nOpenMode)) return 0;
  if (pReport && (!app || app->m_nGrantMode == 0 || temp)) DeleteCacheFile(pReport);

  if (app && !app->m_strHQApp.IsEmpty()) {
    int affirmedFlag = 0;
    doc.Go_to_Root();
    if (doc.Go_to_Child("info", 1)) affirmedFlag = doc.GetAttributeValue("Affirmed", 0, 0);
    BOOL start = !(app->m_nHQWaitAffirmed && affirmedFlag == 0);
    if (start && !app->m_strHQCheckField.IsEmpty())
      start = page->GetParamValue(app->m_strHQCheckField) == app->m_strHQCheckValue;
    if (start) {
      // The value is outside input: it is passed as one argument, never read as a format.
      CString args = app->m_strHQParamFormat;
      args.Replace("%s", page->GetParamValue(app->m_strHQParam));
      const HINSTANCE r = ::ShellExecute(m_hFrameWnd, nullptr, app->m_strHQApp, args, nullptr, SW_SHOWNORMAL);
      if ((INT_PTR)r <= 32) MessageBox(m_hFrameWnd, "调用程序错误" + args, nullptr, MB_OK);
    }
  }
  return 2;
}
