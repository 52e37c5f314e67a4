// CDlgTemplate, the template panel:
//   [template]  resource 130
//   [open]      OnInitDialog, the database, the class list
//   [load]      InitTemplate, the rows of a query, the children of a directory
//   [rows]      kind colours, tooltips, plain texts
//   [insert]    AddTemplate, the insertions for page scripts, the history paste
//   [select]    classes and subclasses by name
//   [ui]        keys, notifications, timer, tree style, layout
#include <editor/DlgTemplate.h>

#include <editor/DlgReport.h>
#include <editor/ReportProgram.h>
#include <editor/TemplateInsert.h>

#include <controls/Clipboard.h>
#include <richtext/MyRichEditCtrl.h>
#include <shell/ShellUtil.h>
#include <shell/TemplateQuery.h>
#include <ui/WindowApi.h>
#include <xml/XML_PARSER.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The position in this table is the insertion mode itself: it becomes the list index, is stored in
// nInsertMode and is read back by AddTemplate. There 0 appends, another value replaces, and
// kEditMode opens the form for structured templates. Reordering the texts would change what a
// stored mode does.
const char kInsertModes[][8] = {"添加", "覆盖", "编辑"};
const int kEditMode = 2;

// The format must hold exactly one %s, since a single string is passed to it.
CString Quoted(const char* format, const CString& a) {
  CString text;
  text.Format(format, (LPCTSTR)a);
  return text;
}

}  // namespace

// ---- [template] ----

const DialogTemplate& CDlgTemplate::Template() {
  static const DialogTemplate dlg = [] {
    DialogTemplate t;
    t.style = WS_CHILD;
    t.cx = 322;
    t.cy = 290;
    t.fontFace = "宋体";
    t.pointSize = 9;
    t.Add("Static", "检查类别:", IDC_TEMPLATE_CLASS_LABEL, 12, 10, 37, 8);
    t.Add("ComboBox", "", IDC_TEMPLATE_CLASS, 60, 8, 101, 200,
          WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST);
    t.Add("Button", "公共", IDC_TEMPLATE_PUBLIC, 170, 7, 64, 12, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX);
    t.Add("Static", "检查子类:", IDC_TEMPLATE_SUBCLASS_LABEL, 12, 28, 37, 8);
    t.Add("ComboBox", "", IDC_TEMPLATE_SUBCLASS, 60, 25, 101, 200,
          WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST);
    t.Add("ComboBox", "", IDC_TEMPLATE_INSERT_MODE, 170, 25, 66, 100,
          WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST);
    t.Add("SysTreeView32", "", IDC_TEMPLATE_TREE, 13, 56, 290, 213,
          WS_VISIBLE | WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
              TVS_SHOWSELALWAYS);
    t.Add("Edit", "", IDC_TEMPLATE_SEARCH, 7, 39, 308, 14,
          WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL);
    t.Add("Button", "", IDC_TEMPLATE_GROUP, 7, 0, 308, 283, BS_GROUPBOX);
    return t;
  }();
  return dlg;
}

CDlgTemplate::CDlgTemplate() : CDialog(IDD_TEMPLATE) {
  for (int i = 0; i < 3; i++) m_crKind[i] = GetReportProgram().crTemplateColor[i];
}

CDlgTemplate::~CDlgTemplate() {
  // Destroying the window here, not in the base destructor, lets the closing messages still reach
  // this class's OnDestroy and its live control members.
  if (m_hWnd) DestroyWindow();
  m_pTreeFont.reset();  // after the tree that used it
}

BOOL CDlgTemplate::Create(CWnd* pParent) {
  // The registration is shared by later panels, so it is made only when the ID has no template
  // yet.
  if (!ui::FindDialogTemplate(IDD_TEMPLATE)) ui::RegisterDialogTemplate(IDD_TEMPLATE, Template());
  return CDialog::Create(IDD_TEMPLATE, pParent);
}

void CDlgTemplate::LogLine(const CString& strText) const {
  const CReportProgram& program = GetReportProgram();
  if (program.writeLog) program.writeLog(strText);
}

// ---- [open] ----

BOOL CDlgTemplate::OnInitDialog() {
  CDialog::OnInitDialog();
  LogLine("CDlgTemplate::OnInitDialog() Begin");
  // The controls must be attached before the calls below: UpdateTreeStyle leaves early while
  // m_tree has no window, and the tree would keep its default font and height.
  m_tree.SubclassDlgItem(IDC_TEMPLATE_TREE, this);
  m_cmbExamClass.SubclassDlgItem(IDC_TEMPLATE_CLASS, this);
  m_cmbExamSubClass.SubclassDlgItem(IDC_TEMPLATE_SUBCLASS, this);
  m_cmbInsertMode.SubclassDlgItem(IDC_TEMPLATE_INSERT_MODE, this);
  m_chkPublic.SubclassDlgItem(IDC_TEMPLATE_PUBLIC, this);
  m_editSearch.SubclassDlgItem(IDC_TEMPLATE_SEARCH, this);
  for (const char* mode : kInsertModes) m_cmbInsertMode.AddString(mode);
  UpdateTreeStyle();
  m_tree.SetTipNotify(this, WM_TEMPLATE_TIP);

  const CReportProgram& program = GetReportProgram();
  m_strExamClass = program.cmdInfo.strExamClass;
  m_strExamSubClass = program.cmdInfo.strExamSubClass;
  m_chkPublic.SetCheck(BST_CHECKED);
  // After a failure the panel stays without classes and rows. A later InitTemplate tries the
  // opening again, through OpenDatabase(FALSE).
  if (!OpenDatabase(TRUE)) return FALSE;
  FillExamClasses();
  LogLine("CDlgTemplate::OnInitDialog() End");
  return TRUE;
}

