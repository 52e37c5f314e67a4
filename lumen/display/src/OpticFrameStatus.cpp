// COpticFrame: the view status XML and the timer command queue.
#include <display/OpticFrame.h>

#include <base/Clock.h>
#include <radix/CDicomImage.h>
#include <store/StoreImage.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>
#include <xml/XML_PARSER.h>

#include <cstdio>
#include <memory>

using lumen::XML_PARSER;

namespace {

// WriteVp and ReadVp share this one format, so what is written can be read back. It holds 18
// values, the count ReadVp demands; a new field must go into the format, both argument lists and
// that count together.
const char* kVpFormat = "%d,%d,%d|%d,%d,%d|%d,%d,%d|(%d,%d),%f|%d,%d|%d,%d,%d,%f";

CString WriteVp(const CImageParam& p) {
  CString text;
  text.Format(kVpFormat, p.m_nFlip, p.m_nInterpolate, p.m_nInverse, p.m_nReverse, p.m_nRotate,
              p.m_nShowDicomInfo, p.m_nShowLocalizer, p.m_nShowOverlay, p.m_nShowRuler, p.m_nCenterX,
              p.m_nCenterY, double(p.m_fScale), p.m_nWindowCenter, p.m_nWindowWidth, p.m_nSecondLayer,
              p.m_nSecondCenter, p.m_nSecondWidth, double(p.m_fSecondScale));
  return text;
}

bool ReadVp(const CString& text, CImageParam& p) {
  // For sscanf "%f" means a float, while Format gets a double, so the two scales pass through
  // local floats.
  float scale = 0, second = 0;
  int n = sscanf(text, kVpFormat, &p.m_nFlip, &p.m_nInterpolate, &p.m_nInverse, &p.m_nReverse, &p.m_nRotate,
                 &p.m_nShowDicomInfo, &p.m_nShowLocalizer, &p.m_nShowOverlay, &p.m_nShowRuler, &p.m_nCenterX,
                 &p.m_nCenterY, &scale, &p.m_nWindowCenter, &p.m_nWindowWidth, &p.m_nSecondLayer,
                 &p.m_nSecondCenter, &p.m_nSecondWidth, &second);
  p.m_fScale = scale;
  p.m_fSecondScale = second;
  // Fields read before a mismatch are already overwritten in p, so on false the caller must throw
  // p away.
  return n == 18;
}

// Exactly two integers "%d,%d".
bool ReadPair(const CString& text, int& a, int& b) {
  // The extra %c catches trailing text: "3,7" converts two items and passes, "3,7x" converts three
  // and fails.
  char rest = 0;
  return sscanf(text, "%d,%d%c", &a, &b, &rest) == 2;
}

CString Attr(XML_PARSER& xml, const char* name) { return xml.GetAttributeValue(name, CString(""), 0); }

}  // namespace

CString COpticFrame::GetViewStatus() {
  if (!m_pStoreStudy) return "";
  XML_PARSER xml;
  xml.Reset_XML_Document();
  xml.Add_FirstChildNode("ViewStatus");
  xml.Add_LastChildNode("Frame");
  xml.Set_Attribute("DF", m_strDisplayFormat);
  xml.Set_Attribute("SII", m_nImageStart);
  xml.Set_Attribute("SSI", m_nSeriesStart);
  xml.Add_LastChildNode("SP");
  for (CViewSeries* slot : m_slots) {
    xml.Add_LastChildNode("I");
    CString sp;
    sp.Format("%d,%d", slot->nSeriesPos, slot->nStartImage);
    xml.Set_Attribute("SP", sp);
    xml.Go_to_Parent("SP", 0);
  }
  xml.Go_to_Parent("Frame", 0);
  xml.Set_Attribute("VM", int(m_nViewMode));
  xml.Set_Attribute("OPT", m_nOpTarget);
  xml.Set_Attribute("OPRM", m_nOpRelateMode);
  xml.Set_Attribute("ICRM", m_nImageChangeRelateMode);
  xml.Set_Attribute("ISNL", m_bNeedLocalizer);
  xml.Set_Attribute("LM", m_nLocalizerMode);
  xml.Add_LastChildNode("VP");
  for (int i = 0; i < m_nDisplayCount; ++i) {
    xml.Add_LastChildNode("I");
    if (COptic* view = GetShowViewerByIndex(i)) {
      if (view->GetImageParam()) xml.Set_Attribute("VP", WriteVp(*view->GetImageParam()));
      CViewSeries* slot = static_cast<CViewSeries*>(view->GetMyViewSeries());
      // CS is kept only for a replaced series in series mode. It holds the series number, whereas
      // SP holds the position in the study.
      if (m_nViewMode == VqViewModeSeries && slot && slot->pReplace) {
        CString cs;
        cs.Format("%d,%d", slot->pReplace->GetSeriesNumber(), view->GetShowImageIndex());
        xml.Set_Attribute("CS", cs);
      }
    }
    xml.Go_to_Parent("VP", 0);
  }
  return xml.Get_XML();
}

