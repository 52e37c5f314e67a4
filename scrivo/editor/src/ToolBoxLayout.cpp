/*
 * Turns a panel configuration into rectangles and decides which panels may run. ReadToolBoxConfig
 * fills the entries, leaving out names that IsHiddenToolBox finds in the hidden list.
 * ToolBoxFileNeedsDownload and ToolBoxEnabled then compare file codes. LayoutToolBoxSlots walks
 * the slots in list order, has each HtmToolBoxInfo evaluate its position and size expressions, and
 * returns the area that the docked panels leave free. Because every docked panel can shrink what
 * later ones see, the order of the slots is part of the result.
 */
#include <editor/ToolBoxLayout.h>

#include <lemcalcu/LemCalcu.h>

#include <base/CodePage.h>
#include <xml/XML_PARSER.h>

#include <cstdio>

#include <algorithm>

namespace {

CString Number(int n) {
  CString s;
  s.Format("%d", n);
  return s;
}

}  // namespace

// Works by plain text replacement: each name becomes its decimal number and the calculator gets
// what is left. With a parent 800 wide and nTW at 200, "PW-TW-10" becomes "800-200-10". The
// two-letter names must stay ahead of W and H in the table, or replacing W would first break up
// FW, PW and TW.
int HtmToolBoxInfo::EvalExpr(CString strExpr, const CRect& rcAreaIn, const CRect* pParent, int nTW, int nTH) {
  // Without a parent PL, PT, PW and PH all evaluate to 0.
  CRect parent = pParent ? *pParent : CRect(0, 0, 0, 0);
  const struct {
    const char* name;
    int value;
  } names[] = {
      {"FL", rcAreaIn.left},     {"FT", rcAreaIn.top},     {"FW", rcAreaIn.Width()},
      {"FH", rcAreaIn.Height()}, {"PL", parent.left},      {"PT", parent.top},
      {"PW", parent.Width()},    {"PH", parent.Height()},  {"TW", nTW},
      {"TH", nTH},               {"W", nTW},               {"H", nTH},
  };
  for (const auto& n : names) strExpr.Replace(n.name, Number(n.value));
  CLemCalcu calc;
  int nError = 0;
  return (int)calc.CalcuExpression(strExpr, &nError);
}

// Evaluation goes from size to position, since each step may use the earlier ones: the width sees
// TW and TH as 0, the height sees the finished width, and X and Y see both. The cache is keyed on
// the area alone, so code that changes an expression must also clear bCached to have it evaluated
// again.
CRect HtmToolBoxInfo::CalcRect(const CRect& rcAreaIn, const CRect* pParent) {
  if (bCached && rcAreaIn == rcArea) return rcCalc;
  int nWidth = EvalExpr(strWidth, rcAreaIn, pParent, 0, 0);
  int nHeight = EvalExpr(strHeight, rcAreaIn, pParent, nWidth, 0);
  int nX = EvalExpr(strPosX, rcAreaIn, pParent, nWidth, nHeight);
  int nY = EvalExpr(strPosY, rcAreaIn, pParent, nWidth, nHeight);
  rcCalc = CRect(nX, nY, nX + nWidth, nY + nHeight);
  rcArea = rcAreaIn;
  bCached = TRUE;
  return rcCalc;
}