// Opens the web database if one is configured, otherwise the Access file. The connection object is
// created once and reused for later attempts. bFirst marks the opening from OnInitDialog; retries
// report to the log, so a failing database does not raise a box at each reload.
BOOL CDlgTemplate::OpenDatabase(BOOL bFirst) {
  const CReportProgram& program = GetReportProgram();
  if (!m_pDB)
    m_pDB = std::make_unique<CAdoDatabase>(
        program.strWebDBKey.IsEmpty() ? CString(CAdoDatabase::kDefaultWebDBKey) : program.strWebDBKey);
  if (!program.strWebDB.IsEmpty()) {
    m_bDBOpen = m_pDB->OpenWebDB(program.strWebDB, program.strUserID, program.strTemplateDBPassword);
    if (!m_bDBOpen) {
      if (bFirst)
        MessageBox("OpenWebDB读取模板文件失败!" + program.strWebDB, nullptr, MB_OK);
      else
        LogLine(Quoted("CDlgTemplate::InitTemplate:OpenWebDB Err:%s", m_pDB->GetLastErrorDesc()));
    }
    return m_bDBOpen;
  }
  // On the first opening a missing file ends the test before OpenAccess is called; a retry goes
  // straight to OpenAccess.
  m_bDBOpen = (!bFirst || FileExists(program.strTemplateDB)) &&
              m_pDB->OpenAccess(program.strTemplateDB, program.strTemplateDBPassword);
  if (!m_bDBOpen) {
    CString line;
    if (bFirst)
      line.Format("读取模板文件失败!Name[%s]Err[%s]", (LPCTSTR)program.strTemplateDB,
                  (LPCTSTR)m_pDB->GetLastErrorDesc());
    else
      line = Quoted("CDlgTemplate::InitTemplate:OpenAccess Err:%s", m_pDB->GetLastErrorDesc());
    LogLine(line);
  }
  return m_bDBOpen;
}

// The object is kept and only the flag drops, which makes the next InitTemplate or AddDBTemplate
// open the database again.
void CDlgTemplate::CloseDatabase() {
  if (m_pDB) m_pDB->CloseDB();
  m_bDBOpen = FALSE;
}

// The classes come from the program's own list if bParamString is set, otherwise from the
// database. The class of the current exam is then selected and its templates are loaded.
void CDlgTemplate::FillExamClasses() {
  const CReportProgram& program = GetReportProgram();
  m_cmbExamClass.ResetContent();
  if (program.bParamString) {
    for (const CString& cls : program.arrExamClass) m_cmbExamClass.AddString(cls);
    // An empty list from the program ends here, so no templates are loaded.
    if (program.arrExamClass.empty()) return;
  } else if (RunQuery(TemplateQuery::ExamClasses(), TRUE)) {
    // The guard ends the loop should the end of the records never be reported.
    for (int guard = 0; !m_pDB->GetIsEof(-1) && guard < 100000; guard++) {
      m_cmbExamClass.AddString(m_pDB->GetValueString("exam_class", -1));
      m_pDB->MoveNext(-1);
    }
  }
  if (m_cmbExamClass.GetCount() > 0) {
    // The exam's class may be a prefix of the entry: "CT" selects "CT Head". The full entry text
    // then replaces m_strExamClass, because the queries use that member.
    int index = FindPrefixItem(m_cmbExamClass, program.cmdInfo.strExamClass);
    if (index < 0) index = 0;
    m_cmbExamClass.SetCurSel(index);
    m_cmbExamClass.GetLBText(index, m_strExamClass);
  }
  // Index -1 makes InitTemplate read the subclasses of this class anew.
  InitTemplate(-1, "", 0);
}

// ---- [load] ----

BOOL CDlgTemplate::RunQuery(const stTemplateQuery& query, BOOL bShowError) {
  if (!m_pDB || !m_bDBOpen) return FALSE;
  // A failure is logged whether or not the caller wants a box.
  if (m_pDB->RunSQL(query.strSQL, query.arrParams, -1)) return TRUE;
  if (bShowError) MessageBox(m_pDB->GetLastErrorDesc(), nullptr, MB_OK);
  LogLine(Quoted("CDlgTemplate::InitTemplate::RunSQL Err:%s", m_pDB->GetLastErrorDesc()));
  return FALSE;
}

// Takes the field names of the current result as the column list, cut off at kMaxValues. The rows
// already in the tree are read through this same list, so queries whose rows stand there together
// must return the same columns in the same order. The result is FALSE without "desc_name", which
// supplies the item labels.
BOOL CDlgTemplate::ReadColumns() {
  const int count = m_pDB->GetFieldCount(-1);
  m_arrColumns = stDBRow();
  m_arrColumns.nCount = count < stDBRow::kMaxValues ? count : stDBRow::kMaxValues;
  for (int i = 0; i < m_arrColumns.nCount; i++) m_arrColumns.szValue[i] = m_pDB->GetFieldName(i, -1);
  return m_arrColumns.FindColumn("desc_name") >= 0;
}