// Returns 1 when done, -1 for unreadable XML, -2 for a wrong root or no Frame, and 0 without a
// study or when a view with a VP entry has no decoded image yet. DoNextTimerCmd keeps a command
// that gave 0 and tries it again.
int COpticFrame::SetViewStatus(CString text, int waitForImages) {
  if (!m_pStoreStudy) return 0;
  XML_PARSER xml;
  if (!xml.Load_XML(text)) return -1;
  xml.Go_to_Root();
  if (xml.Get_CurrentName() != "ViewStatus" || !xml.Go_to_Child("Frame", 0)) return -2;
  CString df = Attr(xml, "DF");
  if (!df.IsEmpty()) SetDisplayFormat(df);
  CString sii = Attr(xml, "SII"), ssi = Attr(xml, "SSI");
  if (!sii.IsEmpty()) m_nImageStart = atoi(sii);
  if (!ssi.IsEmpty()) m_nSeriesStart = atoi(ssi);
  // Read while Frame is still the current node, but applied only after the slots have their
  // series.
  CString vm = Attr(xml, "VM"), opt = Attr(xml, "OPT"), oprm = Attr(xml, "OPRM"), icrm = Attr(xml, "ICRM"),
          isnl = Attr(xml, "ISNL"), lm = Attr(xml, "LM");
  if (xml.Go_to_Child("SP", 0)) {
    int index = 0;
    for (bool more = xml.Go_to_Child("I", 0); more; more = xml.Go_to_Forward("I", 0), ++index) {
      int pos = 0, start = 0;
      CStoreSeries* series = nullptr;
      // An entry with a bad pair, an unknown position or no slot is skipped, yet index still
      // advances, so later entries keep their own slots.
      if (ReadPair(Attr(xml, "SP"), pos, start) && (series = m_pStoreStudy->GetSeriesAt(pos)) &&
          index < int(m_slots.size())) {
        CViewSeries* slot = m_slots[size_t(index)];
        slot->pSeries = series;
        slot->nSeriesPos = pos;
        slot->nStartImage = start;
      }
    }
    // Climb back to Frame, otherwise the search for VP further down would start from the wrong
    // node.
    xml.Go_to_Parent("SP", 0);
    xml.Go_to_Parent("Frame", 0);
  }
  if (!vm.IsEmpty()) SetViewModeNumber(atoi(vm));
  if (!opt.IsEmpty()) SetOpTaeget(atoi(opt));
  if (!oprm.IsEmpty()) SetOpRelateMode(atoi(oprm));
  if (!icrm.IsEmpty()) SetImageChangeRelateMode(atoi(icrm));
  if (!isnl.IsEmpty()) SetIsNeedLocalizer(atoi(isnl));
  if (!lm.IsEmpty()) SetLocalizerMode(atoi(lm));
  if (waitForImages) {
    for (int i = 0; i < m_nDisplayCount; ++i) {
      COptic* view = GetShowViewerByIndex(i);
      if (!view) continue;
      // Waits at most ten rounds of 300 ms, about 3 seconds per view, handling events in between.
      // A view without a stored image is not waited for.
      for (int attempt = 0; attempt < 10; ++attempt) {
        CStoreImage* image = view->GetStoreImage();
        if (!image || view->GetDicomImage(image->GetStatus() > 99 ? 1 : 0)) break;
        COptic::DoEvents(0);
        Sleep(300);
      }
    }
  }
  OnModeChanged(0);
  int result = 1;
  if (xml.Go_to_Child("VP", 0)) {
    int index = 0;
    for (bool more = xml.Go_to_Child("I", 0); more; more = xml.Go_to_Forward("I", 0), ++index) {
      CString vp = Attr(xml, "VP");
      COptic* view = GetShowViewerByIndex(index);
      // An entry without VP is passed over whole, including its CS.
      if (vp.IsEmpty() || !view) continue;
      if (view->GetDicomImage(0))
        view->ResetImageParam(nullptr);
      else
        result = 0;
      if (CImageParam* p = view->GetImageParam()) {
        // Parsing goes into a clone, so a text with fewer than 18 values leaves the view's
        // parameters as they were.
        std::unique_ptr<CImageParam> copy(p->Clone());
        if (ReadVp(vp, *copy)) {
          CRect client;
          view->GetClientRect(&client);
          // A centre saved in a larger window may lie outside this one; the current centre is then
          // kept. In a 640 by 480 client area, x = 640 already counts as outside.
          if (!client.PtInRect(CPoint(copy->m_nCenterX, copy->m_nCenterY))) {
            copy->m_nCenterX = p->m_nCenterX;
            copy->m_nCenterY = p->m_nCenterY;
          }
          *p = *copy;
        }
      }
      CViewSeries* slot = static_cast<CViewSeries*>(view->GetMyViewSeries());
      int number = 0, shown = 0;
      if (m_nViewMode == VqViewModeSeries && slot && ReadPair(Attr(xml, "CS"), number, shown)) {
        CStoreSeries* series = m_pStoreStudy->GetSeriesByNumber(number);
        // An unknown number gives a null series, which clears the replacement.
        slot->pReplace = series;
        if (series) slot->nStartImage = 0;
        view->SetStoreSeries(series);
        view->SetShowImageIndex(shown);
      }
      view->Invalidate(FALSE);
    }
  }
  return result;
}

