// The plug-in panels of a report dialog: configuration, file checks and downloads, layout,
// events and popups.
#include <editor/html/ToolBoxManager.h>

#include <editor/html/ToolBoxPanels.h>
#include <editor/ReportProgram.h>

#include <shell/CodexLoader.h>
#include <shell/DBWnd.h>
#include <shell/ShellUtil.h>
#include <widgets/LemTabView.h>
#include <xml/XML_PARSER.h>

#include <base/AppProfile.h>
#include <base/FileSystem.h>
#include <base/Path.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

// Shared by all managers. While it is empty, LoadToolBoxes cannot enter developer mode, whatever
// the profile holds.
CString CToolBoxManager::s_strDeveloperCode;

namespace {

CString Join(const CString& a, const CString& b) {
  CString s;
  s.Format("%s\\%s", (LPCTSTR)a, (LPCTSTR)b);
  return s;
}

// The argument is a copy, so trimming and lowering the case leave the caller's string as it was.
BOOL IsWebAddress(CString strURL) {
  strURL.TrimLeft();
  strURL.MakeLower();
  return strURL.Left(7) == "http://" || strURL.Left(8) == "https://";
}

// A local path in the sense of the code files: no ":" after the drive letter, or a share.
BOOL IsLocalPath(const CString& strPath) { return strPath.Find(':') <= 1 || strPath.Left(2) == "\\\\"; }

// The relative download path of a URL attribute: "[AppPath]" and leading "\" removed, "/" separators.
CString RelativeDownloadPath(CString strURL) {
  // "[AppPath]\html\a.htm" becomes "\html\a.htm" here, then "html\a.htm" after the loop, and
  // "html/a.htm" at the end.
  strURL.Replace("[AppPath]", "");
  while (strURL.Left(1) == "\\") strURL = strURL.Mid(1);
  strURL.Replace("\\", "/");
  return strURL;
}

}  // namespace

CToolBoxManager::CToolBoxManager() = default;

CToolBoxManager::~CToolBoxManager() { DestroyToolBoxes(); }

// The path is built from the value m_strConfigDir has at this moment, so the directory has to be
// set before the name.
void CToolBoxManager::SetConfigName(const CString& strName) {
  m_strConfigName = strName;
  m_strConfigPath = ToolBoxConfigPath(m_strConfigDir, strName);
}

int CToolBoxManager::LoadHtmPlugin(CDBWnd* pDBWnd) {
  if (!pDBWnd) return 0;
  CString strKey = m_strConfigName;
  // Doubling the quotes keeps a name such as a'b inside the SQL literal, where it reads a''b.
  strKey.Replace("'", "''");
  CString strSQL;
  strSQL.Format("select * from comm.dic_info where dic_name='HTM插件' and dic_key='%s'", (LPCTSTR)strKey);
  // Without a row the address and version keep their former values. The method returns 0 either
  // way, so the outcome shows only in those two members.
  if (pDBWnd->RunSQL(strSQL, -1, nullptr, 5000) != 0 && !pDBWnd->GetIsEof()) {
    m_strConfigURL = pDBWnd->GetValue("dic_val");
    m_strConfigVersion = pDBWnd->GetValue("dic_val_ext");
  }
  return 0;
}

// Web addresses pass unchanged. With the configuration in C:\app, both "html\a.htm" and
// "[AppPath]\html\a.htm" give "C:\app\html\a.htm": the first gets the directory in front, the
// second has its mark replaced.
CString CToolBoxManager::ResolveAddress(const CString& strURL) const {
  if (IsWebAddress(strURL)) return strURL;
  CString strPath = strURL;
  if (strPath.Find("[AppPath]") < 0) strPath = Join(m_strConfigDir, strPath);
  strPath.Replace("[AppPath]", m_strConfigDir);
  return strPath;
}

BOOL CToolBoxManager::IsInsidePluginFolder(const CString& strPath) const {
  // The configuration directory stands in as the root until a plug-in root is set.
  const CString strRoot = m_strPluginRoot.IsEmpty() ? m_strConfigDir : m_strPluginRoot;
  return base::PathInsideFolder(strRoot, strPath) ? TRUE : FALSE;
}

// Returns 0 without any request when the target lies outside the plug-in folder, otherwise the
// loader's result. Callers take only values above 0 as success.
int CToolBoxManager::DownloadFile(const CString& strURL, const CString& strLocal) {
  if (!IsInsidePluginFolder(strLocal)) return 0;
  CCodexLoader loader;
  return loader.GetHttpFile(strURL, base::MapPath(strLocal).c_str());
}