// Appends the remaining records below hParent and returns their number. m_arrRows and
// m_arrRowItems grow in step, because FindRow takes the position of a handle in one as the index
// into the other.
int CDlgTemplate::InsertRows(HTREEITEM hParent) {
  int inserted = 0;
  for (int guard = 0; !m_pDB->GetIsEof(-1) && guard < 1000000; guard++) {
    stDBRow row;
    row.nCount = m_arrColumns.nCount;
    for (int i = 0; i < row.nCount; i++) row.szValue[i] = m_pDB->GetValueString(m_arrColumns.szValue[i], -1);
    HTREEITEM item = m_tree.InsertItem(GetValue(row, "desc_name"), hParent, TVI_LAST);
    // The colour is fixed in the item data at insertion; a later colour change does not reach this
    // item.
    m_tree.SetItemData(item, GetKindColour(row));
    // The row's number stands for its tree item: a handle does not fit the row's int.
    row.nData = (int)m_arrRows.size();
    m_arrRows.push_back(row);
    m_arrRowItems.push_back(item);
    inserted++;
    m_pDB->MoveNext(-1);
  }
  return inserted;
}

// Reloads the tree. A non-empty szKey searches, by exam items if nSearchType is 1 and by text
// otherwise. With an empty key nIndex picks the subclass, and a negative one first rebuilds the
// subclass list. The result is TRUE only if at least one row was inserted, so an empty subclass
// also returns FALSE.
BOOL CDlgTemplate::InitTemplate(int nIndex, CString szKey, int nSearchType) {
  const CReportProgram& program = GetReportProgram();
  CString line;
  line.Format("CDlgTemplate::InitTemplate(nInde=%d,szKey%s,nSearchType=%d) DBOpen=%d DBName=%s Begin", nIndex,
              (LPCTSTR)szKey, nSearchType, m_bDBOpen, (LPCTSTR)program.strTemplateDB);
  LogLine(line);
  if (!m_hWnd) return FALSE;
  if (!szKey.IsEmpty()) m_editSearch.SetWindowText(szKey);
  m_strUserID = program.strUserID;
  if (m_strExamClass.IsEmpty()) m_strExamClass = program.cmdInfo.strExamClass;
  // A stored mode outside the list is ignored: with three entries, 0 to 2 are taken and 3 leaves
  // the selection alone.
  if (program.nInsertMode >= 0 && program.nInsertMode < m_cmbInsertMode.GetCount())
    m_cmbInsertMode.SetCurSel(program.nInsertMode);
  if (!m_bDBOpen && !OpenDatabase(FALSE)) return FALSE;

  m_tree.EnableWindow(FALSE);
  m_tree.ClearAll();
  // The rows and handles must go together with the tree items, or FindRow could match a new item
  // with an old row.
  m_arrRows.clear();
  m_arrRowItems.clear();
  m_tree.EnableWindow(TRUE);

  const stTemplateOwner owner{m_chkPublic.GetCheck() == BST_CHECKED, m_strUserID};
  stTemplateQuery query;
  if (!szKey.IsEmpty()) {
    query = nSearchType == 1 ? TemplateQuery::ByExamItems(m_strExamClass, szKey, owner)
                             : TemplateQuery::ByText(m_strExamClass, szKey, owner);
    // Search results belong to no subclass. The -1 differs from every list index, so choosing the
    // same subclass afterwards loads it again: from 3 to -1 by the search, then SelectSubClass
    // finds 3 and reloads.
    m_nSubClassIndex = -1;
  } else {
    if (nIndex < 0) {
      m_cmbExamSubClass.ResetContent();
      if (RunQuery(TemplateQuery::ExamSubClasses(m_strExamClass), FALSE)) {
        for (int guard = 0; !m_pDB->GetIsEof(-1) && guard < 100000; guard++) {
          m_cmbExamSubClass.AddString(m_pDB->GetValueString("exam_sub_class", -1));
          m_pDB->MoveNext(-1);
        }
      }
      // The former subclass stays selected if the new class has one that begins with its name;
      // otherwise the first entry is taken.
      nIndex = FindPrefixItem(m_cmbExamSubClass, m_strExamSubClass);
      if (nIndex < 0) nIndex = 0;
    }
    // An empty subclass list ends here: nIndex became 0 and the count is 0. The tree has been
    // cleared by then and stays empty.
    if (nIndex < 0 || nIndex >= m_cmbExamSubClass.GetCount()) {
      LogLine("CDlgTemplate::InitTemplate (m_cmbExamSubClass.GetCount()<=nIndex || nIndex<0)");
      return FALSE;
    }
    m_cmbExamSubClass.SetCurSel(nIndex);
    m_cmbExamSubClass.GetLBText(nIndex, m_strExamSubClass);
    m_nSubClassIndex = nIndex;
    query = TemplateQuery::TopLevel(m_strExamClass, m_strExamSubClass, owner);
  }
  // A failed search by exam items is only logged; the other queries also show a box.
  if (!RunQuery(query, szKey.IsEmpty() || nSearchType != 1)) return FALSE;
  if (!ReadColumns()) return FALSE;
  const int count = InsertRows(TVI_ROOT);
  CString end;
  end.Format("CDlgTemplate::InitTemplate End Ret=%d", count > 0 ? 1 : 0);
  LogLine(end);
  return count > 0;
}

