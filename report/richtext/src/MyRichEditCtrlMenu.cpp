// CMyRichEditCtrl: the right-button menu, its commands, the font dialog, picture insertion and
// the static clipboard functions.
#include <richtext/MyRichEditCtrl.h>
#include <richtext/LinkComboBox.h>
#include <richtext/SavedSelection.h>

#include <base/AppProfile.h>
#include <base/Clock.h>
#include <base/Error.h>
#include <richedit/PictureObject.h>
#include <richedit/RichEditOle.h>
#include <ui/CFileDialog.h>
#include <ui/CFontDialog.h>
#include <ui/CMenu.h>
#include <controls/Clipboard.h>
#include <controls/Ime.h>
#include <ui/MessageBox.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

namespace {

// Builds the right-button popup and carries out what is picked from it. The click first moves the
// caret, then OnRButtonDown looks for a link there: if it finds one, its index goes into
// m_nMenuLink and the menu offers that link's options, otherwise the general editing commands
// appear. The pick comes back through OnCommand, which matches these ids and works on the current
// selection or on m_nMenuLink. Link markup travels on the clipboard as CF_DSPTEXT, apart from the
// ordinary CF_TEXT, and goes back in through ReplaceSel.
const UINT kCmdLinkOption = 2000;  // 2000 + option index, up to 2199
const int kLinkOptionCount = 200;
const UINT kCmdUndo = 101;
const UINT kCmdCut = 102;
const UINT kCmdCopy = 103;
const UINT kCmdPaste = 104;
const UINT kCmdClear = 105;
const UINT kCmdSelectAll = 106;
const UINT kCmdFont = 107;
const UINT kCmdPicture = 108;
const UINT kCmdRedo = 109;
const UINT kCmdAddChoice = 120;
const UINT kCmdEditChoice = 121;
const UINT kCmdDelChoice = 122;
const UINT kCmdCopyChoice = 130;
const UINT kCmdPasteChoice = 131;
const UINT kCmdCopyAll = 132;
const UINT kCmdLineNo = 140;
const UINT kCmdLineNoDot = 141;
const UINT kCmdFontSmaller = 142;
const UINT kCmdFontLarger = 143;
const UINT kCmdFontDefault = 144;
const UINT kCmdFontAuto = 145;
const UINT kCmdLineAlign = 146;
const UINT kCmdCopyTip = 150;

const WORD kLangUsEnglish = 1033;

// Reads a setting and writes the value back, so that an entry absent until now stands in the
// profile with its default.
int ProfileInt(LPCTSTR section, LPCTSTR entry, int def) {
  const int value = static_cast<int>(base::GetProfileInt(section, entry, def));
  base::WriteProfileInt(section, entry, value);
  return value;
}

}  // namespace

// ---- context menu ----

void CMyRichEditCtrl::OnContextMenu(CWnd*, CPoint) {}

