// CDlgReport's state machinery: the button, menu and item states from the rights
// (SetBTNStatus), whether saving is allowed, the modified flag and the modification tests, the
// signing stage of the check boxes, the positive/negative state in the examination XML, the
// host's OnSave values and single values of the opened examination.
#include <editor/DlgReport.h>
#include <editor/ExamExpression.h>
#include <editor/ReportProgram.h>

#include <report/ReportCtrl.h>
#include <richtext/MyRichEditCtrl.h>
#include <stratum/CDicomWnd.h>

#include <base/AppProfile.h>
#include <richedit/RichEditMessages.h>

#include <cstdlib>

namespace {

// The grey marks edit items that can be typed into: the report is not read-only and the item
// itself allows editing. Other edit items get the white.
const COLORREF kEditableItemBack = RGB(220, 220, 220);
const COLORREF kFixedItemBack = RGB(255, 255, 255);

// The OnSave element of a host document (name in any case), as the current element.
bool GoToOnSave(folio::XML_PARSER& xml) {
  // Moves the cursor of the host document, so callers must not rely on an earlier position in it.
  xml.Go_to_Root();
  return xml.Go_to_Child("OnSave", 1);
}

// The value of the OnSave attribute named like a report item (item name trimmed and in lower
// case, attribute name in any case).
bool FindOnSaveValue(folio::XML_PARSER* pHostXml, CString strItemName, CString& strValue) {
  // strValue is written only when the result is true. The name is taken by value because it is
  // trimmed and lowered here, and the item keeps its own spelling.
  if (!pHostXml || !GoToOnSave(*pHostXml)) return false;
  strItemName.Trim();
  strItemName.MakeLower();
  if (!pHostXml->Is_Having_Attribute(strItemName, 1)) return false;
  strValue = pHostXml->Get_Attribute_Value();
  return true;
}

// A missing attribute and an empty one both read as empty, so comparisons built on this treat them
// as equal.
CString AttributeOrEmpty(folio::XML_PARSER& xml, LPCTSTR name) {
  return xml.GetAttributeValue(name, CString(), 0);
}

// Makes paths comparable that differ only in case or in a .jpg ending: "A\IMG1.JPG" and "a\img1"
// both become "a\img1". Other endings, .jpeg included, stay.
CString ImagePathKey(CString path) {
  path.MakeLower();
  if (path.Right(4) == ".jpg") path = path.Left(path.GetLength() - 4);
  return path;
}

}  // namespace

// ---- button, menu and item states ----