// Loads the children of a directory when it is first selected. An item that already has children
// is left alone, which prevents duplicates; a directory that proved empty is queried again at its
// next selection.
void CDlgTemplate::OnTreeSelChanged() {
  m_strUserID = GetReportProgram().strUserID;
  HTREEITEM selected = m_tree.GetSelectedItem();
  const stDBRow* found = FindRow(selected);
  if (!found || GetValue(*found, "is_abnormal") != "0" || m_tree.GetChildItem(selected)) return;
  // The values needed from the row are copied before InsertRows, which can move m_arrRows and
  // leave the found pointer dangling.
  const CString parent = GetValue(*found, "desc_item");
  const stTemplateOwner owner{m_chkPublic.GetCheck() == BST_CHECKED, m_strUserID};
  if (!RunQuery(TemplateQuery::Children(m_strExamClass, m_strExamSubClass, parent, owner), FALSE)) return;
  if (ReadColumns()) InsertRows(selected);
}

// ---- [rows] ----

const stDBRow* CDlgTemplate::FindRow(HTREEITEM hItem) const {
  // The pointer returned leads into m_arrRows and holds only until rows are next inserted or
  // cleared. Callers must finish with it, or copy the row, before a reload.
  if (!hItem) return nullptr;
  for (size_t i = 0; i < m_arrRowItems.size(); i++)
    if (m_arrRowItems[i] == hItem) return &m_arrRows[i];
  return nullptr;
}

CString CDlgTemplate::GetValue(const stDBRow& row, LPCTSTR pszColumn) const {
  CString value;
  GetTemplateValue(m_arrColumns, row, pszColumn, value);
  return value;
}

COLORREF CDlgTemplate::GetKindColour(const stDBRow& row) const {
  const int kind = atoi(GetValue(row, "is_abnormal"));
  // Kinds other than 0, 1 and 2 behave like directories, and look like them.
  return m_crKind[kind >= 0 && kind < 3 ? kind : 0];
}

CString CDlgTemplate::GetPlainText(const CString& strText) {
  folio::XML_PARSER xml;
  // A value may be plain text or XML that carries its text in attribute T of the TEXT element.
  // Text that does not load as XML, or has no such attribute, comes back unchanged.
  if (strText.IsEmpty() || !xml.Load_XML(strText)) return strText;
  xml.Go_to_Root();
  xml.Go_to_Child("TEXT", 0);
  if (!xml.Is_Having_Attribute("T", 0)) return strText;
  return xml.Get_Attribute_Value();
}

CString CDlgTemplate::GetTemplateTip(const stDBRow& row) const {
  // The word for the action follows the setting that OnTreeClick tests, so the tip names the
  // gesture that adds the template.
  const CString action = GetReportProgram().nEventAddtoReport == 1 ? "单击" : "双击";
  const CString kind = GetValue(row, "is_abnormal");
  CString kindLine;
  if (kind == "1")
    kindLine = "套餐模板－【" + action + "加入到报告对应项目】";
  else if (kind == "2")
    kindLine = "描述模板－【" + action + "加入到光标所在位置】";
  else
    kindLine = "模板目录－【" + action + "查看/隐藏子项目】";
  CString tip = Quoted("【模板名称】%s\r\n", GetValue(row, "desc_name"));
  tip += Quoted("【模板类型】%s\r\n", kindLine);
  tip += Quoted("【输入码】%s\r\n", GetValue(row, "input_code"));
  const struct {
    const char* column;
    const char* format;
  } texts[] = {{"exam_para", "【参数】%s\r\n"},
               {"description", "【描述】%s\r\n"},
               {"impression", "【诊断】%s\r\n"},
               {"recommendation", "【建议】%s\r\n"}};
  for (const auto& t : texts) {
    // The long fields may be stored as XML, so they are reduced to their text first; a field left
    // empty gets no line.
    const CString text = GetPlainText(GetValue(row, t.column));
    if (!text.IsEmpty()) tip += Quoted(t.format, text);
  }
  return tip;
}

// ---- [insert] ----