// Types 0 to 3 dock at the top, bottom, left and right; the return value is the inner rectangle
// they leave. In an area of 1000 by 800, an expanded type 0 panel 100 high moves nTop to 100, so a
// type 2 panel after it is laid out in 700 of height. Placed before it in the list, the same type
// 2 panel would get all 800.
CRect LayoutToolBoxSlots(std::vector<ToolBoxSlot>& slots, const CRect& rcArea, int nStripWidth) {
  int nTop = rcArea.top, nBottom = rcArea.bottom, nLeft = rcArea.left, nRight = rcArea.right;
  CRect last[4];
  BOOL bHasLast[4] = {FALSE, FALSE, FALSE, FALSE};
  for (ToolBoxSlot& slot : slots) {
    HtmToolBoxInfo& info = *slot.pInfo;
    slot.bShown = FALSE;
    slot.bPlaced = FALSE;
    slot.rcButton.SetRectEmpty();
    // Skipped slots keep the cleared flags and the empty button set above, so nothing remains from
    // an earlier layout; their rcPanel is not touched.
    if (!slot.bEnabled || slot.bInContainer || info.nType == 5) continue;
    int nType = info.nType;
    CRect rcFor = rcArea;
    if (nType == 2 || nType == 3) rcFor = CRect(rcArea.left, nTop, rcArea.right, nBottom);
    // The parent is the previous panel of the same type, which lets expressions stack panels along
    // one edge.
    const CRect* pParent = (nType >= 0 && nType <= 3 && bHasLast[nType]) ? &last[nType] : nullptr;
    CRect rc = info.CalcRect(rcFor, pParent);
    if (nType >= 0 && nType <= 3) {
      // Stored before collapsing, so the next panel of this type is placed against the full
      // rectangle even when this one is folded.
      last[nType] = rc;
      bHasLast[nType] = TRUE;
    }
    int nStrip = slot.bHasHideButton ? nStripWidth : 0;
    // A collapsed panel shrinks to its button strip at the outer edge. Without a hide button
    // nStrip is 0, so it takes no room at all.
    if (!slot.bExpanded) {
      if (nType == 0) rc.bottom = rc.top + nStrip;
      if (nType == 1) rc.top = rc.bottom - nStrip;
      if (nType == 2) rc.right = rc.left + nStrip;
      if (nType == 3) rc.left = rc.right - nStrip;
    }
    // max and min keep a smaller panel from giving back room that a larger one on the same edge
    // has already taken.
    if (nType == 0) nTop = std::max(nTop, (int)rc.bottom);
    if (nType == 1) nBottom = std::min(nBottom, (int)rc.top);
    if (nType == 2) nLeft = std::max(nLeft, (int)rc.right);
    if (nType == 3) nRight = std::min(nRight, (int)rc.left);
    // Type 4 floats: it is placed but reserves no room, gets no button strip, and bShown stays
    // FALSE.
    if (nType == 4) {
      slot.rcPanel = rc;
      slot.bPlaced = TRUE;
      continue;
    }
    if (nType < 0 || nType > 3) continue;
    // The strip is cut from the inner edge. A type 0 panel from 0 to 120 with a strip of 10 keeps
    // 0 to 110 and its button gets 110 to 120. Collapsed, it enters as 0 to 10, so the button gets
    // all of it and the panel height becomes 0.
    if (slot.bHasHideButton) {
      CRect strip = rc;
      if (nType == 0) strip.top = rc.bottom - nStrip, rc.bottom = strip.top;
      if (nType == 1) strip.bottom = rc.top + nStrip, rc.top = strip.bottom;
      if (nType == 2) strip.left = rc.right - nStrip, rc.right = strip.left;
      if (nType == 3) strip.right = rc.left + nStrip, rc.left = strip.right;
      slot.rcButton = strip;
    }
    slot.rcPanel = rc;
    slot.bPlaced = TRUE;
    slot.bShown = slot.bExpanded;
  }
  return CRect(nLeft, nTop, nRight, nBottom);
}

// Drops the suffix after the last underscore when the folder already has a directory of that name.
// "Report_12" under "C:\App\12\Report" gives "Report.xml"; under a folder without "\12\" it stays
// "Report_12.xml". The directory must be followed by a further one, because the match includes
// both backslashes.
CString ToolBoxConfigPath(const CString& strFolder, const CString& strName) {
  CString strBase = strName;
  int nCut = strName.ReverseFind('_');
  if (nCut > 0) {
    CString strPart;
    strPart.Format("\\%s\\", (LPCTSTR)strName.Mid(nCut + 1));
    if (strFolder.Find(strPart) >= 0) strBase = strName.Left(nCut);
  }
  CString strPath;
  strPath.Format("%s\\%s.xml", (LPCTSTR)strFolder, (LPCTSTR)strBase);
  return strPath;
}

// The bars around the name make the match a whole-name one: "|AB|C|" hides AB and C but not A. The
// list therefore needs its leading and trailing bar.
BOOL IsHiddenToolBox(const CString& strHidden, const CString& strName) {
  if (strHidden.IsEmpty() || strName.IsEmpty()) return FALSE;
  CString strKey;
  strKey.Format("|%s|", (LPCTSTR)strName);
  return strHidden.Find(strKey) >= 0;
}

// An empty code always asks for the file. One that matches neither known code asks for it only
// when bDownloaded is set.
BOOL ToolBoxFileNeedsDownload(const CString& strCode, const CString& strExpected, const CString& strCodeFile,
                              BOOL bDownloaded) {
  if (strCode.IsEmpty()) return TRUE;
  return strCode != strExpected && strCode != strCodeFile && bDownloaded;
}

// strExpected is in and out: developer mode replaces it with the current code, and a match with
// strCodeFile alone replaces it with that one. Developer mode returns before the grant is looked
// at.
BOOL ToolBoxEnabled(BOOL bDeveloper, const CString& strCode, CString& strExpected, const CString& strCodeFile,
                    const CString& strGrant, BOOL bHasGrant) {
  if (bDeveloper) {
    strExpected = strCode;
    return TRUE;
  }
  BOOL bEnabled = FALSE;
  if (!strCode.IsEmpty() && strCode == strExpected) {
    bEnabled = TRUE;
  } else if (!strCode.IsEmpty() && strCode == strCodeFile) {
    strExpected = strCodeFile;
    bEnabled = TRUE;
  }
  // Comes last, so a missing grant overrides a matching code.
  if (!strGrant.IsEmpty() && !bHasGrant) bEnabled = FALSE;
  return bEnabled;
}