void CDlgReport::SetBTNStatus(BOOL bItems, BOOL bChecks, folio::XML_PARSER* pHostXml) {
  // Works from top to bottom with later steps overriding earlier ones, so the order of the blocks
  // matters. bItems extends the update to the items on the canvas, bChecks to the two signing
  // boxes, and pHostXml may be null.
  if (!m_hWnd) return;
  const CReportProgram& program = GetReportProgram();
  CDlgButtonBar& bar = m_dlgButtonBar;
  // Yields null when the bar has no window or lacks the button; the helpers below then do nothing,
  // so no button has to be tested separately.
  auto item = [&](UINT id) -> CWnd* { return bar.m_hWnd ? bar.GetDlgItem((int)id) : nullptr; };
  auto show = [&](UINT id, bool visible) {
    if (CWnd* w = item(id)) w->ShowWindow(visible ? SW_SHOW : SW_HIDE);
  };
  auto enable = [&](UINT id, bool enabled) {
    if (CWnd* w = item(id)) w->EnableWindow(enabled);
  };
  auto caption = [&](UINT id, const CString& text) {
    if (CWnd* w = item(id)) w->SetWindowText(text);
  };
  const bool started = program.cmdInfo.bExamNo != FALSE;

  show(IDC_BTN_OPEN, !started);
  show(IDC_BTN_PATINFO, started);
  show(IDC_BTN_VERIFY, started);
  show(IDC_BTN_AFFIRM, started);
  show(IDC_BTN_RESET, !started || program.nShowResetReport != 0);

  // Both buttons start hidden and disabled so that nothing remains from an earlier call; the
  // conditions further down bring them back.
  show(IDC_BTN_HISTORY, false);
  enable(IDC_BTN_HISTORY, false);
  show(IDC_BTN_TEMPLATE, false);
  enable(IDC_BTN_TEMPLATE, false);

  if (started) {
    caption(IDC_BTN_HISTORY, program.strHistoryCaption);
    if (!program.strHistoryURL.IsEmpty()) {
      show(IDC_BTN_HISTORY, true);
      enable(IDC_BTN_HISTORY, true);
    }
    if (program.strPatInfoCaption.IsEmpty()) {
      show(IDC_BTN_PATINFO, false);
    } else {
      caption(IDC_BTN_PATINFO, program.strPatInfoCaption);
      // Has to happen before the patient information button is enabled from this flag below. The
      // flag is only raised here, never cleared.
      if (!program.strPatInfoURL.IsEmpty()) m_bCanReadPatientInfo = TRUE;
    }
    caption(IDC_BTN_PRINT, m_bPrinted ? "已打印" : "打印报告");
  }

  enable(IDC_BTN_PRINT, m_bCanPrint != FALSE);

  // With a delay set, this step leaves the save buttons as they are and starts the timer. Setting
  // it again under the same id restarts the wait.
  if (m_nSaveDelay > 0) {
    SetTimer(kSaveDelayTimer, 2000, nullptr);
  } else {
    enable(IDC_BTN_SAVE, CanSave() != FALSE);
    enable(IDC_BTN_TEMPSAVE, !m_bReadOnly);
  }

  enable(IDC_BTN_PATINFO, m_bCanReadPatientInfo != FALSE);
  enable(IDC_BTN_VERIFY, m_bCanVerify != FALSE);
  // Replaces the visibility given further up: the grant mode alone decides whether the verify
  // button shows.
  show(IDC_BTN_VERIFY, program.nGrantMode != 0);
  enable(IDC_BTN_AFFIRM, m_bCanAffirm != FALSE);

  // Without bChecks the boxes keep what the user has ticked, which CanSave and GetMultiSignMode
  // read directly.
  if (bChecks && bar.m_hWnd) {
    bar.CheckDlgButton(IDC_BTN_VERIFY, m_bVerified ? BST_CHECKED : BST_UNCHECKED);
    bar.CheckDlgButton(IDC_BTN_AFFIRM, m_bAffirmed ? BST_CHECKED : BST_UNCHECKED);
  }

  if (m_dlgAbnormalBar.m_hWnd) m_dlgAbnormalBar.EnableBar(!m_bReadOnly);
  enable(IDC_BTN_RESET, !m_bReadOnly);

  // Relies on the enabling done above: the template button appears only when the history button is
  // disabled and a template address exists.
  CWnd* history = item(IDC_BTN_HISTORY);
  if (history && !history->IsWindowEnabled() && !m_strTemplateUrl.IsEmpty()) {
    show(IDC_BTN_TEMPLATE, true);
    enable(IDC_BTN_TEMPLATE, true);
  }

  bar.LayoutSpecialCharButtons();

  // Writing the value straight back creates the entry with 0 when it was missing, so that it can
  // be found and changed in the profile.
  const int canSaveas = (int)base::GetProfileInt("RPT", "CanSaveas", 0);
  base::WriteProfileInt("RPT", "CanSaveas", canSaveas);

  if (m_menuReport.GetSafeHmenu()) {
    const UINT editable = m_bReadOnly ? MF_GRAYED : MF_ENABLED;
    m_menuReport.EnableMenuItem(ID_REPORT_PASTE, MF_BYCOMMAND | editable);
    m_menuReport.EnableMenuItem(ID_REPORT_PASTE_HISTORY, MF_BYCOMMAND | editable);
    m_menuReport.EnableMenuItem(ID_REPORT_TEMPSAVE, MF_BYCOMMAND | editable);
    m_menuReport.EnableMenuItem(ID_REPORT_EMERGENCY, MF_BYCOMMAND | (m_bEmergency ? MF_ENABLED : MF_GRAYED));
    m_menuReport.EnableMenuItem(ID_REPORT_PREVIEW, MF_BYCOMMAND | (m_bCanPrint ? MF_ENABLED : MF_GRAYED));
    m_menuReport.EnableMenuItem(ID_REPORT_SAVEAS,
                                MF_BYCOMMAND | (m_bCanPrint || canSaveas ? MF_ENABLED : MF_GRAYED));
  }

  // TempSave sends the save command with m_bTempSave set; during that time the items are left
  // alone, including their texts and read-only states.
  if (bItems && !m_bTempSave && m_pReportCtrl) {
    CReportItemArray edits;
    m_pReportCtrl->GetTypeItem(itEdit, edits);
    for (int i = 0; i < edits.GetSize(); ++i) {
      CReportItem* it = edits[i];
      // Items without a window, or with a window of another class, give null here and are skipped.
      CMyRichEditCtrl* edit = dynamic_cast<CMyRichEditCtrl*>(it->m_pWnd);
      if (!edit || !edit->m_hWnd) continue;
      edit->SetIsReadOnly(m_bReadOnly);
      const COLORREF back = !m_bReadOnly && it->m_bEnableEdit ? kEditableItemBack : kFixedItemBack;
      edit->SendMessage(EM_SETBKGNDCOLOR, 0, (LPARAM)back);
      CString value;
      // A value from the host replaces the whole text. An item that OnSave does not name keeps its
      // text.
      if (FindOnSaveValue(pHostXml, it->m_strName, value)) edit->SetWindowText(value);
    }
    CReportItemArray images;
    m_pReportCtrl->GetTypeItem(itImagePos, images);
    for (int i = 0; i < images.GetSize(); ++i) {
      CReportItem* it = images[i];
      CDicomWnd* wnd = dynamic_cast<CDicomWnd*>(it->m_pWnd);
      if (!wnd || !wnd->m_hWnd) continue;
      // Image windows are disabled whether or not the report is read-only.
      wnd->EnableWindow(FALSE);
      if (wnd->IsWindowVisible()) wnd->Invalidate();
      CString value;
      if (FindOnSaveValue(pHostXml, it->m_strName, value)) wnd->SetImage(value, 2);
    }
    for (int g = 0; g < m_pReportCtrl->m_SelectGroups.GetSelectGroupCount(); ++g)
      m_pReportCtrl->m_SelectGroups.SetReadOnly(g, m_bReadOnly);
  }

  // Asks CanSave again because the signing boxes may have been set since the first time, and its
  // answer depends on them.
  if (!m_bReadOnly && program.nGrantMode != 0) {
    enable(IDC_BTN_SAVE, CanSave() != FALSE);
    enable(IDC_BTN_TEMPSAVE, true);
  }
}

