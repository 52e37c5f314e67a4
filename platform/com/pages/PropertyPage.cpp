/*
 * Implements property pages as child dialogs and the modal tabbed frame that shows them for one
 * control. ShowPropertyFrame creates the pages by class id, gives each the control's dispatch
 * interface through SetObjects and runs CPropertyFrame, which activates them, sizes itself to the
 * largest and shows one at a time. OK and the apply button push the fields of the pages through
 * Apply. When the modal loop ends the pages are deactivated, emptied of their objects and
 * released, so the frame only borrows the page pointers.
 */
#include <com/PropertyPage.h>

#include <com/Bstr.h>
#include <controls/CTabCtrl.h>
#include <controls/ControlDefs.h>
#include <ui/MessageLoop.h>

#include <algorithm>
#include <memory>

const IID IID_IPropertyPage = com::MakeGuid("{B196B28D-BAB4-101A-B69C-00AA00341D07}");

// ---- the page ----

COlePropertyPage::COlePropertyPage(UINT idDlg, LPCTSTR caption) : CDialog(idDlg), m_caption(caption) {}

// Gives back the object references still held when the page was released without a final
// SetObjects(0, nullptr).
COlePropertyPage::~COlePropertyPage() { SetObjects(0, nullptr); }

void* COlePropertyPage::GetInterface(REFIID iid) {
  if (iid == IID_IPropertyPage) return static_cast<IPropertyPage*>(this);
  return CDispatchTarget::GetInterface(iid);
}

// The window goes first, while the object that handles its messages still exists.
void COlePropertyPage::OnFinalRelease() {
  if (m_hWnd) DestroyWindow();
  delete this;
}

// Replaces the whole set; a count of 0 just clears it. Null entries are skipped, so m_objects can
// end up shorter than count.
HRESULT COlePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
  if (count && !objects) return E_POINTER;
  for (IUnknown* object : m_objects) object->Release();
  m_objects.clear();
  for (ULONG i = 0; i < count; ++i) {
    if (!objects[i]) continue;
    objects[i]->AddRef();
    m_objects.push_back(objects[i]);
  }
  return S_OK;
}

HRESULT COlePropertyPage::GetPageTitle(BSTR* title) {
  if (!title) return E_POINTER;
  *title = com::AnsiToBstr(m_caption);
  return S_OK;
}

