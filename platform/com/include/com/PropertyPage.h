// Property pages of controls (library PlatformComPages, linked by the servers that have pages).
//
// A page is a child dialog (its template's style has WS_CHILD) made by a class factory of its
// own, registered as no control and not safe for scripting. A control names its pages in its
// class:
//
//   class CProbeCtrl : public COleControl { ... DECLARE_PROPPAGEIDS(CProbeCtrl) };
//   BEGIN_PROPPAGEIDS(CProbeCtrl, 1)
//   PROPPAGEID(CLSID_ProbePropPage)
//   END_PROPPAGEIDS(CProbeCtrl)
//
// and the properties verb then shows them in a modal property frame: the caption
// "<the control's display name> 属性", a tab for each page (its caption), the selected page below
// the tabs, and the buttons 确定 (applies every page, then closes when all applied), 取消 (closes)
// and 应用(&A) (applies every page). The frame creates the pages through their factories, gives
// each the control as the object it edits, and lets them go when it closes.
#pragma once

#include <com/OleControl.h>
#include <controls/CDialog.h>

#include <vector>

extern const IID IID_IPropertyPage;

// What the property frame asks of a page, as far as it is used here.
struct IPropertyPage : IUnknown {
  // The objects the page edits (AddRef'd by the page until the next call; 0 lets them go).
  virtual HRESULT SetObjects(ULONG count, IUnknown** objects) = 0;
  // The page's caption (for its tab) as a BSTR the caller frees.
  virtual HRESULT GetPageTitle(BSTR* title) = 0;
  // Creates the page's window as a child of parent at the top left of rect; E_FAIL when it
  // cannot be made.
  virtual HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) = 0;
  virtual HRESULT Deactivate() = 0;
  virtual HRESULT Show(UINT showCommand) = 0;
  // Moves the page's fields to its objects: S_OK, or E_FAIL when a field's check failed.
  virtual HRESULT Apply() = 0;
};

class COlePropertyPage : public CDialog, public CDispatchTarget, public IPropertyPage {
 public:
  // The page of dialog template idDlg (a template given with SetTemplate comes first) with
  // its tab caption.
  COlePropertyPage(UINT idDlg, LPCTSTR caption);
  ~COlePropertyPage() override;

  COM_FORWARD_IUNKNOWN(CDispatchTarget)
  HRESULT SetObjects(ULONG count, IUnknown** objects) override;
  HRESULT GetPageTitle(BSTR* title) override;
  HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  HRESULT Deactivate() override;
  HRESULT Show(UINT showCommand) override;
  HRESULT Apply() override;

  // The objects given by the frame (not AddRef'd for the caller).
  const std::vector<IUnknown*>& GetObjects() const { return m_objects; }
  const CString& GetCaption() const { return m_caption; }

 protected:
  void* GetInterface(REFIID iid) override;
  void OnFinalRelease() override;
  // A page is never ended as a dialog: Enter and Esc are the frame's.
  void OnOK() override {}
  void OnCancel() override {}

 private:
  CString m_caption;
  std::vector<IUnknown*> m_objects;
};

// Ends a page's data exchange (the properties its DDP_ calls would have set are none here).
void DDP_PostProcessing(CDataExchange* dx);

namespace com {
// The property frame over the pages of the control, owned by owner (NULL: the control's
// top-level window). S_OK when the frame was shown and closed; the failure of a page class
// that cannot be created, in which case nothing is shown.
HRESULT ShowPropertyFrame(COleControl* control, HWND owner, const std::vector<CLSID>& pages);
}  // namespace com

#define DECLARE_PROPPAGEIDS(class_name)                             \
 public:                                                            \
  std::vector<CLSID> GetPropPageIDs() const override;               \
  BOOL OnProperties(LPMSG msg, HWND parent, LPCRECT rect) override; \
                                                                    \
 protected:

#define BEGIN_PROPPAGEIDS(class_name, count)                                  \
  BOOL class_name::OnProperties(LPMSG, HWND parent, LPCRECT) {                \
    return SUCCEEDED(com::ShowPropertyFrame(this, parent, GetPropPageIDs())); \
  }                                                                           \
  std::vector<CLSID> class_name::GetPropPageIDs() const {                     \
    std::vector<CLSID> ids;                                                   \
    ids.reserve(count);
#define PROPPAGEID(clsid) ids.push_back(clsid);
#define END_PROPPAGEIDS(class_name) \
  return ids;                       \
  }