// ---- saving, signing stage, modified flag ----

BOOL CDlgReport::CanSave() {
  // The two boxes select which right applies, and affirm outranks verify. With only verify ticked
  // m_bCanSaveVerify is needed; with both ticked only m_bCanSaveAffirm counts; with neither,
  // m_bCanSaveFirst.
  if (m_bReadOnly) return FALSE;
  BOOL verify = m_bVerified, affirm = m_bAffirmed;
  // The boxes on screen override the stored stage, so the answer changes as soon as the user ticks
  // one.
  if (m_dlgButtonBar.m_hWnd) {
    verify = m_dlgButtonBar.IsDlgButtonChecked(IDC_BTN_VERIFY) == BST_CHECKED;
    affirm = m_dlgButtonBar.IsDlgButtonChecked(IDC_BTN_AFFIRM) == BST_CHECKED;
  }
  BOOL ok = (m_bCanSaveFirst && !verify && !affirm) || (m_bCanSaveVerify && verify && !affirm) ||
            (m_bCanSaveAffirm && affirm);
  // In mode 2 an affirmed report also needs m_bUserCert, whatever the rights say.
  if (GetReportProgram().nSignAndAffirm == 2 && affirm && !m_bUserCert) ok = FALSE;
  return ok;
}

// Turns the ticked stage into a mode, with -1 for none. If m_nMultiSign is 1, affirm gives 0,
// verify gives 1 and no tick gives -1; if it is 2, no tick gives 2 instead. A negative setting
// always gives -1, while 0 still gives 0 for an affirmed report.
int CDlgReport::GetMultiSignMode() {
  BOOL verify = m_bVerified, affirm = m_bAffirmed;
  if (m_dlgButtonBar.m_hWnd) {
    verify = m_dlgButtonBar.IsDlgButtonChecked(IDC_BTN_VERIFY) == BST_CHECKED;
    affirm = m_dlgButtonBar.IsDlgButtonChecked(IDC_BTN_AFFIRM) == BST_CHECKED;
  }
  if (m_nMultiSign < 0) return -1;
  if (affirm) return 0;
  if (m_nMultiSign == 0) return -1;
  if (verify) return 1;
  return m_nMultiSign == 1 ? -1 : 2;
}

void CDlgReport::SetModified(BOOL bModified) {
  // The comparison needs the old flag, so the assignment has to stay last. The button is
  // recoloured only on a real change in an editable report, but the flag is stored in every case.
  if (!m_bReadOnly && bModified != m_bModified && m_dlgButtonBar.m_hWnd)
    if (CHoverButton* favorite = m_dlgButtonBar.GetCommandButton(IDC_BTN_FAVORITE)) {
      const COLORREF colour = bModified ? RGB(0, 0, 255) : RGB(0, 0, 0);
      favorite->SetColor(1, colour, FALSE);
      favorite->SetColor(3, colour, FALSE);
      if (favorite->m_hWnd) favorite->Invalidate();
    }
  m_bModified = bModified;
}