BOOL CToolBoxManager::FetchPanelFile(const CString& strBase, const CString& strURLAttr,
                                     const CString& strLocal) {
  // Names that would leave the plug-in folder are refused before anything is fetched.
  if (!IsInsidePluginFolder(strLocal)) return FALSE;
  CString strDir = strLocal;
  // Paths may mix both separators, so the later one marks the end of the folder:
  // "C:\app\html/a.htm" is cut to "C:\app\html".
  int nCut = std::max(strDir.ReverseFind('\\'), strDir.ReverseFind('/'));
  if (nCut > 0) CreateDirectoryPath(strDir.Left(nCut));
  CString strAddress;
  strAddress.Format("%s/%s", (LPCTSTR)strBase, (LPCTSTR)RelativeDownloadPath(strURLAttr));
  BOOL bOk = DownloadFile(strAddress, strLocal) > 0;
  // The companion ".txt" holds the code that ReadMD5File reads later. Its result is left out of
  // the return value, so a panel file without a companion still counts as fetched.
  DownloadFile(strAddress + ".txt", strLocal + ".txt");
  return bOk;
}

// For a local path the code is the first line of the companion ".txt", with trailing carriage
// returns and blanks cut so that it compares equal to a computed code. A missing or empty
// companion gives an empty string. For other paths the code is computed by GetFileMD5Code.
CString CToolBoxManager::ReadMD5File(const CString& strPath) {
  if (!IsLocalPath(strPath)) return GetFileMD5Code(strPath);
  std::ifstream in(base::MapPath(strPath + ".txt"));
  std::string line;
  if (!in || !std::getline(in, line)) return "";
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line.c_str();
}

// An empty strCode asks for the code to be computed from the file. Paths that are not local return
// 1 with nothing written, so 1 does not prove that a companion exists.
int CToolBoxManager::WriteMD5File(const CString& strPath, CString strCode) {
  if (strCode.IsEmpty()) strCode = GetFileMD5Code(strPath);
  if (!IsLocalPath(strPath)) return 1;
  std::ofstream out(base::MapPath(strPath + ".txt"), std::ios::binary | std::ios::trunc);
  if (!out) return 0;
  out << (LPCTSTR)strCode;
  return out.good() ? 1 : 0;
}

// strBase receives the folder part of the address, "a/b" for "a/b/cfg.xml", and keeps it even when
// the download fails. An empty address leaves strBase untouched.
int CToolBoxManager::DownloadConfigFile(const CString& strURL, const CString& strLocal, CString& strBase) {
  if (strURL.IsEmpty()) return 0;
  strBase = strURL;
  strBase.Replace("\\", "/");
  int nCut = strBase.ReverseFind('/');
  if (nCut >= 0) strBase = strBase.Left(nCut);
  // Loading into a temporary file keeps the present configuration usable when the transfer fails.
  // The copy goes to m_strConfigPath, which both callers also pass as strLocal.
  const CString strTmp = strLocal + ".tmp";
  if (DownloadFile(strURL, strTmp) <= 0) return 0;
  if (!CopyFile(strTmp, m_strConfigPath, FALSE)) return 0;
  DeleteFile(strTmp);
  return 1;
}

CString CToolBoxManager::GetUnshowTBName() {
  // The current list serves as the default, so it survives when the profile has no entry.
  m_strUnshowTBName = base::GetProfileString("HTM", "UnshowTBName", m_strUnshowTBName);
  return m_strUnshowTBName;
}

// Returns 1 only if the list differs. Panels already built stay as they are, because the list is
// applied when LoadToolBoxes reads the configuration.
int CToolBoxManager::SetUnshowTBName(const CString& strList) {
  if (strList == m_strUnshowTBName) return 0;
  m_strUnshowTBName = strList;
  base::WriteProfileString("HTM", "UnshowTBName", strList);
  return 1;
}

BOOL CToolBoxManager::HasGrant(const CString& strName) const {
  for (int i = 0; i < m_arrGrants.GetSize(); ++i)
    if (m_arrGrants[i].CompareNoCase(strName) == 0) return TRUE;
  return FALSE;
}