void CMyRichEditCtrl::OnRButtonDown(UINT nFlags, CPoint pt) {
  POINT cursor{0, 0};
  GetCursorPos(&cursor);
  CMenu menu;
  if (!menu.CreatePopupMenu()) {
    CRichEditCtrl::OnRButtonDown(nFlags, pt);
    return;
  }
  bool bLinkMenu = false;
  if (m_nLinkBox == 0) {
    m_nMenuLink = -1;
    const int bMouseRDown = base::CurrentAppProfile() ? ProfileInt("ShowLink", "MouseRDOWN", 1) : 0;
    if (!m_bReadOnly && bMouseRDown) {
      // The caret goes to the click first, as a left click would put it.
      SendMessage(WM_LBUTTONDOWN, nFlags, MAKELPARAM(pt.x, pt.y));
      MSG msg;
      // Lets the messages that the press caused take effect before the selection is read; the cap
      // keeps a steady flow of messages from holding the loop forever.
      for (int i = 0; i < 10000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
      // No button release follows that press: the control must not keep the mouse (on Windows
      // the menu takes it away).
      if (::GetCapture() == m_hWnd) ::ReleaseCapture();
      long nStart = 0, nEnd = 0;
      GetSel(nStart, nEnd);
      // The link is looked up at one position, so a selection is reduced to its middle, 10..16 to
      // 13, and put back afterwards.
      if (nStart != nEnd) SetSel(nStart + (nEnd - nStart) / 2, nStart + (nEnd - nStart) / 2);
      CHARRANGE cr{0, 0};
      const WORD id = GetLink(cr, TRUE);
      SetSel(nStart, nEnd);
      int index = -1;
      if (id && GetLinkArrayID(id, index)) {
        LinkStruck& link = m_arrLinks[index];
        SavedSelection keep(*this);
        SetSel(cr);
        // The stored text and range are overwritten with what the control holds now, so the
        // commands that follow work on the link as it stands.
        link.m_strText = GetSelText();
        keep.Restore();
        link.m_nStart = cr.cpMin;
        link.m_nEnd = cr.cpMax;
        // The high bit of GetKeyState means the key is down. Multiple selection takes the place of
        // the popup, so the method ends here.
        if (m_bMultiSelect || (GetKeyState(VK_CONTROL) & 0x8000)) {
          ShowMultiSelect(index);
          CRichEditCtrl::OnRButtonDown(nFlags, pt);
          return;
        }
        m_nMenuLink = index;
        if (CLinkComboBox* box = link.m_pComboBox) {
          for (int i = 0; box->m_hWnd && i < box->GetCount() && i < kLinkOptionCount; ++i) {
            CString option;
            box->GetLBText(i, option);
            // The id carries the option's index: option 3 gets 2003, and OnCommand subtracts 2000
            // to have 3 again.
            menu.AppendMenu(MF_STRING, kCmdLinkOption + static_cast<UINT>(i), option);
          }
        }
        menu.AppendMenu(MF_SEPARATOR);
        bLinkMenu = true;
      }
    }
  }

  long nStart = 0, nEnd = 0;
  GetSel(nStart, nEnd);
  const bool bEmptySel = nStart == nEnd;
  if (!bLinkMenu) {
    menu.AppendMenu(MF_STRING, kCmdUndo, "撤销(Ctrl+Z)");
    menu.AppendMenu(MF_STRING, kCmdRedo, "恢复(Ctrl+Y)");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, kCmdCut, "剪切(&Cut)");
    menu.AppendMenu(MF_STRING, kCmdCopy, "复制(C&opy)");
    menu.AppendMenu(MF_STRING, kCmdPaste, "粘贴(&Paste)");
    menu.AppendMenu(MF_STRING, kCmdClear, "清除(C&lear)");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, kCmdSelectAll, "全选(Select &All)");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, kCmdFont, "字体(Select &Font)");
    // A cbSize of 0 means the default format has not been filled in, and without it the size
    // commands are not offered.
    if (m_cfDefault.cbSize != 0) {
      menu.AppendMenu(MF_STRING, kCmdFontLarger, "增大字体");
      menu.AppendMenu(MF_STRING, kCmdFontSmaller, "减小字体");
      menu.AppendMenu(MF_STRING, kCmdFontDefault, "默认字体");
      menu.AppendMenu(MF_STRING, kCmdFontAuto, "自动缩小");
    }
    menu.AppendMenu(MF_SEPARATOR);
    if (!m_strRange.IsEmpty()) menu.AppendMenu(MF_STRING, kCmdCopyTip, "复制提示(Copy Tip)");
    menu.AppendMenu(MF_STRING, kCmdCopyAll, "复制全部(Copy ALL)");
    menu.AppendMenu(MF_STRING, kCmdPasteChoice, "粘贴选项(&Paste Choice)");
    if (m_bChangeLink && !bEmptySel) {
      menu.AppendMenu(MF_SEPARATOR);
      menu.AppendMenu(MF_STRING, kCmdAddChoice, "增加选项(Add C&hoice)");
    }
    m_nLineSpaceCount = ProfileInt("PopMenu", "LineSpaceCount", 0);
    CString text = "段落对齐(清除空格)";
    if (m_nLineSpaceCount > 0) text.Format("段落对齐(%d个空格)", m_nLineSpaceCount);
    menu.AppendMenu(MF_STRING, kCmdLineAlign, text);
    const CString lineNoChar = base::GetProfileString("PopMenu", "LineNoChar", "");
    base::WriteProfileString("PopMenu", "LineNoChar", lineNoChar);
    // A character set in the profile gives a single numbering item that shows it; an empty one
    // gives two items with fixed marks.
    if (!lineNoChar.IsEmpty()) {
      m_strLineNoChar = lineNoChar;
      text.Format("按行编号(%s)(Line No)", lineNoChar.GetString());
      menu.AppendMenu(MF_STRING, kCmdLineNo, text);
    } else {
      menu.AppendMenu(MF_STRING, kCmdLineNo, "按行编号(、)(Line No)");
      menu.AppendMenu(MF_STRING, kCmdLineNoDot, "按行编号(. )(Line No)");
    }
  } else {
    menu.AppendMenu(MF_STRING, kCmdCopyChoice, "复制选项(&Copy Choice)");
    if (m_bChangeLink) {
      menu.AppendMenu(MF_STRING, kCmdEditChoice, "修改选项(&Edit Choice)");
      menu.AppendMenu(MF_STRING, kCmdDelChoice, "删除选项(&DEL Choice)");
    }
  }

  const UINT grey = MF_BYCOMMAND | MF_GRAYED;
  // EnableMenuItem changes nothing for an id the menu lacks, so this block serves the link menu
  // and the general one alike.
  if (!CanUndo()) menu.EnableMenuItem(kCmdUndo, grey);
  if (!CanRedo()) menu.EnableMenuItem(kCmdRedo, grey);
  if (bEmptySel || m_bReadOnly) {
    menu.EnableMenuItem(kCmdCut, grey);
    menu.EnableMenuItem(kCmdClear, grey);
  }
  if (bEmptySel) menu.EnableMenuItem(kCmdCopy, grey);
  if (m_bReadOnly || !CanPaste()) menu.EnableMenuItem(kCmdPaste, grey);
  if (m_bReadOnly) {
    menu.EnableMenuItem(kCmdLineNo, grey);
    menu.EnableMenuItem(kCmdLineNoDot, grey);
    menu.EnableMenuItem(kCmdPasteChoice, grey);
  }
  // Without TPM_RETURNCMD the pick is sent to this window as a WM_COMMAND, which OnCommand
  // handles.
  menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, this);
  menu.DestroyMenu();
  CRichEditCtrl::OnRButtonDown(nFlags, pt);
}