// Builds a form-encoded body from the UTF-8 bytes of the text: "a b&" becomes "jsondata=a+b%26".
// The bytes are read as unsigned char because isalnum and the index into kHex need non-negative
// values.
std::string ToolBoxEventBody(const CString& strData) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "jsondata=";
  for (unsigned char c : base::AnsiToUtf8(strData)) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') {
      out += (char)c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

namespace {

ToolBoxConfigEntry ReadEntry(folio::XML_PARSER& xml) {
  ToolBoxConfigEntry e;
  // ID to Margin by their exact names, URL to HeightMin without regard to case.
  e.info.nID = xml.GetAttributeValue("ID", -1, 0);
  e.info.nType = xml.GetAttributeValue("Type", 0, 0);
  e.info.nPreview = xml.GetAttributeValue("Preview", 0, 0);
  e.info.strPosX = xml.GetAttributeValue("PosX", CString(), 0);
  e.info.strPosY = xml.GetAttributeValue("PosY", CString(), 0);
  e.info.strWidth = xml.GetAttributeValue("Width", CString(), 0);
  e.info.strHeight = xml.GetAttributeValue("Height", CString(), 0);
  e.strResDir = xml.GetAttributeValue("ResDir", CString(), 0);
  int r = 0, g = 0, b = 0;
  CString strColor = xml.GetAttributeValue("BGColor", CString(), 0);
  // The colour is taken only when all three numbers parse, as in "(255,0,0)"; otherwise crBG keeps
  // its default.
  if (sscanf(strColor, "(%d,%d,%d)", &r, &g, &b) == 3) e.crBG = RGB(r, g, b);
  e.strBGImage = xml.GetAttributeValue("BGImage", CString(), 0);
  e.nBGImageDrawMode = xml.GetAttributeValue("BGImageDrawMode", 0, 0);
  e.strMargin = xml.GetAttributeValue("Margin", CString(), 0);
  e.strURL = xml.GetAttributeValue("URL", CString(), 1);
  e.strMD5 = xml.GetAttributeValue("MD5", CString(), 1);
  e.strEventFun = xml.GetAttributeValue("EventFun", CString(), 1);
  e.strTBName = xml.GetAttributeValue("TBName", CString(), 1);
  if (e.strTBName.IsEmpty()) e.strTBName = "TBName";
  e.strGrant = xml.GetAttributeValue("Grant", CString(), 1);
  e.strIcon = xml.GetAttributeValue("Icon", CString(), 1);
  CString strLower = e.strURL;
  strLower.TrimLeft();
  strLower.MakeLower();
  BOOL bWeb = strLower.Left(7) == "http://" || strLower.Left(8) == "https://";
  // Web addresses default to -1 and everything else to 1; an AlwaysLoad attribute overrides
  // either.
  e.nAlwaysLoad = xml.GetAttributeValue("AlwaysLoad", bWeb ? -1 : 1, 1);
  e.nWidthMin = xml.GetAttributeValue("WidthMin", 0, 1);
  e.nHeightMin = xml.GetAttributeValue("HeightMin", 0, 1);
  return e;
}

}  // namespace

// FALSE means the text did not parse or has no VqToolBoxs element; a configuration without panels
// is TRUE with an empty list. The entries are cleared first, so a failure leaves no old ones
// behind.
BOOL ReadToolBoxConfig(const CString& strXml, const CString& strHidden, std::vector<ToolBoxConfigEntry>& entries,
                       CString* pUpdateURL) {
  entries.clear();
  folio::XML_PARSER xml;
  if (!xml.Load_XML(strXml)) return FALSE;
  xml.Go_to_Root();
  xml.Go_to_Child("VqToolBoxs", 0);  // the root itself when it is VqToolBoxs
  if (xml.Get_CurrentName() != "VqToolBoxs") return FALSE;
  if (pUpdateURL) *pUpdateURL = xml.GetAttributeValue("UpdateURL", CString(), 1);
  if (!xml.Go_to_Child("TB", 0)) return TRUE;
  do {
    // The name of a top-level panel in the hidden list leaves out the panel and its tabs.
    CString strName = xml.GetAttributeValue("TBName", CString(), 1);
    // continue jumps to the loop condition, which still moves on to the next TB. The name is
    // tested before ReadEntry puts in its default, so an unnamed panel is not hidden.
    if (IsHiddenToolBox(strHidden, strName)) continue;
    ToolBoxConfigEntry entry = ReadEntry(xml);
    if (xml.Go_to_Child("TB", 0)) {
      do entry.tabs.push_back(ReadEntry(xml));
      while (xml.Go_to_Forward("TB", 0));
      // The cursor must return to the panel, or the outer loop would step on from its last tab.
      xml.Go_to_Parent(nullptr, 0);
    }
    entries.push_back(entry);
  } while (xml.Go_to_Forward("TB", 0));
  return TRUE;
}