// Refreshes the configuration if needed, parses it, builds panels and tab containers, checks the
// extra files and finally sorts by type. Panels are appended to m_arrPanels, so a repeated load
// has to follow DestroyToolBoxes. A return of 0 means the configuration could not be used, and no
// panels were built.
int CToolBoxManager::LoadToolBoxes() {
  if (m_strConfigPath.IsEmpty()) return 0;
  GetUnshowTBName();
  const CString strDev = base::GetProfileString("HTM", "DEV", "");
  m_bDeveloper = !s_strDeveloperCode.IsEmpty() && strDev == s_strDeveloperCode;
  const CString strInstalled = base::GetProfileString("HTM", m_strConfigName + "_Version", "");

  CString strBase = m_strConfigURL;
  strBase.Replace("\\", "/");
  if (strBase.ReverseFind('/') >= 0) strBase = strBase.Left(strBase.ReverseFind('/'));
  BOOL bDownloaded = FALSE;
  if (!m_bDeveloper && !m_strConfigURL.IsEmpty()) {
    // Versions compare as text, so their parts need equal lengths, as in "01.09" before "01.10". A
    // missing configuration file is fetched whatever the versions say.
    const BOOL bKeep = FileExists(m_strConfigPath) && strcmp(m_strConfigVersion, strInstalled) <= 0;
    if (!bKeep && DownloadConfigFile(m_strConfigURL, m_strConfigPath, strBase)) {
      bDownloaded = TRUE;
      // The version is recorded only after the file was replaced, so a failed download is tried
      // again on the next load.
      base::WriteProfileString("HTM", m_strConfigName + "_Version", m_strConfigVersion);
    }
  }
  folio::XML_PARSER xml;
  if (!xml.Load_XML_Document(m_strConfigPath)) return 0;
  CString strUpdateURL;
  std::vector<ToolBoxConfigEntry> entries;
  if (!ReadToolBoxConfig(xml.Get_XML(), m_strUnshowTBName, entries, &strUpdateURL)) return 0;
  // The configuration can name an update address of its own. It is used only if nothing was
  // downloaded above, and the file is then parsed again because the loaded document is the
  // replaced one.
  if (!m_bDeveloper && !bDownloaded && !strUpdateURL.IsEmpty() &&
      DownloadConfigFile(strUpdateURL, m_strConfigPath, strBase)) {
    if (!xml.Load_XML_Document(m_strConfigPath)) return 0;
    if (!ReadToolBoxConfig(xml.Get_XML(), m_strUnshowTBName, entries, &strUpdateURL)) return 0;
    bDownloaded = TRUE;
  }
  m_strBase = strBase;

  BOOL bChanged = FALSE;
  int nCounter = 0;
  for (const ToolBoxConfigEntry& entry : entries) {
    // An entry with child tabs gets its container window before its panel. If the container cannot
    // be created, the panel is still built on its own, but its children are skipped.
    CLemTabView* pTab = nullptr;
    if (!entry.tabs.empty() && m_pParent) {
      pTab = new CLemTabView;
      if (!pTab->Create(nullptr, "LemTabView", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), m_pParent,
                        kToolBoxTabContainerId)) {
        delete pTab;
        pTab = nullptr;
      }
    }
    CToolBoxPanel* pPanel = CreateToolBox(entry, strBase, nCounter, bDownloaded, bChanged);
    if (!pPanel) {
      // The container was made for this panel alone, and no record points to it yet, so it has to
      // be released here.
      if (pTab) pTab->DestroyWindow(), delete pTab;
      continue;
    }
    if (!pTab) continue;
    pTab->m_bOverlay = TRUE;
    pTab->m_bShelf = FALSE;
    pPanel->pTabView = pTab;
    auto addTab = [&](CToolBoxPanel* p) {
      TabPage page;
      page.pWnd = p->pView;
      page.pView = m_pParent;
      page.strCaption = p->strTBName;
      // In overlay mode the pages stay children of the parent window and lie over the container.
      pTab->AddTab(page, FALSE);
    };
    addTab(pPanel);
    for (const ToolBoxConfigEntry& child : entry.tabs) {
      CToolBoxPanel* pChild = CreateToolBox(child, strBase, nCounter, bDownloaded, bChanged);
      if (!pChild) continue;
      // The mark makes LayoutToolBoxes leave this view alone, since the container arranges it.
      pChild->bInContainer = 1;
      addTab(pChild);
    }
  }

  // The files the panels need: a file that fails its check stops all panels.
  xml.Go_to_Root();
  // The parser may stand on the VqToolBoxs element already or on a parent of it, and both cases
  // end on that element.
  if (xml.Get_CurrentName() != "VqToolBoxs") xml.Go_to_Child("VqToolBoxs", 0);
  if (xml.Go_to_Child("I", 0)) {
    do {
      const CString strURLAttr = xml.GetAttributeValue("URL", CString(), 1);
      CString strMD5 = xml.GetAttributeValue("MD5", CString(), 1);
      const CString strPath = ResolveAddress(strURLAttr);
      CString strCode = GetFileMD5Code(strPath);
      CString strCodeFile = ReadMD5File(strPath);
      // Developer mode takes the file on disk as the reference and stores its code in the XML, so
      // neither a download nor the check below takes place.
      if (m_bDeveloper) {
        if (strMD5 != strCode) {
          xml.Set_Attribute("MD5", strCode);
          bChanged = TRUE;
        }
        continue;
      }
      if (!IsWebAddress(strPath) && ToolBoxFileNeedsDownload(strCode, strMD5, strCodeFile, bDownloaded) &&
          FetchPanelFile(strBase, strURLAttr, strPath)) {
        // The download may have replaced both the file and its companion, so both codes are read
        // again before the check.
        strCode = GetFileMD5Code(strPath);
        strCodeFile = ReadMD5File(strPath);
      }
      // A file passes if its code equals either the MD5 attribute or the companion: code A with
      // attribute B and companion A is accepted. An empty code fails in any case. Once set,
      // m_bBroken makes LayoutToolBoxes and SendEvent return early.
      if (strCode.IsEmpty() || (strCode != strMD5 && strCode != strCodeFile)) m_bBroken = 1;
    } while (xml.Go_to_Forward("I", 0));
  }
  // Sorting changes positions, so a panel's nIndex, given in creation order, need not match its
  // place in m_arrPanels. Hide buttons are still found, because ToggleToolBox compares control
  // ids.
  SortToolBoxes(m_arrPanels, [](CToolBoxPanel* p) { return p->info.nType; });
  if (bChanged) xml.Save_XML_Document(m_strConfigPath);
  return 1;
}

