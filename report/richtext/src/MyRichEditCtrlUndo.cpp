// CMyRichEditCtrl: snapshots of the own undo stack, the queue of composed input-method texts,
// the tooltip, the reference range of a measured value and the compute formula.
#include <richtext/MyRichEditCtrl.h>

#include <cstdlib>

namespace {
const UINT_PTR kImeTimer = 1;
const UINT kImeDelayMs = 100;
const int kTipWidth = 2000;
const int kTipDelayMs = 10;
}  // namespace

// ---- undo ----

void CMyRichEditCtrl::PushUndo() {
  // While PopUndo puts a snapshot back nothing may be pushed, or the restored state would be
  // stacked as a new change.
  if (m_bInUndo) return;
  SUndoItem item;
  item.strRtf = GetText();
  CHARRANGE sel;
  CRichEditCtrl::GetSel(sel);
  item.nStart = sel.cpMin;
  item.nEnd = sel.cpMax;
  m_arrUndo.Add(item);
}

// The base goes too; otherwise PopUndo could later return to a text from before the clearing.
void CMyRichEditCtrl::ClearUndo() {
  m_arrUndo.RemoveAll();
  m_bInUndo = FALSE;
  m_bUndoBase = FALSE;
  m_undoBase = SUndoItem();
}

// Stores the state before the first snapshot, so it must be called ahead of a change. It acts only
// while the stack is empty, which includes the time after everything has been undone.
void CMyRichEditCtrl::RememberUndoBase() {
  if (m_bInUndo || m_arrUndo.GetSize() > 0 || !m_hWnd) return;
  m_undoBase.strRtf = GetText();
  CHARRANGE sel;
  CRichEditCtrl::GetSel(sel);
  m_undoBase.nStart = sel.cpMin;
  m_undoBase.nEnd = sel.cpMax;
  m_bUndoBase = TRUE;
}

// The snapshots are taken after each change, so the top one is what the window shows; going
// back restores the one beneath it, which stays on the stack as the state now shown.
BOOL CMyRichEditCtrl::PopUndo() {
  // With base A and snapshots B and C, the first call drops C and shows B, the second drops B and
  // shows A, and the third finds the stack empty and returns FALSE.
  if (m_arrUndo.GetSize() == 0 || !m_hWnd) return FALSE;
  m_arrUndo.RemoveAt(m_arrUndo.GetSize() - 1);
  SUndoItem target;
  if (m_arrUndo.GetSize() > 0) {
    target = m_arrUndo[m_arrUndo.GetSize() - 1];
  } else if (m_bUndoBase) {
    target = m_undoBase;
  } else {
    // With neither a snapshot nor a base there is nothing to show, and FALSE makes Undo turn to
    // the control's own undo.
    return FALSE;
  }
  m_bInUndo = TRUE;
  SetText(target.strRtf);
  // The selection comes after the text, since its positions refer to the restored content.
  CRichEditCtrl::SetSel(target.nStart, target.nEnd);
  m_bInUndo = FALSE;
  SetModify(TRUE);
  return TRUE;
}

BOOL CMyRichEditCtrl::Undo() {
  if (PopUndo()) return TRUE;
  return CRichEditCtrl::Undo();
}

// ---- composed texts ----

void CMyRichEditCtrl::AddIMEText(CString strText) {
  if (strText.IsEmpty()) return;
  m_arrIMEText.Add(strText);
  // Setting a timer that is already running restarts its wait, so compositions in quick succession
  // are reported together. Without a window the text just stays queued.
  if (m_hWnd) CWnd::SetTimer(kImeTimer, kImeDelayMs, nullptr);
}

void CMyRichEditCtrl::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kImeTimer) {
    // A window timer repeats until it is killed, and one run empties the queue.
    KillTimer(kImeTimer);
    // Every composition is reported: keeping only the last would lose the text of a quick
    // earlier one.
    CStringArray texts;
    // The queue is copied and emptied before any notification, so a text added by a receiver waits
    // for the next timer and does not disturb this loop.
    for (INT_PTR i = 0; i < m_arrIMEText.GetSize(); ++i) texts.Add(m_arrIMEText[i]);
    m_arrIMEText.RemoveAll();
    for (INT_PTR i = 0; i < texts.GetSize(); ++i) {
      CString text = texts[i];
      // The pointer refers to a local string that ends with this pass, so a receiver may use it
      // only during the call.
      NotifyRecord(RM_IMECOMPOSED, reinterpret_cast<LPARAM>(&text));
    }
  }
  CRichEditCtrl::OnTimer(nIDEvent);
}

// ---- tooltip ----