void CDlgTemplate::AddTemplate(stDBRow row, CWnd* pTarget, int nShowType) {
  // The row parameter is a copy, so it stays valid even if the receiver's handling reloads the
  // tree. Without pTarget the program's current report page receives the row.
  const CReportProgram& program = GetReportProgram();
  CWnd* target = pTarget ? pTarget : (program.currentReportPage ? program.currentReportPage(this) : nullptr);
  CString line;
  line.Format("CDlgTemplate::AddTemplate(hWndTO=%d,nShowType=%d) pView=%d Begin", pTarget ? 1 : 0, nShowType,
              target ? 1 : 0);
  LogLine(line);
  if (!target || !target->m_hWnd) return;
  auto log = [&](const char* tail) {
    CString text;
    text.Format("CDlgTemplate::AddTemplate(hWndTO=%d,nShowType=%d) %s", pTarget ? 1 : 0, nShowType, tail);
    LogLine(text);
  };
  auto send = [&](int mode, const stDBRow& r) {
    // SendMessage returns after the receiver has finished, so a pointer to a local row is enough.
    // A posted message would find the row gone.
    target->SendMessage(WM_INSERT_TEMPLATE, (WPARAM)mode, reinterpret_cast<LPARAM>(&r));
  };
  const CString kind = GetValue(row, "is_abnormal");
  if (nShowType == kShowAnnounce) {
    log("nShowType==3");
    // The columns go ahead of the row, because the receiver looks up the row's values by these
    // names.
    send(kInsertColumns, m_arrColumns);
    send(kInsertAnnounce, row);
    return;
  }
  int mode = m_cmbInsertMode.m_hWnd ? m_cmbInsertMode.GetCurSel() : 0;
  // GetCurSel gives -1 without a selection, which counts as appending.
  if (mode < 0) mode = 0;
  // The mode is remembered so that InitTemplate can select it again. Insertions from scripts use
  // the current mode but do not store it.
  if (nShowType != kShowScript) GetReportProgram().nInsertMode = mode;
  const CString limits = GetValue(row, "limits");
  // A structured template opens in its form if the form was asked for, or if an ordinary insertion
  // meets the edit mode. Nothing is then sent to the report from here.
  if ((nShowType == kShowForm || (nShowType == kShowInsert && mode == kEditMode)) &&
      limits == kStructuredLimit) {
    log("pMainFrm->DoShowHtmlTemplate");
    stDBRow full = row;
    // The row's value count is matched to the column list before the row is written as XML.
    full.nCount = m_arrColumns.nCount;
    if (program.showHtmlTemplate)
      program.showHtmlTemplate(this, GetValue(row, "exam_para"), GetValue(row, "description"),
                               GetValue(row, "impression"), full.ToXml());
    return;
  }
  log("strIsAbNormal==" + kind);
  if (kind == "1") {
    log("strIsAbNormal=1");
    send(kInsertColumns, m_arrColumns);
    // Mode 0 appends, and modes 1 and 2 replace, so an ordinary template in edit mode replaces
    // too. A structured one is sent as an append in whatever mode.
    send(limits != kStructuredLimit && mode != 0 ? kInsertReplace : kInsertAppend, row);
  } else if (kind == "2") {
    log("strIsAbNormal=2");
    send(kInsertColumns, m_arrColumns);
    send(kInsertDescription, row);
  }
}

// Gives script insertions a column list when no query has supplied one yet. "is_abnormal" ends up
// at index 3, where InsertTexts can fill in its default.
void CDlgTemplate::EnsureDefaultColumns() {
  if (m_arrColumns.nCount > 0) return;
  const char* names[] = {"exam_para", "description", "impression", "is_abnormal"};
  m_arrColumns = stDBRow();
  for (const char* name : names) m_arrColumns.szValue[m_arrColumns.nCount++] = name;
}

// Builds a row from the given XML, or a blank one, and lays the texts over it by column name.
// FALSE means that the XML yielded no values; TRUE says that the row went to AddTemplate, not that
// a report took it.
BOOL CDlgTemplate::InsertTexts(const CString* pTexts, const char* const* pszColumns, int nTexts,
                               const CString& strRowXml, CWnd* pTarget) {
  stDBRow row;
  if (!strRowXml.IsEmpty()) {
    if (row.FromXml(strRowXml) == 0) return FALSE;
  } else {
    EnsureDefaultColumns();
    row.nCount = m_arrColumns.nCount;
  }
  for (int i = 0; i < nTexts; i++) {
    // A text whose column is not in the list is dropped.
    const int column = m_arrColumns.FindColumn(pszColumns[i]);
    if (column >= 0) row.szValue[column] = pTexts[i];
  }
  const int kind = m_arrColumns.FindColumn("is_abnormal");
  // A row without a kind is treated as kind 1; AddTemplate sends no row for an empty kind.
  if (kind > 0 && row.szValue[kind].IsEmpty()) row.szValue[kind] = "1";
  AddTemplate(row, pTarget, kShowScript);
  return TRUE;
}

BOOL CDlgTemplate::InsertDescImpr(const CString& strDesc, const CString& strImpr, const CString& strRowXml,
                                  CWnd* pTarget) {
  // Texts and column names pair up by position, and the count passed on must match both arrays.
  const CString texts[] = {strDesc, strImpr};
  const char* const columns[] = {"description", "impression"};
  return InsertTexts(texts, columns, 2, strRowXml, pTarget);
}

BOOL CDlgTemplate::InsertParaDescImpr(const CString& strPara, const CString& strDesc, const CString& strImpr,
                                      const CString& strRowXml, CWnd* pTarget) {
  const CString texts[] = {strPara, strDesc, strImpr};
  const char* const columns[] = {"exam_para", "description", "impression"};
  return InsertTexts(texts, columns, 3, strRowXml, pTarget);
}

