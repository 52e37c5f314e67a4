// The tool box bar: loading the file into box windows, placing them, lookups, button status,
// saving, and the pass-throughs to study tab and image preview boxes.
//
// [SECTION] file
// [SECTION] layout
// [SECTION] lookups and status
// [SECTION] studies
// [SECTION] user buttons
#include <frame/ToolBoxBar.h>
#include <frame/VqViewSetting.h>

#include <display/OpticFrame.h>
#include <store/StoreManager.h>
#include <store/StoreStudy.h>
#include <store/TextHelpers.h>
#include <ui/Ui.h>

#include <algorithm>
#include <cstdlib>

using lumen::XML_PARSER;

// No path is set yet, so the Save inside Clear returns at once and writes nothing.
CViewerToolBoxBar::CViewerToolBoxBar() { Clear(1); }

CViewerToolBoxBar::~CViewerToolBoxBar() = default;

void CViewerToolBoxBar::SetFilePath(const CString& path) {
  m_strFile = path;
  // The folder is handed to each box in Load, so the path must be set before. A bare file name
  // gives an empty folder.
  int slash = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
  m_strFolder = slash >= 0 ? path.Left(slash) : CString();
}

// [SECTION] file

int CViewerToolBoxBar::Load() {
  // Clear drops the status table, so it is made anew here. Load returns 1 when done, 0 if the file
  // cannot be read and -1 if a box window cannot be made. It adds to the boxes already held, so
  // Clear belongs before a second Load.
  if (!m_pStatus) m_pStatus = std::make_unique<CVqViewSetting>(kStatusIds, kStatusSubIds);
  XML_PARSER xml;
  if (m_strFile.IsEmpty() || !xml.Load_XML_Document(m_strFile)) return 0;
  xml.Go_to_Root();
  m_keys.RemoveAll();
  if (xml.Go_to_Child("VAR", 0)) {
    if (xml.Go_to_Child("I", 0)) {
      do {
        XmlKeyValue kv;
        kv.Key = xml.GetAttributeValue("Key", CString(), 0);
        kv.Value = xml.GetAttributeValue("Val", CString(), 0);
        if (!kv.Key.IsEmpty()) m_keys.Add(kv);
      } while (xml.Go_to_Forward("I", 0));
      // Climbs back from the "I" entries to "VAR", and the next call from there to the root;
      // otherwise the search for "TB" would start in the wrong element.
      xml.Go_to_Parent(nullptr, 0);
    }
    xml.Go_to_Parent(nullptr, 0);
  }
  // Set after "VAR" has been read, so those entries are taken as written. The table belongs to the
  // bar and is only lent to the parser, which is why every exit below sets the pointer back to
  // null.
  if (m_keys.GetSize() > 0) xml.m_pKeyValues = &m_keys;

  CRect client;
  GetFrameClientRect(&client);
  int n = 0;
  if (xml.Go_to_Child("TB", 0)) {
    do {
      CViewerToolBoxWnd* box = new CViewerToolBoxWnd(this, m_pCallback, m_pMainFrame, m_strFolder);
      box->LoadFromXml(xml, m_funLists, kFunListCount);
      // The position in the file. SortByType reorders m_boxes afterwards, and Save needs this
      // number to find each box's element again.
      box->SetBoxIndex(n);
      const CVqToolBoxInfo& info = box->GetInfo();
      DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | (info.Type == 4 ? WS_BORDER : 0);
      if (!box->CreateEx(0, CViewerToolBoxWnd::ClassName(), info.Name, style, client, m_pMainFrame,
                         kBoxIdBase + n)) {
        // The failed box is in no list yet, so it is deleted here. Those made before it stay in
        // m_boxes until Clear.
        delete box;
        xml.m_pKeyValues = nullptr;
        return -1;
      }
      // Hidden around the style change, because the taskbar takes notice of WS_EX_TOOLWINDOW only
      // when a window is shown.
      box->ShowWindow(SW_HIDE);
      box->ModifyStyleEx(0, WS_EX_TOOLWINDOW);
      box->ShowWindow(SW_SHOW);
      if (info.Type == 4) {
        // Type 4 is created as a child like the rest, then detached into a topmost popup that can
        // lie outside the main frame.
        box->SetParent(nullptr);
        box->ModifyStyle(WS_CHILD, WS_POPUP);
        box->SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      }
      box->SetStoreManager(m_pStoreManager);
      box->SetShow(-1);
      m_boxes.push_back(box);
      // The guard matches the size of m_kinds; a box with another value is found through m_boxes
      // only. These lists do not own the boxes.
      if (info.Preview >= 0 && info.Preview <= 3) m_kinds[info.Preview].push_back(box);
      ++n;
    } while (xml.Go_to_Forward("TB", 0));
  }
  xml.m_pKeyValues = nullptr;
  SortByType();
  return 1;
}