// Builds the record, view and optional hide button for one entry and adds the record to
// m_arrPanels, which owns it until DestroyToolBoxes. When it returns null, nothing was added and
// nCounter is unchanged.
CToolBoxPanel* CToolBoxManager::CreateToolBox(const ToolBoxConfigEntry& entry, const CString& strBase,
                                              int& nCounter, BOOL bDownloaded, BOOL& bChanged) {
  if (!m_pParent) return nullptr;
  auto* pPanel = new CToolBoxPanel;
  pPanel->info = entry.info;
  pPanel->strResDir = entry.strResDir.IsEmpty() ? m_strConfigDir : Join(m_strConfigDir, entry.strResDir);
  if (!entry.strBGImage.IsEmpty()) pPanel->strBGImageFile = Join(pPanel->strResDir, entry.strBGImage);
  pPanel->crBG = entry.crBG;
  pPanel->strBGImage = entry.strBGImage;
  pPanel->nBGImageDrawMode = entry.nBGImageDrawMode;
  pPanel->strMargin = entry.strMargin;
  pPanel->strConfigDir = m_strConfigDir;
  pPanel->nIndex = nCounter;
  pPanel->strMD5 = entry.strMD5;
  pPanel->strEventFun = entry.strEventFun;
  pPanel->strTBName = entry.strTBName;
  pPanel->strGrant = entry.strGrant;
  if (!entry.strIcon.IsEmpty()) pPanel->strIconFile = Join(m_strConfigDir, entry.strIcon);
  pPanel->nAlwaysLoad = entry.nAlwaysLoad;
  pPanel->nWidthMin = entry.nWidthMin;
  pPanel->nHeightMin = entry.nHeightMin;

  CMyHtmlView* pView = CreateHtmlPane(m_pParent);
  if (!pView) {
    delete pPanel;
    return nullptr;
  }
  pView->m_bTrusted = m_bDeveloper;
  pView->m_pScriptTarget = m_pScriptTarget;
  const CReportProgram& program = GetReportProgram();
  // The hook is optional, and without it the view's database pointer is left as it was
  // constructed.
  if (program.getPageDatabase) pView->m_pPageDatabase = program.getPageDatabase(m_pParent);
  pPanel->pView = pView;

  pPanel->strURL = ResolveAddress(entry.strURL);
  CString strCode = GetFileMD5Code(pPanel->strURL);
  CString strCodeFile = ReadMD5File(pPanel->strURL);
  // Developer files and web addresses are never fetched. After a successful fetch the codes are
  // read again, so that the enabling decision below judges the new file.
  if (!m_bDeveloper && !IsWebAddress(pPanel->strURL) &&
      ToolBoxFileNeedsDownload(strCode, entry.strMD5, strCodeFile, bDownloaded) &&
      FetchPanelFile(strBase, entry.strURL, pPanel->strURL)) {
    strCode = GetFileMD5Code(pPanel->strURL);
    strCodeFile = ReadMD5File(pPanel->strURL);
  }
  if (m_bDeveloper && pPanel->strMD5 != strCode) bChanged = TRUE;
  // A panel that is not enabled still stays in the list: layout hides it and SendEvent passes over
  // it.
  pPanel->bEnabled = ToolBoxEnabled(m_bDeveloper, strCode, pPanel->strMD5, strCodeFile, entry.strGrant,
                                    HasGrant(entry.strGrant));
  // The view's check compares the page with the expected code when it completes.
  pView->m_strMD5 = pPanel->strMD5;

  // The id is the base plus the number of panels built so far, read before this one is added, so
  // it stays unique within a load. With base 1000 and two panels present the button gets 1002.
  if (m_nHideButtonBase > 0 && pPanel->info.nType <= 3) {
    auto* pButton = new CButton;
    if (pButton->Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 0, 0), m_pParent,
                        m_nHideButtonBase + (UINT)m_arrPanels.size()))
      pPanel->pHideButton = pButton;
    else
      delete pButton;
  }
  pView->ShowWindow(SW_SHOW);
  m_arrPanels.push_back(pPanel);
  if (pPanel->info.nType == 5) CreatePopup(pPanel);
  ++nCounter;
  return pPanel;
}