// Inserts one template by its three keys, using the first record found. It returns 1 once the row
// was handed to AddTemplate, -1 if the result lacks "desc_name", and 0 if the database, the query
// or the record is missing.
int CDlgTemplate::AddDBTemplate(const CString& strClass, const CString& strSubClass,
                                const CString& strDescItem, CWnd* pTarget) {
  if (!m_bDBOpen && !OpenDatabase(FALSE)) return 0;
  if (!RunQuery(TemplateQuery::Template(strClass, strSubClass, strDescItem), FALSE)) return 0;
  // This replaces the columns through which the rows in the tree are read, so the query must
  // deliver them in the same order as the tree's queries.
  if (!ReadColumns()) return -1;
  if (m_pDB->GetIsEof(-1)) return 0;
  stDBRow row;
  row.nCount = m_arrColumns.nCount;
  for (int i = 0; i < row.nCount; i++) row.szValue[i] = m_pDB->GetValueString(m_arrColumns.szValue[i], -1);
  AddTemplate(row, pTarget, kShowInsert);
  return 1;
}

namespace {

// Moves onto the element of that name (any case): the root itself or one of its children.
bool GoToTopElement(folio::XML_PARSER& xml, LPCTSTR name) {
  // Starting from the root makes the call independent of where an earlier search left the parser;
  // PasteHistory relies on this for its second call.
  xml.Go_to_Root();
  if (xml.Get_CurrentName().CompareNoCase(name) == 0) return true;
  return xml.Go_to_Child(name, 1);
}

}  // namespace

// Turns report XML on the clipboard into a template row and inserts it. The attributes are matched
// against m_arrColumns, so a query must have filled the columns before; with none, nothing is
// found and the result is FALSE.
BOOL CDlgTemplate::PasteHistory(CWnd* pTarget, const CString* pPatName) {
  const CString text = CMyRichEditCtrl::GetClipboardText(CF_TEXT);
  folio::XML_PARSER xml;
  if (text.IsEmpty() || !xml.Load_XML(text)) return FALSE;
  // The names are compared only if the caller passes one and the XML holds one; otherwise the
  // paste goes on without a question.
  if (pPatName && GoToTopElement(xml, "exam_master") && xml.Is_Having_Attribute("name", 1)) {
    const CString name = xml.Get_Attribute_Value();
    if (name.CompareNoCase(*pPatName) != 0) {
      CString question;
      question.Format("历史报告姓名为【%s】与当前报告【%s】不一致，是否继续粘贴?", (LPCTSTR)name,
                      (LPCTSTR)*pPatName);
      if (MessageBox(question, nullptr, MB_YESNO) != IDYES) return FALSE;
    }
  }
  if (!GoToTopElement(xml, "exam_report")) return FALSE;
  stDBRow row;
  row.nCount = m_arrColumns.nCount;
  int found = 0;
  for (int i = 0; i < m_arrColumns.nCount; i++)
    if (xml.Is_Having_Attribute(m_arrColumns.szValue[i], 1)) {
      row.szValue[i] = xml.Get_Attribute_Value();
      found++;
    }
  const int kind = m_arrColumns.FindColumn("is_abnormal");
  if (found == 0 || kind <= 0) return FALSE;
  // Kind 1 sends the values to their report items, whatever kind the clipboard data named.
  row.szValue[kind] = "1";
  AddTemplate(row, pTarget, kShowInsert);
  return TRUE;
}

// ---- [select] ----

int CDlgTemplate::FindPrefixItem(CComboBox& list, const CString& strText) const {
  // Returns the first entry that begins with strText, ignoring case, or -1. The list order
  // decides: with "CT Head" before "CT", the text "CT" gives "CT Head". An empty text matches the
  // first entry.
  for (int i = 0; i < list.GetCount(); i++) {
    CString item;
    list.GetLBText(i, item);
    if (item.Left(strText.GetLength()).CompareNoCase(strText) == 0) return i;
  }
  return -1;
}

// Accepts an entry that contains the name or is contained in it, with case respected: "Chest CT"
// matches both "CT" and "Plain Chest CT". The first hit in list order wins.
int CDlgTemplate::FindSimilarItem(const CString& strName) const {
  for (int i = 0; i < m_cmbExamSubClass.GetCount(); i++) {
    CString item;
    m_cmbExamSubClass.GetLBText(i, item);
    if (item.Find(strName) >= 0 || strName.Find(item) >= 0) return i;
  }
  return -1;
}

void CDlgTemplate::SetExamClass(const CString& strClass, BOOL bReload) {
  // An empty or unchanged class does nothing, so repeated calls cost no reload.
  if (strClass.IsEmpty() || strClass == m_strExamClass) return;
  m_strExamClass = strClass;
  int index = FindPrefixItem(m_cmbExamClass, strClass);
  if (index >= 0) {
    m_cmbExamClass.SetCurSel(index);
  } else {
    // An unknown class joins the list but takes the selection only if nothing was selected. The
    // queries go by m_strExamClass, not by the list.
    index = m_cmbExamClass.AddString(strClass);
    if (m_cmbExamClass.GetCurSel() < 0) m_cmbExamClass.SetCurSel(index);
  }
  if (bReload) InitTemplate(-1, "", 0);
}

// While no subclass is loaded, as after a search, any name goes through, even an empty or
// unchanged one. Otherwise the name must be non-empty and different from the current one.
void CDlgTemplate::SetExamSubClass(const CString& strSubClass, BOOL bReload) {
  const BOOL none = m_nSubClassIndex < 0;
  if ((!strSubClass.IsEmpty() || none) && (strSubClass != m_strExamSubClass || none))
    SelectSubClass(strSubClass, bReload);
}

