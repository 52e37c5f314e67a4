// The rules of the plug-in panels that need no window: a panel's rectangle from its expressions,
// the docking of the panels around the report, their order, the configuration file's path, the
// hidden list, and whether a panel's page is enabled by its code.
#pragma once

#include <base/CString.h>
#include <base/Geometry.h>

#include <string>
#include <vector>

// Control ids of the panels' hide buttons (the report dialog's commands 3800-3999).
const UINT kToolBoxHideButtonBase = 3800;
const UINT kToolBoxHideButtonLast = 3999;

// The placement record of a panel and its rectangle expressions.
struct HtmToolBoxInfo {
  int nID = -1;
  int nType = 0;  // 0 top, 1 bottom, 2 left, 3 right, 4 floating, 5 popup
  int nPreview = 0;
  CString strPosX, strPosY, strWidth, strHeight;
  CRect rcCalc;
  CRect rcArea;
  BOOL bCached = FALSE;

  // The rectangle for the area (cached while the area stays the same); pParent is the last
  // panel's rectangle on the same side, or none.
  CRect CalcRect(const CRect& rcAreaIn, const CRect* pParent);
  // FL FT FW FH (area), PL PT PW PH (parent, 0 without), TW TH and W H replaced by numbers, then
  // evaluated and cut to an integer.
  static int EvalExpr(CString strExpr, const CRect& rcAreaIn, const CRect* pParent, int nTW, int nTH);
};

// One panel as the layout sees it, and what the layout decided for it.
struct ToolBoxSlot {
  HtmToolBoxInfo* pInfo = nullptr;
  BOOL bEnabled = TRUE;
  BOOL bInContainer = FALSE;
  BOOL bExpanded = TRUE;
  BOOL bHasHideButton = FALSE;
  // Results:
  BOOL bShown = FALSE;
  BOOL bPlaced = FALSE;  // moved to rcPanel
  CRect rcPanel;
  CRect rcButton;  // the hide button's strip, when it has one
};

// Docks the panels in list order around the area; returns the rectangle left for the report.
CRect LayoutToolBoxSlots(std::vector<ToolBoxSlot>& slots, const CRect& rcArea, int nStripWidth);
// Stable bubble sort by Type, ascending.
template <class T, class TypeOf>
void SortToolBoxes(std::vector<T>& items, TypeOf typeOf) {
  for (size_t pass = 0; pass + 1 < items.size(); ++pass) {
    BOOL bSwapped = FALSE;
    for (size_t i = 0; i + 1 < items.size() - pass; ++i) {
      if (typeOf(items[i + 1]) < typeOf(items[i])) {
        std::swap(items[i], items[i + 1]);
        bSwapped = TRUE;
      }
    }
    if (!bSwapped) break;
  }
}

// "%s\%s.xml" of the folder and the name, the name cut at its last "_" when the folder holds
// the part after it as a folder ("\CT\").
CString ToolBoxConfigPath(const CString& strFolder, const CString& strName);
// Whether the hidden list ("|a|b|") holds the name.
BOOL IsHiddenToolBox(const CString& strHidden, const CString& strName);

// Whether a page (or file) needs downloading: its code matches neither the expected code nor
// its code file's after a new configuration came, or it has no code at all.
BOOL ToolBoxFileNeedsDownload(const CString& strCode, const CString& strExpected, const CString& strCodeFile,
                              BOOL bDownloaded);
// Whether a panel is enabled; strExpected may become the code file's code (or, in developer
// mode, the page's code).
BOOL ToolBoxEnabled(BOOL bDeveloper, const CString& strCode, CString& strExpected, const CString& strCodeFile,
                    const CString& strGrant, BOOL bHasGrant);

// The POST body of a panel event: "jsondata=" and the data in UTF-8, URL-encoded so that a
// server reads the same text back ('&', '+', '%' and '=' in the data included).
std::string ToolBoxEventBody(const CString& strData);

// One TB element of the panel configuration (VqToolBoxs), with its tab children.
struct ToolBoxConfigEntry {
  HtmToolBoxInfo info;
  CString strResDir, strBGImage, strMargin, strURL, strMD5, strEventFun, strTBName, strGrant, strIcon;
  COLORREF crBG = RGB(192, 192, 192);
  int nBGImageDrawMode = 0;
  int nAlwaysLoad = 1;
  int nWidthMin = 0, nHeightMin = 0;
  std::vector<ToolBoxConfigEntry> tabs;
};

// The panels of a configuration text, leaving out the top-level panels (and their tabs) whose
// name the hidden list holds; FALSE when the text is no configuration.
BOOL ReadToolBoxConfig(const CString& strXml, const CString& strHidden, std::vector<ToolBoxConfigEntry>& entries,
                       CString* pUpdateURL = nullptr);