// Gives the position in m_arrPopups, reusing the popup that already holds this view, or -1 if the
// window cannot be created.
int CToolBoxManager::CreatePopup(CToolBoxPanel* pPanel) {
  for (size_t i = 0; i < m_arrPopups.size(); ++i)
    if (m_arrPopups[i]->m_pView == pPanel->pView) return (int)i;
  auto* pPopup = new CDlgHtmlTemplate(m_pParent);
  pPopup->m_pView = pPanel->pView;
  if (!pPopup->Create(IDD_HTML_TEMPLATE, m_pParent)) {
    delete pPopup;
    return -1;
  }
  // The popup window has to exist before it can take over the view. From here on the view's window
  // is destroyed together with the popup.
  pPanel->pView->SetParent(pPopup);
  pPopup->ShowWindow(SW_HIDE);
  pPopup->SetWindowText(pPanel->strTBName);
  pPopup->SetScriptTarget(m_pScriptTarget);
  pPopup->m_nMinTrackWidth = pPanel->nWidthMin;
  pPopup->m_nMinTrackHeight = pPanel->nHeightMin;
  if (!pPanel->strTBName.IsEmpty()) {
    CCodexLoader loader;
    CString strKey;
    // DestroyToolBoxes builds the same key from the window title, so the title set above must stay
    // equal to strTBName for a saved position to be found again.
    strKey.Format("WindowPos_%s", (LPCTSTR)loader.GetMD5(pPanel->strTBName));
    const CString strPos = base::GetProfileString("HTM", strKey, "");
    CRect rc;
    if (!strPos.IsEmpty()) {
      // A stored "(10,20,650,500)" gives 640 by 480 and is applied. Malformed text, or a side of
      // 40 or less, leaves the window where it was created.
      if (sscanf(strPos, "(%d,%d,%d,%d)", &rc.left, &rc.top, &rc.right, &rc.bottom) == 4 && rc.Width() > 40 &&
          rc.Height() > 40)
        pPopup->MoveWindow(&rc);
    } else {
      char* end1 = nullptr;
      char* end2 = nullptr;
      // Without a stored position the configured size counts, but only if both values are plain
      // positive numbers: "640" is accepted, while "50%" stops at the percent sign and is ignored.
      const long w = strtol(pPanel->info.strWidth, &end1, 10), h = strtol(pPanel->info.strHeight, &end2, 10);
      if (w > 0 && h > 0 && end1 && !*end1 && end2 && !*end2) {
        pPopup->SetWindowPos(nullptr, 0, 0, (int)w, (int)h, SWP_NOMOVE | SWP_NOZORDER);
        pPopup->CenterWindow();
      }
    }
  }
  m_arrPopups.push_back(pPopup);
  return (int)m_arrPopups.size() - 1;
}