// Looks for the subclass in falling order: an entry beginning with the name, a similar one if the
// program permits, then a newly added entry or the loaded one, then the list's selection, and last
// the first entry.
void CDlgTemplate::SelectSubClass(const CString& strName, BOOL bReload) {
  const CReportProgram& program = GetReportProgram();
  int index = FindPrefixItem(m_cmbExamSubClass, strName);
  if (index < 0 && program.nSimilarExamSubClass > 0) index = FindSimilarItem(strName);
  if (index < 0)
    index = program.nAddNewExamSubClass ? m_cmbExamSubClass.AddString(strName) : m_nSubClassIndex;
  if (index < 0) index = m_cmbExamSubClass.GetCurSel();
  if (index < 0 && m_cmbExamSubClass.GetCount() > 0) index = 0;
  // Without a reload only the list selection moves; m_strExamSubClass and m_nSubClassIndex keep
  // describing the rows in the tree.
  if (!bReload)
    m_cmbExamSubClass.SetCurSel(index);
  else if (index != m_nSubClassIndex)
    InitTemplate(index, "", 0);
}

// ---- [ui] ----

void CDlgTemplate::Search() {
  CString key;
  m_editSearch.GetWindowText(key);
  const int selected = m_cmbExamSubClass.GetCurSel();
  CString subClass;
  if (selected >= 0) m_cmbExamSubClass.GetLBText(selected, subClass);
  // An empty key leads back from search results to the selected subclass. If that subclass is
  // already loaded, SelectSubClass leaves the tree as it is.
  if (key.IsEmpty() && !subClass.IsEmpty()) {
    SelectSubClass(subClass, TRUE);
    return;
  }
  InitTemplate(-1, key, 0);
  // InitTemplate wrote the key into the box again, so the caret is put back at its end for further
  // typing.
  m_editSearch.SetSel(key.GetLength(), key.GetLength());
}

BOOL CDlgTemplate::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN) {
    // Return and Escape are consumed here because the dialog's own key handling would turn them
    // into IDOK and IDCANCEL, which close a dialog. Return searches whichever control of the panel
    // has the focus.
    if (pMsg->wParam == VK_RETURN) {
      Search();
      return TRUE;
    }
    if (pMsg->wParam == VK_ESCAPE) return TRUE;
    if (pMsg->wParam == VK_SPACE && pMsg->hwnd == m_tree.m_hWnd) {
      if (const stDBRow* row = FindRow(m_tree.GetSelectedItem())) AddTemplate(*row, nullptr, kShowInsert);
      // FALSE lets the space go on to the tree, past the dialog's key handling.
      return FALSE;
    }
  }
  return CDialog::PreTranslateMessage(pMsg);
}

void CDlgTemplate::OnTreeClick() {
  // NM_CLICK brings no coordinates, so the cursor position is taken and converted for the tree.
  CPoint pt;
  ::GetCursorPos(&pt);
  m_tree.ScreenToClient(&pt);
  UINT flags = 0;
  HTREEITEM item = m_tree.HitTest(pt, &flags);
  // Only the label counts; a click on the expand button or the indent must not insert anything.
  if (!item || !(flags & TVHT_ONITEMLABEL)) return;
  // With the setting at 1 a single click inserts. Otherwise it just announces the template, and
  // with 0 the double-click inserts it.
  if (const stDBRow* row = FindRow(item))
    AddTemplate(*row, nullptr, GetReportProgram().nEventAddtoReport == 1 ? kShowInsert : kShowAnnounce);
}

void CDlgTemplate::OnTreeDblClk() {
  if (GetReportProgram().nEventAddtoReport != 0) return;
  if (const stDBRow* row = FindRow(m_tree.GetSelectedItem())) AddTemplate(*row, nullptr, kShowInsert);
}

BOOL CDlgTemplate::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
  // The result 0 lets the tree carry on with its own handling of the notification.
  if (hdr && hdr->idFrom == IDC_TEMPLATE_TREE) {
    switch (hdr->code) {
      case TVN_SELCHANGED:
        OnTreeSelChanged();
        *pResult = 0;
        return TRUE;
      case NM_CLICK:
        OnTreeClick();
        *pResult = 0;
        return TRUE;
      case NM_DBLCLK:
        OnTreeDblClk();
        *pResult = 0;
        return TRUE;
    }
  }
  return CDialog::OnNotify(wParam, lParam, pResult);
}