// Bubble sort that swaps only on a strictly greater type, so boxes of equal type keep their file
// order: 2, 0, 1, 0 becomes 0, 0, 1, 2. Layout depends on this order, as it must place top and
// bottom boxes before the side ones.
void CViewerToolBoxBar::SortByType() {
  bool swapped = true;
  for (size_t pass = 0; swapped && pass < m_boxes.size(); ++pass) {
    swapped = false;
    for (size_t i = 0; i + 1 < m_boxes.size(); ++i)
      if (m_boxes[i]->GetInfo().Type > m_boxes[i + 1]->GetInfo().Type) {
        std::swap(m_boxes[i], m_boxes[i + 1]);
        swapped = true;
      }
  }
}

int CViewerToolBoxBar::Save() {
  XML_PARSER xml;
  // The document is read again and the boxes write into it, so content that no box knows about
  // survives the save.
  if (m_strFile.IsEmpty() || !xml.Load_XML_Document(m_strFile)) return 0;
  xml.Go_to_Root();
  if (xml.Go_to_Child("TB", 0)) {
    int n = 0;
    do {
      if (CViewerToolBoxWnd* box = FindBoxByIndex(n)) box->SaveToXml(xml);
      // Counts every "TB" element, also one without a box, to stay in step with the indexes given
      // in Load. The order in the file must not have changed since.
      ++n;
    } while (xml.Go_to_Forward("TB", 0));
  }
  return xml.Save_XML_Document(m_strFile) ? 1 : 0;
}

void CViewerToolBoxBar::Clear(int save) {
  // The lists hold plain pointers to boxes and buttons, so they are emptied before anything is
  // deleted.
  for (auto& kind : m_kinds) kind.clear();
  for (auto& list : m_funLists) list.RemoveAll();
  m_pStatus.reset();
  // Has to run while the boxes still exist, since they supply what is written.
  if (save) Save();
  for (CViewerToolBoxWnd* box : m_boxes) {
    if (box->m_hWnd) box->DestroyWindow();
    delete box;
  }
  m_boxes.clear();
}

// [SECTION] layout

void CViewerToolBoxBar::GetFrameClientRect(RECT* rect) const {
  if (!rect) return;
  *rect = RECT{0, 0, 0, 0};
  // Without a frame window the rectangle stays all zero, so callers need no test of their own.
  if (m_pMainFrame && m_pMainFrame->m_hWnd) m_pMainFrame->GetClientRect(rect);
}