// Collects a slot for each panel that has a window, lets LayoutToolBoxSlots compute the
// rectangles, then applies them. The result is the area left over for the rest of the dialog. With
// broken files nothing is moved and the whole area is returned.
CRect CToolBoxManager::LayoutToolBoxes(CRect* pRemain) {
  if (m_bBroken) {
    if (pRemain) *pRemain = m_rcArea;
    return m_rcArea;
  }
  const int nStrip = (int)base::GetProfileInt("HTM", "HideBtnWidth", 5);
  // Writing the value back puts the default of 5 into the profile when no entry exists yet.
  base::WriteProfileInt("HTM", "HideBtnWidth", nStrip);
  std::vector<ToolBoxSlot> slots;
  // Panels without a window are skipped, so positions in m_arrPanels and slots can differ. This
  // list keeps placed[i] in step with slots[i].
  std::vector<CToolBoxPanel*> placed;
  for (CToolBoxPanel* p : m_arrPanels) {
    if (!p->pView || !p->pView->GetSafeHwnd()) continue;
    if (!p->bEnabled) p->pView->ShowWindow(SW_HIDE);
    ToolBoxSlot slot;
    slot.pInfo = &p->info;
    slot.bEnabled = p->bEnabled;
    slot.bInContainer = p->bInContainer;
    slot.bExpanded = p->bExpanded;
    slot.bHasHideButton = p->pHideButton != nullptr;
    slots.push_back(slot);
    placed.push_back(p);
  }
  m_rcRemain = LayoutToolBoxSlots(slots, m_rcArea, nStrip);
  const UINT flags = SWP_FRAMECHANGED | SWP_NOZORDER;
  for (size_t i = 0; i < slots.size(); ++i) {
    CToolBoxPanel* p = placed[i];
    const ToolBoxSlot& s = slots[i];
    // Popups keep their own position and tab children follow their container, so neither is placed
    // here.
    if (!s.bEnabled || s.bInContainer || p->info.nType == 5) {
      if (!s.bEnabled && p->pHideButton) p->pHideButton->ShowWindow(SW_HIDE);
      continue;
    }
    const int nType = p->info.nType;
    if (nType < 0 || nType > 4) {
      p->pView->ShowWindow(SW_HIDE);
      continue;
    }
    // A panel with tabs is moved and shown through its container, not through its own view.
    CWnd* pWnd = p->pTabView ? (CWnd*)p->pTabView : (CWnd*)p->pView;
    if (s.bPlaced)
      pWnd->SetWindowPos(nullptr, s.rcPanel.left, s.rcPanel.top, s.rcPanel.Width(), s.rcPanel.Height(),
                         flags);
    // Type 4 receives its rectangle above but stays hidden.
    if (nType == 4) {
      pWnd->ShowWindow(SW_HIDE);
      continue;
    }
    pWnd->ShowWindow(s.bShown ? SW_SHOW : SW_HIDE);
    if (p->pTabView && s.bShown) p->pTabView->RecalcLayout();
    // The button is shown even while its panel is collapsed, otherwise the user could not expand
    // the panel again.
    if (p->pHideButton) {
      p->pHideButton->SetWindowPos(nullptr, s.rcButton.left, s.rcButton.top, s.rcButton.Width(),
                                   s.rcButton.Height(), flags);
      p->pHideButton->ShowWindow(SW_SHOW);
    }
  }
  if (pRemain) *pRemain = m_rcRemain;
  return m_rcRemain;
}

int CToolBoxManager::BringToolBoxesToTop() {
  int n = 0;
  for (CToolBoxPanel* p : m_arrPanels) {
    CWnd* pWnd = p->pTabView ? (CWnd*)p->pTabView : (CWnd*)p->pView;
    if (pWnd && pWnd->GetSafeHwnd() && pWnd->IsWindowVisible()) {
      pWnd->BringWindowToTop();
      ++n;
    }
  }
  return n;
}

// A negative nIndex addresses every enabled panel, and any other value selects one by its position
// in the sorted list. An index out of range sends nothing but still returns 1.
int CToolBoxManager::SendEvent(const CString& strData, int nIndex) {
  if (m_bBroken) return 0;
  for (size_t i = 0; i < m_arrPanels.size(); ++i) {
    CToolBoxPanel* p = m_arrPanels[i];
    if (nIndex >= 0 && (int)i != nIndex) continue;
    if (!p->bEnabled) continue;
    if (p->pTabView) p->pTabView->RecalcLayout();
    // Kept so that ToggleToolBox can send the same data again when the panel is expanded.
    p->strEventData = strData;
    SendToolBoxEvent(p->pView, p->strURL, strData, p->nAlwaysLoad, p->bExpanded);
  }
  return 1;
}