BOOL CDlgTemplate::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == IDC_TEMPLATE_CLASS && code == CBN_SELCHANGE) {
    const int index = m_cmbExamClass.GetCurSel();
    if (index >= 0) m_cmbExamClass.GetLBText(index, m_strExamClass);
    // The subclasses depend on the class, so -1 has them read again before the rows.
    InitTemplate(-1, "", 0);
    return TRUE;
  }
  if (id == IDC_TEMPLATE_SUBCLASS && code == CBN_SELCHANGE) {
    InitTemplate(m_cmbExamSubClass.GetCurSel(), "", 0);
    return TRUE;
  }
  if (id == IDC_TEMPLATE_PUBLIC && code == BN_CLICKED) {
    // The check box changes the owner condition of the queries, so the selected subclass is loaded
    // afresh. This also ends a search that was showing.
    const int index = m_cmbExamSubClass.GetCurSel();
    if (index >= 0) InitTemplate(index, "", 0);
    return TRUE;
  }
  if (id == IDC_TEMPLATE_SEARCH && code == EN_SETFOCUS) {
    // The focus arrives before the mouse click sets the caret, which would undo a selection made
    // now. The short delay lets the whole text be selected afterwards.
    SetTimer(kSearchSelectTimer, 10, nullptr);
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

LRESULT CDlgTemplate::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TEMPLATE_TIP) {
    // The sender owns the string and passes its address; it is filled here, and the length is
    // returned. An item without a row yields an empty text and 0.
    CString* text = reinterpret_cast<CString*>(lParam);
    if (!text) return 0;
    const stDBRow* row = FindRow((HTREEITEM)wParam);
    *text = row ? GetTemplateTip(*row) : CString();
    return text->GetLength();
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

void CDlgTemplate::OnTimer(UINT_PTR id) {
  if (id == kSearchSelectTimer) {
    // The timer would repeat every 10 ms, so it is stopped at its first tick.
    KillTimer(kSearchSelectTimer);
    m_editSearch.SetSel(0, -1);
    return;
  }
  CDialog::OnTimer(id);
}

void CDlgTemplate::UpdateTreeStyle() {
  const CReportProgram& program = GetReportProgram();
  // The new colours apply to rows inserted from now on, because GetKindColour is read at
  // insertion.
  for (int i = 0; i < 3; i++) m_crKind[i] = program.crTemplateColor[i];
  if (!m_tree.m_hWnd) return;
  m_tree.SetItemHeight((SHORT)(program.nTemplateFontSize + 4));
  auto font = std::make_unique<CFont>();
  // If the font cannot be created the tree keeps its old one, though the item height has already
  // changed.
  if (!font->CreateFont(program.nTemplateFontSize, 0, 0, 0, 400, FALSE, FALSE, FALSE, ANSI_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS,
                        program.strTemplateFontName))
    return;
  // The order matters: the tree takes the new font first, and only then does the assignment delete
  // the old one, so the tree does not hold a deleted font.
  m_tree.SetFont(font.get(), TRUE);
  m_pTreeFont = std::move(font);
}

void CDlgTemplate::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  // Sizes can arrive before OnInitDialog has attached the tree.
  if (!m_tree.m_hWnd) return;
  CRect rc(0, 0, cx, cy);
  rc.DeflateRect(5, 5);
  auto placeOf = [this](UINT id) {
    CRect r;
    if (CWnd* w = GetDlgItem(id)) {
      w->GetWindowRect(&r);
      ScreenToClient(&r);
    }
    return r;
  };
  auto move = [this](UINT id, const CRect& r) {
    if (CWnd* w = GetDlgItem(id)) w->MoveWindow(&r);
  };
  move(IDC_TEMPLATE_GROUP, rc);
  // For a client area of 400 by 500, rc is (5, 5, 395, 495), the tree (10, 95, 390, 490) and the
  // search box (10, 66, 390, 91).
  const CRect tree(rc.left + 5, rc.top + 90, rc.right - 5, rc.bottom - 5);
  move(IDC_TEMPLATE_TREE, tree);
  move(IDC_TEMPLATE_SEARCH, CRect(tree.left, tree.top - 29, tree.right, tree.top - 4));
  // The two rows keep their places unless the font's dialog units push the subclass row onto the
  // search box: then both rows move up just enough.
  const UINT rows[][3] = {{IDC_TEMPLATE_CLASS_LABEL, IDC_TEMPLATE_CLASS, IDC_TEMPLATE_PUBLIC},
                          {IDC_TEMPLATE_SUBCLASS_LABEL, IDC_TEMPLATE_SUBCLASS, IDC_TEMPLATE_INSERT_MODE}};
  int bottom = 0;
  for (UINT id : rows[1]) bottom = std::max(bottom, (int)placeOf(id).bottom);
  const int top = placeOf(IDC_TEMPLATE_CLASS).top;
  // With tree.top at 95 the subclass row may reach down to 63. A bottom of 70 asks for 7 units up,
  // but no more than top - rc.top, so the class row stays inside the frame. The next resize
  // measures 63 and moves nothing further.
  const int up = std::max(0, std::min(bottom - (tree.top - 29 - 3), top - rc.top));
  // The check box and the insertion modes at the right end of their rows; the lists stretch to them.
  for (const auto& row : rows) {
    CRect label = placeOf(row[0]), list = placeOf(row[1]), right = placeOf(row[2]);
    label.OffsetRect(0, -up);
    move(row[0], label);
    // The right-hand control is 50 wide and ends with the tree. For a right edge of 390 it starts
    // at 340, and the list ends at 335.
    right = CRect(tree.right - 50, right.top - up, tree.right, right.bottom - up);
    move(row[2], right);
    move(row[1], CRect(list.left, list.top - up, right.left - 5, list.bottom - up));
  }
}

void CDlgTemplate::OnDestroy() {
  // The window may go while the selection timer is still pending.
  KillTimer(kSearchSelectTimer);
  CDialog::OnDestroy();
}