CRect CViewerToolBoxBar::Layout() {
  CRect C;
  GetFrameClientRect(&C);
  // The four edges close in as boxes are placed. In a 1000x700 client, a top box ending at 40 and
  // a left box ending at 120 leave the view 120, 40, 1000, 700.
  int topEdge = 0, bottomEdge = C.bottom, leftEdge = 0, rightEdge = C.right - C.left;
  CRect placed[4];
  bool havePlaced[4] = {false, false, false, false};
  for (CViewerToolBoxWnd* box : m_boxes) {
    if (!box->m_hWnd) continue;
    CVqToolBoxInfo& info = box->GetInfo();
    int type = info.Type;
    // Side boxes get only the strip between the top and bottom boxes, which must therefore have
    // been placed already.
    CRect frame = (type == 2 || type == 3) ? CRect(C.left, topEdge, C.right, bottomEdge) : C;
    bool side = type >= 0 && type <= 3;
    // A further box on the same side is placed relative to the one before it; the first gets null.
    const CRect* parent = side && havePlaced[type] ? &placed[type] : nullptr;
    CRect R = info.GetToolBoxRect(frame, parent);
    if (side) {
      switch (type) {
        case 0:
          // max and min let an edge move inwards only, so a smaller box sharing the side cannot
          // give back room already taken.
          topEdge = std::max(topEdge, (int)R.bottom);
          break;
        case 1:
          bottomEdge = std::min(bottomEdge, (int)R.top);
          break;
        case 2:
          // Whatever height was computed, a side box fills the strip from top to bottom.
          R.top = topEdge, R.bottom = bottomEdge;
          leftEdge = std::max(leftEdge, (int)R.right);
          break;
        case 3:
          R.top = topEdge, R.bottom = bottomEdge;
          rightEdge = std::min(rightEdge, (int)R.left);
          break;
      }
      box->SetWindowPos(nullptr, R.left, R.top, R.Width(), R.Height(),
                        SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      box->ShowWindow(info.Show ? SW_SHOW : SW_HIDE);
      placed[type] = R;
      havePlaced[type] = true;
    } else if (type == 4) {
      // Popups are positioned but left hidden, and they take no room from the view.
      box->MoveWindow(R.left, R.top, R.Width(), R.Height(), TRUE);
      box->ShowWindow(SW_HIDE);
    } else {
      box->ShowWindow(SW_HIDE);
    }
  }
  // What remains inside the edges is the area for the image view; it is kept in m_rcView as well
  // as returned.
  m_rcView.SetRect(leftEdge, topEdge, rightEdge, bottomEdge);
  return m_rcView;
}

// [SECTION] lookups and status

CViewerToolBoxWnd* CViewerToolBoxBar::FindBoxById(int id) const {
  for (CViewerToolBoxWnd* box : m_boxes)
    if (box->GetInfo().ID == id) return box;
  return nullptr;
}

CViewerToolBoxWnd* CViewerToolBoxBar::FindBoxByIndex(int index) const {
  // Searches by file position; after sorting, m_boxes[index] may be another box.
  for (CViewerToolBoxWnd* box : m_boxes)
    if (box->GetBoxIndex() == index) return box;
  return nullptr;
}

CViewerToolBoxWnd* CViewerToolBoxBar::FindBoxByName(const CString& name) const {
  for (CViewerToolBoxWnd* box : m_boxes)
    if (box->GetInfo().Name.CompareNoCase(name) == 0) return box;
  return nullptr;
}

void CViewerToolBoxBar::HidePopups(int type) {
  for (CViewerToolBoxWnd* box : m_boxes)
    if (box->GetInfo().Type == type && box->GetAutoHide()) box->HideBox();
}

void CViewerToolBoxBar::SetStoreManager(CStoreManager* manager) {
  // Remembered as well as passed on, because Load gives it to boxes made later.
  m_pStoreManager = manager;
  for (CViewerToolBoxWnd* box : m_boxes) box->SetStoreManager(manager);
}

bool CViewerToolBoxBar::GetButtonStatus(int command, int sub, CString& value) const {
  // False before Load and after Clear, when there is no table, and for a value that was never
  // found.
  return m_pStatus && m_pStatus->GetInit(command, sub, value) == 1;
}

void CViewerToolBoxBar::SetButtonStatus(int c, int s, CString v) {
  if (c < 0 || c >= kFunListCount || !m_pStatus) return;
  // Stored before the buttons are looked at, so a button whose second condition names this same
  // command already sees the new value.
  m_pStatus->SetInit(c, s, v);
  CPtrArray& list = m_funLists[c];
  for (INT_PTR i = 0; i < list.GetSize(); ++i) {
    CVqButtonInfo* b = (CVqButtonInfo*)list[i];
    CString t = b->FunParam;
    if (s >= 0) {
      CString prefix;
      prefix.Format("%d,", s);
      // With sub 1 and value "2", a button with "1,2" is selected and one with "1,3" is cleared.
      // One with "2,2" belongs to another sub and keeps its state. A negative sub compares the
      // whole parameter.
      if (t.Left(prefix.GetLength()) != prefix) continue;
      t = t.Mid(prefix.GetLength());
    }
    b->Selected = 0;
    if (t == v) {
      // A negative FunSubID means there is no second condition. Otherwise the button is selected
      // only if the stored status of that other command matches too.
      if (b->FunSubID < 0) {
        b->Selected = 1;
      } else {
        CString p = b->FunSubParam, stored;
        int n = -1;
        int comma = p.Find(',');
        // A leading positive number is the sub of the second condition: "3,1" looks up sub 3 and
        // expects "1". Without one, sub -1 is looked up and the whole text is compared.
        if (comma > 0 && atoi(p.Left(comma)) > 0) {
          n = atoi(p.Left(comma));
          p = p.Mid(comma + 1);
        }
        if (!GetButtonStatus(b->FunSubID, n, stored)) continue;  // unknown: unselected, not repainted
        if (stored == p) b->Selected = 1;
      }
    }
    if (b->m_pButton) b->m_pButton->Invalidate(TRUE);
  }
}

// [SECTION] studies

CString CViewerToolBoxBar::StudyKey(CStoreStudy* study) {
  // Only compared, never turned back into a pointer.
  CString key;
  key.Format("%lld", (long long)(intptr_t)study);
  return key;
}

void CViewerToolBoxBar::RefreshStudyTabs() {
  CString text;
  if (m_pStoreManager && m_pStoreManager->GetCompareMode() != 0) {
    // In compare mode only the previewed study is marked. With none the text becomes "|0|", which
    // matches no tab, as no study has a zero address.
    CStoreStudy* preview = GetPreviewStudy();
    text = "|" + (preview ? StudyKey(preview) : CString("0"));
  } else if (m_viewFrames) {
    // Each study adds a bar and its key, and the closing bar comes last: two studies give
    // "|k1|k2|", the form UpdateStudyTabs searches. A study shown in two frames appears twice,
    // which does no harm to the search.
    for (COpticFrame* frame : m_viewFrames())
      if (frame && frame->GetStoreStudy()) text += "|" + StudyKey(frame->GetStoreStudy());
  }
  if (!text.IsEmpty()) text += "|";
  for (CViewerToolBoxWnd* box : m_kinds[1]) {
    // Passed again before the update, because UpdateStudyTabs reads its studies from the box's own
    // manager.
    box->SetStoreManager(m_pStoreManager);
    box->UpdateStudyTabs(text);
  }
}

void CViewerToolBoxBar::SetPreviewStudy(CStoreStudy* study, int flag) {
  for (CViewerToolBoxWnd* box : m_boxes)
    if (box->GetPreviewFrame()) {
      box->SetStoreManager(m_pStoreManager);
      box->SetPreviewStudy(study, flag);
    }
}

void CViewerToolBoxBar::OnRemoveStudy(CStoreStudy* study) {
  for (CViewerToolBoxWnd* box : m_boxes)
    if (box->GetPreviewFrame()) box->ClearPreviewStudy(study);
}

CStoreStudy* CViewerToolBoxBar::GetPreviewStudy() const {
  // The first preview frame that has a study decides, in the sorted order of m_boxes.
  for (CViewerToolBoxWnd* box : m_boxes)
    if (COpticFrame* f = box->GetPreviewFrame())
      if (f->GetStoreStudy()) return f->GetStoreStudy();
  return nullptr;
}

void CViewerToolBoxBar::OnSortImageBegin(CStoreStudy* study) {
  for (CViewerToolBoxWnd* box : m_boxes)
    if (COpticFrame* f = box->GetPreviewFrame())
      if (f->GetStoreStudy() == study) f->OnSortImageBegin();
}

void CViewerToolBoxBar::OnSortImageEnd(CStoreStudy* study) {
  // The end is matched on the study being sorted, whereas the begin is matched on the one shown.
  for (CViewerToolBoxWnd* box : m_boxes)
    if (COpticFrame* f = box->GetPreviewFrame())
      if (f->GetStoreStudySorting() == study) f->OnSortImageEnd();
}

void CViewerToolBoxBar::RefreshViewSeries(COpticFrame* from) {
  // The frame that caused the change is left out; passing null repaints every preview.
  for (CViewerToolBoxWnd* box : m_boxes)
    if (COpticFrame* f = box->GetPreviewFrame())
      if (f != from) f->Invalidate(FALSE);
}

void CViewerToolBoxBar::UpdatePreviews() {
  for (CViewerToolBoxWnd* box : m_boxes)
    if (COpticFrame* f = box->GetPreviewFrame()) f->Invalidate(FALSE);
}

void CViewerToolBoxBar::CloseStudy() {
  for (CViewerToolBoxWnd* box : m_boxes) {
    // The timers stop before the viewer closes, so that no retry works on a study being closed.
    box->KillBoxTimers();
    if (COpticFrame* f = box->GetPreviewFrame()) f->CloseViewer();
  }
}

// [SECTION] user buttons

int CViewerToolBoxBar::SetUserButton(CString text) {
  int total = 0;
  CStringArray parts;
  SplitString(text, ";", parts, 0);
  for (INT_PTR i = 0; i < parts.GetSize(); ++i) {
    // Only the first colon separates, so the rest may contain more: "Tools:a:b;Left:c" gives box
    // "Tools" the text "a:b". Parts without a colon and names with no box are skipped; the result
    // is the sum of what the boxes return.
    int colon = parts[i].Find(':');
    if (colon < 0) continue;
    if (CViewerToolBoxWnd* box = FindBoxByName(parts[i].Left(colon))) total += box->SetUserButton(parts[i].Mid(colon + 1));
  }
  return total;
}

CString CViewerToolBoxBar::GetUserButton() const {
  CString text;
  for (CViewerToolBoxWnd* box : m_boxes)
    if (!box->GetInfo().Name.IsEmpty() && !box->GetUserButton().IsEmpty())
      text.AppendFormat("%s:%s;", box->GetInfo().Name, box->GetUserButton());
  // Drops the separator after the last entry. The text has the form SetUserButton takes, and boxes
  // without a name or without user buttons are left out.
  text.TrimRight(';');
  return text;
}

void CViewerToolBoxBar::SetUserButtonChange(int changed) {
  for (CViewerToolBoxWnd* box : m_boxes) box->SetUserButtonChange(changed);
}

int CViewerToolBoxBar::GetUserButtonChange() const {
  // The first positive value wins, so a single changed box is enough for a result above 0.
  for (CViewerToolBoxWnd* box : m_boxes)
    if (box->GetUserButtonChange() > 0) return box->GetUserButtonChange();
  return 0;
}