CString CToolBoxManager::CallToolBoxFunction(CString& strAnswers, const CString& strParam1,
                                             const CString& strParam2, CToolBoxPanel* pOnly) {
  // Pairs each view with the name of its own event function. A null pOnly takes in all panels.
  std::vector<std::pair<CMyHtmlView*, CString>> panels;
  for (CToolBoxPanel* p : m_arrPanels)
    if (!pOnly || p == pOnly) panels.emplace_back(p->pView, p->strEventFun);
  strAnswers = CallToolBoxFunctions(panels, strParam1, strParam2);
  return strAnswers;
}

// Looks through the popups first and then through the tabs of the containers, stopping at the
// first match. An empty name is replaced by the caption of the panel that owns pView. A docked
// panel without tabs is not looked up by name, so asking for one gives FALSE.
BOOL CToolBoxManager::ShowToolBox(CString strName, CMyHtmlView* pView, int nShow) {
  if (strName.IsEmpty() && pView)
    if (CToolBoxPanel* p = FindPanel(pView)) strName = p->strTBName;
  for (CDlgHtmlTemplate* pPopup : m_arrPopups) {
    CString strTitle;
    pPopup->GetWindowText(strTitle);
    // With a name the window title decides. If no name could be found, the popup is matched by its
    // view.
    if (!(strName.IsEmpty() ? pPopup->m_pView == pView : strTitle == strName)) continue;
    // The value 16 only centres the popup and leaves its visibility alone; other values go to
    // ShowWindow.
    if (nShow == 16) {
      pPopup->CenterWindow();
    } else {
      pPopup->ShowWindow(nShow);
      if (nShow > 0) pPopup->SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    return TRUE;
  }
  for (CToolBoxPanel* p : m_arrPanels) {
    if (!p->bEnabled) {
      if (p->pView && p->pView->GetSafeHwnd()) p->pView->ShowWindow(SW_HIDE);
      continue;
    }
    if (!p->pTabView) continue;
    for (size_t t = 0; t < p->pTabView->m_arrTabs.size(); ++t) {
      if (p->pTabView->m_arrTabs[t].strCaption == strName) {
        // nShow plays no part here, as a matching tab is simply made active.
        p->pTabView->SetActiveTab((int)t);
        return TRUE;
      }
    }
  }
  return FALSE;
}

CToolBoxPanel* CToolBoxManager::FindPanel(CMyHtmlView* pView) const {
  for (CToolBoxPanel* p : m_arrPanels)
    if (p->pView == pView) return p;
  return nullptr;
}

void CToolBoxManager::SetToolBoxText(CMyHtmlView* pView, const CString& strText) {
  if (CToolBoxPanel* p = FindPanel(pView)) p->strSaveTip = strText;
}

// Joins the texts left by SetToolBoxText, skipping empty ones, so "a", "" and "b" give two lines
// with no break at the end.
CString CToolBoxManager::GetSaveTips() const {
  CString strTips;
  for (CToolBoxPanel* p : m_arrPanels) {
    if (p->strSaveTip.IsEmpty()) continue;
    if (!strTips.IsEmpty()) strTips += "\n";
    strTips += p->strSaveTip;
  }
  return strTips;
}

// Reaches only views that exist now, so it has to be called after LoadToolBoxes.
void CToolBoxManager::SetToolBoxesFlag(CDBWnd* pDBWnd) {
  for (CToolBoxPanel* p : m_arrPanels)
    if (p->pView) p->pView->m_pDBWnd = pDBWnd;
}

// Returns 1 after expanding, -1 after collapsing and 0 for an unknown id. Only the state changes
// here, so the caller has to run LayoutToolBoxes for the windows to follow.
int CToolBoxManager::ToggleToolBox(UINT nId) {
  for (size_t i = 0; i < m_arrPanels.size(); ++i) {
    CToolBoxPanel* p = m_arrPanels[i];
    if (!p->pHideButton || p->pHideButton->GetDlgCtrlID() != (int)nId) continue;
    // The state flips before SendEvent, which passes bExpanded on to the view.
    p->bExpanded = !p->bExpanded;
    if (!p->bExpanded) return -1;
    SendEvent(p->strEventData, (int)i);
    return 1;
  }
  return 0;
}

// Buttons, containers and popups go first, while the records still point to them, and the records
// last. Both lists end up empty, so the destructor can run this again after an earlier call.
void CToolBoxManager::DestroyToolBoxes() {
  for (CToolBoxPanel* p : m_arrPanels) {
    if (p->pHideButton) {
      if (p->pHideButton->GetSafeHwnd()) p->pHideButton->DestroyWindow();
      delete p->pHideButton;
    }
    if (p->pTabView) {
      if (p->pTabView->GetSafeHwnd()) p->pTabView->DestroyWindow();
      delete p->pTabView;
    }
  }
  for (CDlgHtmlTemplate* pPopup : m_arrPopups) {
    if (pPopup->GetSafeHwnd()) {
      CString strTitle;
      pPopup->GetWindowText(strTitle);
      CRect rc;
      pPopup->GetWindowRect(&rc);
      // The limit of 40 matches the one CreatePopup applies on reading, so a size that would be
      // refused there is not stored.
      if (!strTitle.IsEmpty() && rc.Width() > 40 && rc.Height() > 40) {
        CCodexLoader loader;
        CString strKey, strPos;
        strKey.Format("WindowPos_%s", (LPCTSTR)loader.GetMD5(strTitle));
        strPos.Format("(%d,%d,%d,%d)", rc.left, rc.top, rc.right, rc.bottom);
        base::WriteProfileString("HTM", strKey, strPos);
      }
      pPopup->DestroyWindow();
    }
    delete pPopup;
  }
  m_arrPopups.clear();
  // Views left (not in a destroyed container or popup) go with their parent; the records go here.
  for (CToolBoxPanel* p : m_arrPanels) delete p;
  m_arrPanels.clear();
}

// Takes the code of the file on disk as the new value of strMD5 and brings the companion file into
// line with it. Returns 1 if either of them differed. Failures are appended to strError, so one
// run can report several.
int CToolBoxManager::PublishEntry(const CString& strURLAttr, CString& strMD5, CString& strError) {
  const CString strPath = ResolveAddress(strURLAttr);
  const CString strCode = GetFileMD5Code(strPath);
  BOOL bChanged = strMD5 != strCode;
  strMD5 = strCode;
  if (ReadMD5File(strPath) != strCode) {
    bChanged = TRUE;
    // Code files are written only beside files of the plug-in folder.
    if (!IsLocalPath(strPath) || !IsInsidePluginFolder(strPath) || !WriteMD5File(strPath, strCode)) {
      CString strLine;
      strLine.Format("保存MD5文件失败:%s\r\n", (LPCTSTR)strURLAttr);
      strError += strLine;
    }
  }
  return bChanged ? 1 : 0;
}

// Returns the number of changed entries, or a negative code: -9 outside developer mode, -8 for an
// unreadable configuration, -1 when saving fails. A companion file that cannot be written shows
// only in strError, so callers need to look at both.
int CToolBoxManager::Publish(CString& strError) {
  if (!m_bDeveloper) return -9;
  if (m_strConfigPath.IsEmpty()) return 0;
  folio::XML_PARSER xml;
  if (!xml.Load_XML_Document(m_strConfigPath)) {
    strError.Format("读取配置文件失败:%s", (LPCTSTR)m_strConfigPath);
    return -8;
  }
  xml.Go_to_Root();
  if (xml.Get_CurrentName() != "VqToolBoxs") xml.Go_to_Child("VqToolBoxs", 0);
  int nChanged = 0;
  // Works on the element the parser stands on, so the navigation below must reach an entry before
  // each call.
  auto entry = [&]() {
    CString strMD5 = xml.GetAttributeValue("MD5", CString(), 1);
    nChanged += PublishEntry(xml.GetAttributeValue("URL", CString(), 1), strMD5, strError);
    xml.Set_Attribute("MD5", strMD5);
  };
  if (xml.Go_to_Child("TB", 0)) {
    do {
      entry();
      if (xml.Go_to_Child("TB", 0)) {
        do entry();
        while (xml.Go_to_Forward("TB", 0));
        // Returns from the child tabs to their panel, since the outer loop moves on among the
        // panel's own siblings.
        xml.Go_to_Parent(nullptr, 0);
      }
    } while (xml.Go_to_Forward("TB", 0));
    // Steps back up to the element that also holds the "I" entries, which would not be found from
    // inside a panel.
    xml.Go_to_Parent(nullptr, 0);
  }
  if (xml.Go_to_Child("I", 0)) {
    do entry();
    while (xml.Go_to_Forward("I", 0));
  }
  // Saving comes last, once every entry has its code. Companion files already written stay in
  // place if it fails.
  if (!xml.Save_XML_Document(m_strConfigPath)) return -1;
  return nChanged;
}

int CToolBoxManager::ShowPluginDialog() {
  CDlgPlugin dlg(this, m_pParent);
  return (int)dlg.DoModal();
}