void CMyRichEditCtrl::SetToolTipText(CString strText) {
  // Turns a typed backslash and n into a real line break; the maximum width set below is what
  // makes the tooltip show several lines.
  strText.Replace("\\n", "\n");
  // The tooltip window is created with the first non-empty text. If that fails, the next call
  // tries again.
  if (!m_ToolTip.m_hWnd) {
    if (strText.IsEmpty() || !m_hWnd) return;
    if (!m_ToolTip.Create(this)) return;
    m_ToolTip.SetMaxTipWidth(kTipWidth);
    m_ToolTip.SetDelayTime(TTDT_INITIAL, kTipDelayMs);
  }
  // The old tool is removed first in either case, so an empty text leaves the control without a
  // tip.
  m_ToolTip.DelTool(this);
  if (!strText.IsEmpty()) {
    m_ToolTip.AddTool(this, strText);
    m_ToolTip.Activate(TRUE);
  }
}

// ---- reference range ----

int CMyRichEditCtrl::SetReferenceRange(CString strText) {
  // Splits "3.5~5.5;low~high" into the range "3.5~5.5", the limits 3.5 and 5.5, and the tips "low"
  // and "high". Clearing first keeps parts of an earlier range from surviving when the new text
  // lacks them.
  m_strRange.Empty();
  m_strRangeLow.Empty();
  m_strRangeHigh.Empty();
  m_strLowTip.Empty();
  m_strHighTip.Empty();
  const int semi = strText.Find(';');
  m_strRange = semi >= 0 ? strText.Left(semi) : strText;
  if (semi >= 0) {
    const CString tips = strText.Mid(semi + 1);
    const int tilde = tips.Find('~');
    m_strLowTip = tilde >= 0 ? tips.Left(tilde) : tips;
    if (tilde >= 0) m_strHighTip = tips.Mid(tilde + 1);
  }
  const int tilde = m_strRange.Find('~');
  // Without "~" the whole range is the lower limit and there is no upper one.
  m_strRangeLow = tilde >= 0 ? m_strRange.Left(tilde) : m_strRange;
  if (tilde >= 0) m_strRangeHigh = m_strRange.Mid(tilde + 1);
  // The result is 2 only for a range followed by a semicolon. Without one the range is still
  // stored and checked, but no tooltip is set here.
  const int result = (semi >= 0 && !m_strRange.IsEmpty()) ? 2 : 0;
  CString tip;
  if (result == 2) tip.Format("参考范围：%s", m_strRange);
  SetToolTipText(tip);
  return result;
}

// Leaves -1, 0 or 1 in m_nRangeResult for below, within or above, and returns the matching tip.
// Without a range, background and tooltip stay as they are.
CString CMyRichEditCtrl::CheckReferenceRange() {
  m_nRangeResult = 0;
  m_crRangeMark = static_cast<COLORREF>(-1);
  if (m_strRange.IsEmpty()) return CString();
  COLORREF back = m_bReadOnly ? RGB(255, 255, 255) : RGB(235, 235, 235);
  CString text;
  CWnd::GetWindowText(text);
  CString message;
  if (!text.IsEmpty() && text != "%" && text != ".") {
    // atof reads the leading number, so "5.8%" counts as 5.8 and lies above 5.5. A value equal to
    // a limit is within the range, and an empty limit is not checked.
    const double v = atof(text.GetString());
    if (!m_strRangeLow.IsEmpty() && v < atof(m_strRangeLow.GetString())) {
      message = m_strLowTip;
      m_nRangeResult = -1;
    } else if (!m_strRangeHigh.IsEmpty() && v > atof(m_strRangeHigh.GetString())) {
      message = m_strHighTip;
      m_nRangeResult = 1;
    }
    if (m_nRangeResult != 0) m_crRangeMark = back = RGB(255, 192, 192);
  }
  // Painted for a value within the range as well, which removes the mark of an earlier one.
  if (m_hWnd) SetBackgroundColor(FALSE, back);
  CString tip;
  tip.Format("参考范围：%s\r\n%s", m_strRange, message);
  SetToolTipText(tip);
  return message;
}

// ---- compute formula ----

int CMyRichEditCtrl::SetComputeFormula(CString strFormula) {
  m_strFormula = strFormula;
  // The parser appends to the list and returns its total size, so the old names must go first.
  m_arrFormulaNames.RemoveAll();
  m_arrFormulaItems.RemoveAll();
  return ParserConditionField(strFormula, m_arrFormulaNames);
}

// Compares addresses only; pItem is not dereferenced.
BOOL CMyRichEditCtrl::FingComputeItem(void* pItem) const {
  for (INT_PTR i = 0; i < m_arrFormulaItems.GetSize(); ++i)
    if (m_arrFormulaItems[i] == pItem) return TRUE;
  return FALSE;
}

int CMyRichEditCtrl::ParserConditionField(CString strText, CStringArray& names) {
  for (;;) {
    // "[a]+[b]*[a]" gives a and b, so 2. Each pass shortens the text, which ends the loop; an
    // empty or unclosed bracket ends it early with the names found so far.
    const int open = strText.Find('[');
    if (open < 0) break;
    const int close = strText.Find(']', open + 1);
    if (close < 0 || close == open + 1) break;
    const CString name = strText.Mid(open + 1, close - open - 1);
    // Removing every occurrence lists a name that stands twice only once.
    strText.Replace("[" + name + "]", "");
    names.Add(name);
  }
  return static_cast<int>(names.GetSize());
}