// ---- commands ----

BOOL CMyRichEditCtrl::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Menu picks have 0 in the high word; accelerators have 1 and controls put their notification
  // code there.
  if (HIWORD(wParam) == 0) {
    const UINT id = LOWORD(wParam);
    if (id >= kCmdLinkOption && id < kCmdLinkOption + kLinkOptionCount && m_nLinkBox == 0) {
      OnLinkSelect(static_cast<int>(id - kCmdLinkOption));
      return TRUE;
    }
    switch (id) {
      case kCmdUndo:
        Undo();
        break;
      case kCmdCut:
        Cut();
        break;
      case kCmdCopy:
        Copy();
        break;
      case kCmdClear:
        Clear();
        break;
      case kCmdPaste:
        if (m_bPastePlain) {
          // Put back as text alone, so that the control pastes no formatting.
          SaveToClipboard(GetClipboardText(CF_TEXT), CF_TEXT);
          Sleep(100);
        }
        Paste();
        break;
      case kCmdSelectAll:
        CRichEditCtrl::SetSel(0, -1);
        break;
      case kCmdFont: {
        long nStart = 0, nEnd = 0;
        GetSel(nStart, nEnd);
        SetSelTextFont(nStart, nEnd);
        if (m_bDesign) SaveCharFormat();
        break;
      }
      case kCmdPicture: {
        CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "位图文件|*.bmp|",
                        this);
        if (dlg.DoModal() != IDOK) return FALSE;
        InsertBitmap(dlg.GetPathName());
        break;
      }
      case kCmdRedo:
        Redo();
        break;
      case kCmdAddChoice:
      case kCmdEditChoice:
        OnLinkOptionCommand(id);
        break;
      case kCmdDelChoice:
        if (m_bChangeLink) DelLink(-1);
        break;
      case kCmdCopyChoice: {
        const CString markup = GetLinkMarkup(m_nMenuLink);
        // GetLinkMarkup gives an empty string for an index outside the array, such as -1, or for a
        // link without a box; the clipboard then keeps its content.
        if (!markup.IsEmpty()) SaveToClipboard(markup, CF_DSPTEXT);
        break;
      }
      case kCmdPasteChoice: {
        const CString markup = GetClipboardText(CF_DSPTEXT);
        // ReplaceSel rebuilds the links when the string parses as markup and inserts it as plain
        // text when it does not.
        if (!markup.IsEmpty()) ReplaceSel(markup, FALSE);
        break;
      }
      case kCmdCopyAll: {
        CString markup;
        GetWindowText(markup, TRUE);
        SaveToClipboard(markup, CF_DSPTEXT);
        break;
      }
      case kCmdLineNo:
      case kCmdLineNoDot:
        SetLineNo(static_cast<WORD>(id));
        break;
      case kCmdFontSmaller:
      case kCmdFontLarger:
      case kCmdFontDefault:
      case kCmdFontAuto:
        // The auto state is set before the size changes, and the other three commands pass FALSE
        // here. Default and auto both hand 0 to ChangeFontSize.
        SetFontSizeAuto(id == kCmdFontAuto);
        ChangeFontSize(id == kCmdFontSmaller ? -40 : id == kCmdFontLarger ? 40 : 0);
        break;
      case kCmdLineAlign:
        SetLineAlign();
        break;
      case kCmdCopyTip: {
        const CString message = CheckReferenceRange();
        if (!message.IsEmpty()) SaveToClipboard(message, CF_TEXT);
        break;
      }
      default:
        break;
    }
  }
  return CRichEditCtrl::OnCommand(wParam, lParam);
}

// ---- font dialog ----