// Works in one direction only: FALSE also makes the report read-only, whereas TRUE does not lift
// an existing read-only state.
void CDlgReport::SetCanEdit(BOOL bCanEdit) {
  m_bCanEdit = bCanEdit;
  if (!bCanEdit) {
    m_bReadOnly = TRUE;
    m_dlgButtonBar.SetSpecialCharsEnabled(FALSE);
  }
}

// ---- the positive/negative state in the examination XML ----

void CDlgReport::AbnormalState(folio::XML_PARSER* pXml, BOOL bSave) {
  // bSave sets the direction: from the bar into the XML, or from the XML into the bar.
  if (!pXml) return;
  CDlgAbnormalBar& bar = m_dlgAbnormalBar;
  if (bSave) {
    pXml->Go_to_Root();
    if (!pXml->Go_to_Child("exam_report", 0)) {
      // Back to the root first, so that a missing exam_report is added as a child of the root
      // element.
      pXml->Go_to_Root();
      if (!pXml->Add_LastChildNode("exam_report")) return;
    }
    CString state;
    state.Format("%d", bar.GetAbnormal());
    // Both attributes get the same number; loading below reads only is_abnormal.
    pXml->Set_Attribute("is_abnormal", state);
    pXml->Set_Attribute("flag_abnormal", state);
    CString memo;
    if (bar.m_editMemo.m_hWnd) bar.m_editMemo.GetWindowText(memo);
    if (!memo.IsEmpty()) pXml->Set_Attribute("memo", memo);
    return;
  }
  // These defaults reach the bar when the XML has no state, which clears what a previous
  // examination left there. A memo is read only together with is_abnormal, and a value that is not
  // a number becomes 0.
  int state = 0;
  CString memo;
  pXml->Go_to_Root();
  if (pXml->Go_to_Child("exam_report", 0) && pXml->Is_Having_Attribute("is_abnormal", 1)) {
    state = atoi(pXml->Get_Attribute_Value());
    if (pXml->Is_Having_Attribute("memo", 0)) memo = pXml->Get_Attribute_Value();
  }
  if (bar.m_editMemo.m_hWnd) bar.m_editMemo.SetWindowText(memo);
  bar.SetAbnormal(state);
  bar.EnableBar(!m_bReadOnly);
}

// ---- values the host sends in OnSave ----

void CDlgReport::ApplyOnSave(folio::XML_PARSER* pHostXml) {
  if (!pHostXml || !GoToOnSave(*pHostXml)) return;
  const int count = pHostXml->GetAttributeCount();
  for (int i = 0; i < count; ++i) {
    // The index counts attributes of OnSave, so the cursor is put back there before each one is
    // read.
    if (!GoToOnSave(*pHostXml)) return;
    const CString name = pHostXml->GetAttributeName(i);
    const CString value = pHostXml->GetAttributeValue(name, CString(), 0);
    // The name is split as the save mapping splits item names.
    CString node, attr, sub;
    BOOL displayOnly = FALSE;
    if (!SplitItemName(name, node, attr, sub, displayOnly)) continue;
    // A name with '>' after its first character but without a sub-name has no single attribute to
    // receive the value.
    if (attr.Find('>') > 0 && sub.IsEmpty()) continue;
    m_xmlExam.Go_to_Root();
    // Elements are not created here: a value for an element that the examination lacks is dropped.
    if (!m_xmlExam.Go_to_Child(node, 0)) continue;
    if (sub.IsEmpty()) {
      m_xmlExam.Set_Attribute(attr, value);
      continue;
    }
    // With a sub-name the attribute holds a whole XML document as text. It is parsed, one
    // attribute on its root is set and the text is written back, so its other values survive. For
    // an empty attribute, sub-name "a" and value "5" give a root F with a="5".
    folio::XML_PARSER values;
    const CString text = m_xmlExam.GetAttributeValue(attr, CString(), 0);
    // Text that cannot be parsed is replaced by a fresh document; the reset removes anything the
    // failed load may have left.
    if (text.IsEmpty() || !values.Load_XML(text)) {
      values.Reset_XML_Document();
      values.Add_FirstChildNode("F");
    }
    values.Go_to_Root();
    values.Set_Attribute(sub, value);
    m_xmlExam.Set_Attribute(attr, values.Get_XML());
  }
}

// ---- one value of the opened examination ----