// A second call while the window exists changes nothing, not even the position. rect only places
// the page: SWP_NOSIZE keeps the template's size, which the frame then measures.
HRESULT COlePropertyPage::Activate(HWND parent, LPCRECT rect, BOOL) {
  if (m_hWnd) return S_OK;
  if (!Create(m_nIDTemplate, CWnd::FromHandle(parent))) return E_FAIL;
  if (rect) SetWindowPos(nullptr, rect->left, rect->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return S_OK;
}

HRESULT COlePropertyPage::Deactivate() {
  if (m_hWnd) DestroyWindow();
  return S_OK;
}

HRESULT COlePropertyPage::Show(UINT showCommand) {
  if (!m_hWnd) return E_UNEXPECTED;
  ShowWindow((int)showCommand);
  return S_OK;
}

// A page without a window has no fields to read and counts as applied. Otherwise UpdateData(TRUE)
// moves the fields into the members, and a failed validation becomes E_FAIL, which stops ApplyAll.
HRESULT COlePropertyPage::Apply() {
  if (!m_hWnd) return S_OK;
  return UpdateData(TRUE) ? S_OK : E_FAIL;
}

void DDP_PostProcessing(CDataExchange*) {}

// ---- the frame ----

namespace {

enum { kTabId = 0x3020, kApplyId = 0x3021 };
const int kMargin = 7, kGap = 6, kButtonWidth = 75, kButtonHeight = 23;

class CPropertyFrame : public CDialog {
 public:
  CPropertyFrame(const CString& caption, std::vector<IPropertyPage*> pages, CWnd* owner)
      : CDialog(0u, owner), m_pages(std::move(pages)) {
    // These positions are provisional: OnInitDialog moves the tab control and the buttons once the
    // pages have been measured.
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.caption = caption;
    t.fontFace = "宋体";
    t.cx = 200;
    t.cy = 120;
    t.Add(WC_TABCONTROL, "", kTabId, 4, 4, 192, 90, WS_VISIBLE | WS_TABSTOP);
    t.Add("Button", "确定", IDOK, 0, 100, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
    t.Add("Button", "取消", IDCANCEL, 0, 100, 50, 14, WS_VISIBLE | WS_TABSTOP);
    t.Add("Button", "应用(&A)", kApplyId, 0, 100, 50, 14, WS_VISIBLE | WS_TABSTOP);
    SetTemplate(t);
  }

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_tab.SubclassDlgItem(kTabId, this);
    // The pages go into the frame below the tabs; the largest one sizes it.
    SIZE largest{0, 0};
    // A tab's index is its page's index in m_pages. The tab is inserted before activation, so a
    // page that fails to activate keeps its tab and the later indexes still match.
    for (size_t i = 0; i < m_pages.size(); ++i) {
      BSTR title = nullptr;
      m_pages[i]->GetPageTitle(&title);
      m_tab.InsertItem((int)i, com::BstrToAnsi(title));
      SysFreeString(title);
      const RECT at{0, 0, 0, 0};
      if (FAILED(m_pages[i]->Activate(m_hWnd, &at, TRUE))) continue;
      if (CWnd* page = PageWindow(i)) {
        CRect r;
        page->GetWindowRect(&r);
        largest.cx = std::max(largest.cx, (LONG)r.Width());
        largest.cy = std::max(largest.cy, (LONG)r.Height());
      }
    }
    CRect item(0, 0, 0, 20);
    if (!m_pages.empty()) m_tab.GetItemRect(0, &item);
    // With tabs 20 high and a largest page of 300 x 200, header is 24, the tab control spans
    // (7,7)-(311,233) and pages sit at (9,31).
    const int header = item.Height() + 4;
    const CRect tab(kMargin, kMargin, kMargin + largest.cx + 4, kMargin + header + largest.cy + 2);
    m_tab.MoveWindow(tab);
    m_pageOrigin = CPoint(tab.left + 2, tab.top + header);
    // Buttons are laid out from the right, the apply button outermost. The minimum of 244 covers
    // narrow pages: x runs 169, 88, 7, so OK lands exactly on the left margin.
    int x = std::max((int)tab.right, 3 * kButtonWidth + 2 * kGap + kMargin) - kButtonWidth;
    const int y = tab.bottom + kGap;
    for (int id : {(int)kApplyId, IDCANCEL, IDOK}) {
      if (CWnd* button = GetDlgItem(id)) button->MoveWindow(x, y, kButtonWidth, kButtonHeight);
      x -= kButtonWidth + kGap;
    }
    // This is the client area wanted. AdjustWindowRectEx grows it on all sides, so left and top
    // can turn negative and the size below is taken from differences.
    RECT frame{0, 0, std::max((int)tab.right, 3 * kButtonWidth + 2 * kGap + kMargin) + kMargin,
               y + kButtonHeight + kMargin};
    ::AdjustWindowRectEx(&frame, GetStyle(), FALSE, GetExStyle());
    SetWindowPos(nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_pParentWnd) ui::CenterOnOwner(m_hWnd, m_pParentWnd->GetSafeHwnd());
    // Comes after m_pageOrigin is set, because Select moves the page there.
    Select(0);
    return TRUE;
  }
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == kTabId && header->code == TCN_SELCHANGE) {
      Select(m_tab.GetCurSel());
      *result = 0;
      return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == kApplyId && HIWORD(wParam) == BN_CLICKED) {
      ApplyAll();
      return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
  }
  // The dialog stays open when a page refuses; pages before it have already been applied and are
  // not rolled back.
  void OnOK() override {
    if (ApplyAll()) EndDialog(IDOK);
  }

 private:
  // Every page of this layer is a COlePropertyPage.
  CWnd* PageWindow(size_t i) const {
    auto* page = static_cast<COlePropertyPage*>(m_pages[i]);
    return page->GetSafeHwnd() ? page : nullptr;
  }
  void Select(int index) {
    if (index < 0 || (size_t)index >= m_pages.size()) return;
    // Setting the selection from code sends no TCN_SELCHANGE, so this does not re-enter OnNotify.
    m_tab.SetCurSel(index);
    for (size_t i = 0; i < m_pages.size(); ++i) {
      CWnd* page = PageWindow(i);
      if (!page) continue;
      if ((int)i == index) {
        page->SetWindowPos(nullptr, m_pageOrigin.x, m_pageOrigin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        page->ShowWindow(SW_SHOW);
      } else {
        page->ShowWindow(SW_HIDE);
      }
    }
  }
  // Applies every page; the first that refuses is selected and stops the rest.
  bool ApplyAll() {
    for (size_t i = 0; i < m_pages.size(); ++i) {
      if (FAILED(m_pages[i]->Apply())) {
        Select((int)i);
        return false;
      }
    }
    return true;
  }

  std::vector<IPropertyPage*> m_pages;
  CTabCtrl m_tab;
  CPoint m_pageOrigin{0, 0};
};

}  // namespace

namespace com {

// Blocks until the frame closes and returns S_OK for OK and cancel alike; a failure code means a
// page could not be created and no frame was shown.
HRESULT ShowPropertyFrame(COleControl* control, HWND owner, const std::vector<CLSID>& pages) {
  if (!control) return E_POINTER;
  if (pages.empty()) return S_OK;
  std::vector<IPropertyPage*> made;
  // Captures the list by reference, so it serves both the early exit, with the pages made so far,
  // and the normal end.
  auto release = [&made] {
    for (IPropertyPage* page : made) {
      page->Deactivate();
      page->SetObjects(0, nullptr);
      page->Release();
    }
  };
  IUnknown* object = control->GetIDispatch(FALSE);
  for (const CLSID& clsid : pages) {
    IPropertyPage* page = nullptr;
    const HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, (void**)&page);
    if (FAILED(hr) || !page) {
      release();
      return FAILED(hr) ? hr : E_NOINTERFACE;
    }
    page->SetObjects(1, &object);
    made.push_back(page);
  }
  // Without an owner the control's top-level window is used; a control with no window leaves the
  // frame unowned and uncentred.
  if (!owner) owner = control->GetSafeHwnd() ? ::GetAncestor(control->GetSafeHwnd(), GA_ROOT) : nullptr;
  const CString name = control->AmbientDisplayName();
  {
    CPropertyFrame frame(name.IsEmpty() ? CString("属性") : name + " 属性", made,
                         owner ? CWnd::FromHandle(owner) : nullptr);
    frame.DoModal();
  }
  release();
  return S_OK;
}

}  // namespace com