void CMyRichEditCtrl::SetSelTextFont(long nStart, long nEnd) {
  SetSel(nStart, nEnd);
  CHARFORMAT2 cf;
  memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  GetSelectionCharFormat(cf);
  cf.dwMask |= CFM_CHARSET | CFM_BACKCOLOR;
  CFontDialog dlg(cf, CF_SCREENFONTS, nullptr, this);
  if (dlg.DoModal() != IDOK) return;
  dlg.GetCharFormat(cf);
  // GB2312 for every choice. The dialog offers no background, so the text keeps its own (link
  // marks, range colours) rather than turning red.
  cf.dwMask |= CFM_CHARSET;
  cf.dwMask &= ~static_cast<DWORD>(CFM_BACKCOLOR);
  cf.bCharSet = GB2312_CHARSET;
  // Selected again, so the format reaches this range even if the selection changed while the
  // dialog was open.
  SetSel(nStart, nEnd);
  if (strcmp(cf.szFaceName, "宋体") == 0) {
    // Applying another face first makes the control take the face anew.
    CHARFORMAT2 other = cf;
    strncpy(other.szFaceName, "华文中宋", sizeof other.szFaceName - 1);
    SetSelectionCharFormat(other);
  }
  SetSelectionCharFormat(cf);
  // In design mode a range covering the whole text also sets the default: with a length of 12,
  // 0..12 does and 0..11 does not. An end of -1 does not count as whole, so pass the real end.
  if (nEnd - nStart >= GetWindowTextLength() && m_bDesign) SetDefaultCharFormat(cf);
}

// ---- clipboard ----

int CMyRichEditCtrl::SaveToClipboard(CString strText, UINT nFormat) {
  // Switch away from a US layout while the clipboard is written, as the Chinese layouts expect.
  HKL previous = nullptr;
  const HKL current = GetKeyboardLayout(0);
  if (LOWORD(reinterpret_cast<UINT_PTR>(current)) == kLangUsEnglish) {
    HKL layouts[5] = {};
    // At most five layouts are looked at, and the first that differs from the current one is used.
    // If none does, previous stays null and nothing is switched back.
    const UINT count = GetKeyboardLayoutList(5, layouts);
    for (UINT i = 0; i < count && i < 5; ++i) {
      if (layouts[i] != current) {
        previous = ActivateKeyboardLayout(layouts[i], 0);
        break;
      }
    }
  }
  ui::PutClipboardText(nullptr, std::string(strText.GetString(), static_cast<size_t>(strText.GetLength())),
                       nFormat);
  if (previous) ActivateKeyboardLayout(previous, 0);
  return 0;
}

CString CMyRichEditCtrl::GetClipboardText(UINT nFormat) {
  std::string text;
  if (!ui::GetClipboardText(nullptr, text, nFormat)) return CString();
  return CString(text.c_str());
}

// ---- pictures ----

void CMyRichEditCtrl::InsertBitmap(CString strPath) {
  // Cleared so that the code read below after a failure is not left over from an earlier call.
  SetLastError(0);
  richedit::PictureObject* picture = richedit::CreatePictureObject(strPath.GetString());
  IRichEditOle* ole = picture ? GetIRichEditOle() : nullptr;
  // A picture that could not be made and a missing OLE interface both land here; deleting a null
  // picture does nothing.
  if (!ole) {
    delete picture;
    DWORD code = GetLastError();
    struct stat st;
    // No system error was recorded, so one is chosen: a file that exists counts as an invalid
    // parameter, a missing one as not found.
    if (code == 0)
      code = stat(strPath.GetString(), &st) == 0 ? ERROR_INVALID_PARAMETER : ERROR_FILE_NOT_FOUND;
    char buf[512] = {};
    FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, buf, sizeof buf, nullptr);
    CString message = buf;
    message +=
        "\n\n\nThe following file, created in\nSimulation->Plot, may be missing due\nto not doing a "
        "File->Save Workspace:\n\n";
    message += strPath;
    AfxMessageBox(message);
    return;
  }
  // In at the caret, so that no character before it is replaced.
  CHARRANGE sel;
  CRichEditCtrl::GetSel(sel);
  CRichEditCtrl::SetSel(sel.cpMax, sel.cpMax);
  REOBJECT ro;
  memset(&ro, 0, sizeof ro);
  ro.cbStruct = sizeof ro;
  // Inserts at the selection, which was just collapsed to its end: a selection of 4..9 puts the
  // picture at 9.
  ro.cp = REO_CP_SELECTION;
  ro.poleobj = picture;
  ro.dvaspect = DVASPECT_CONTENT;
  ro.dwFlags = REO_RESIZABLE;
  ole->InsertObject(&ro);
  // Gives back the reference that GetIRichEditOle handed out.
  ole->Release();
}