CString CDlgReport::GetParamValue(const CString& strParam) {
  if (!m_pView || strParam.IsEmpty()) return CString();
  m_xmlExam.Go_to_Root();
  // An empty name at the root means that no examination is loaded.
  if (m_xmlExam.Get_CurrentName().IsEmpty()) return CString();
  CString node = "exam_master", attr = strParam;
  // Only the first dot separates: "patient.name" reads name from patient, and "a.b.c" reads "b.c"
  // from a. Both "name" and ".name" read from exam_master.
  const int dot = strParam.Find('.');
  if (dot >= 0) {
    node = strParam.Left(dot);
    attr = strParam.Mid(dot + 1);
    if (node.IsEmpty()) node = "exam_master";
  }
  if (m_xmlExam.Go_to_Child(node, 0) && m_xmlExam.Is_Having_Attribute(attr, 1))
    return m_xmlExam.Get_Attribute_Value();
  // Reached only when the XML has no such attribute. The element is not considered, so
  // "x.ExamItems" also returns m_strExamItems.
  if (attr.CompareNoCase("examitems") == 0) return m_strExamItems;
  return CString();
}

// ---- modification tests ----

BOOL CDlgReport::IsModify(BOOL bRefresh) {
  // The flag is a precondition, not the answer: once it is raised, the contents are compared, and
  // an edit that was undone again counts as unmodified.
  if (m_bReadOnly || m_strOpenedXml.IsEmpty() || !m_bModified) return FALSE;
  folio::XML_PARSER* cur = m_pCurXml ? m_pCurXml : &m_xmlExam;
  // The refresh writes into the current XML itself, so a call with bRefresh is not a pure query.
  if (bRefresh) SaveReportToXml(cur);
  folio::XML_PARSER now, opened;
  // Both sides are parsed into copies, which leaves the cursor of the live document where it was.
  // If either cannot be read or lacks exam_report, the report counts as modified.
  if (!now.Load_XML(cur->Get_XML()) || !opened.Load_XML(m_strOpenedXml)) return TRUE;
  now.Go_to_Root();
  opened.Go_to_Root();
  if (!now.Go_to_Child("exam_report", 0) || !opened.Go_to_Child("exam_report", 0)) return TRUE;
  for (LPCTSTR name : {"exam_para", "description", "impression", "recommendation", "is_abnormal", "memo"})
    if (AttributeOrEmpty(now, name) != AttributeOrEmpty(opened, name)) return TRUE;
  now.Go_to_Root();
  opened.Go_to_Root();
  // The lists are compared pair by pair, so order matters as well as content: two swapped pictures
  // count as a change. With two images now and one before, the second round finds only one side
  // left and returns TRUE.
  bool hasNow = now.Go_to_Child("report_image", 0), hasOpened = opened.Go_to_Child("report_image", 0);
  // Two lists without images are the same list.
  while (hasNow || hasOpened) {
    if (hasNow != hasOpened) return TRUE;
    if (ImagePathKey(AttributeOrEmpty(now, "file_path")) !=
        ImagePathKey(AttributeOrEmpty(opened, "file_path")))
      return TRUE;
    // Marks drawn on the picture since it was opened.
    if (AttributeOrEmpty(now, "Overlay") != AttributeOrEmpty(opened, "Overlay")) return TRUE;
    hasNow = now.Go_to_Forward("report_image", 0);
    hasOpened = opened.Go_to_Forward("report_image", 0);
  }
  return FALSE;
}

// An empty strXml stands for the current report; bRefresh has no effect when a text is passed.
BOOL CDlgReport::IsReportEmpty(CString strXml, BOOL bRefresh) {
  if (strXml.IsEmpty()) {
    folio::XML_PARSER* cur = m_pCurXml ? m_pCurXml : &m_xmlExam;
    if (bRefresh) SaveReportToXml(cur);
    strXml = cur->Get_XML();
  }
  folio::XML_PARSER xml;
  // Unreadable XML and XML without exam_report both count as empty.
  if (!xml.Load_XML(strXml)) return TRUE;
  xml.Go_to_Root();
  if (!xml.Go_to_Child("exam_report", 0)) return TRUE;
  // Only these four texts count, and blanks alone do not fill them. A report with nothing but
  // images, a memo or an abnormal state is still empty.
  for (LPCTSTR name : {"exam_para", "description", "impression", "recommendation"}) {
    CString text = AttributeOrEmpty(xml, name);
    text.Trim();
    if (!text.IsEmpty()) return FALSE;
  }
  return TRUE;
}