// Returns the zero-based place among the waiting commands, not counting the one in progress, or -1
// for an empty argument. The command may already have run by the time this returns.
int COpticFrame::AddTimerCmds(CString name, CString parameters) {
  if (name.IsEmpty() || parameters.IsEmpty()) return -1;
  int position = int(m_timerCmds.GetSize());
  m_timerCmds.Add(name + "," + parameters);
  DoNextTimerCmd();
  return position;
}

// Runs at most one command per call. A result of 0 keeps it as the current one for another try in
// 50 ms; any other result, errors included, drops it. The timer is set again only while something
// is left to do.
void COpticFrame::DoNextTimerCmd() {
  if (m_strCurrentTimerCmd.IsEmpty() && m_timerCmds.GetSize() == 0) return;  // idle: no timer
  if (m_strCurrentTimerCmd.IsEmpty() && m_timerCmds.GetSize() > 0) {
    m_strCurrentTimerCmd = m_timerCmds[0];
    m_timerCmds.RemoveAt(0);
  }
  if (!m_strCurrentTimerCmd.IsEmpty() && DoTimerCmd(m_strCurrentTimerCmd) != 0) {
    m_strCurrentTimerCmd.Empty();
    if (m_timerCmds.GetSize() == 0) return;
  }
  if (GetSafeHwnd()) SetTimer(10, 50, nullptr);
}

// Splits at the first comma, so parameters may hold commas themselves: "SetViewOverlay,a,b|QUJD"
// passes on "a,b|QUJD". A missing comma or unknown name gives -1, which ends the command.
int COpticFrame::DoTimerCmd(CString command) {
  int comma = command.Find(',');
  if (command.IsEmpty() || comma < 0) return -1;
  // No command runs until each view with a stored image also has its decoded one; 0 asks for a
  // retry. Empty views do not hold up the queue.
  for (int i = 0; i < m_nDisplayCount; ++i)
    if (COptic* view = GetShowViewerByIndex(i))
      if (view->GetStoreImage() && !view->GetDicomImage(0)) return 0;
  CString name = command.Left(comma), parameters = command.Mid(comma + 1);
  if (name == "SetViewStatus") return SetViewStatus(parameters, 0);
  // SetViewOverlay never returns 0, so an overlay command is tried once and then dropped, even on
  // failure.
  if (name == "SetViewOverlay") return SetViewOverlay(parameters);
  return -1;
}
