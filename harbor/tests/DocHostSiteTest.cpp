// The page view's site as a browser asks it: its interfaces on one count, the answers of its user
// interface handler, of its security manager and of its service provider, window.external as the
// view's automation object, and the page's message boxes with the view's name as caption.
#include "HarborTestSupport.h"

#include <base/CodePage.h>
#include <com/Guid.h>
#include <ui/UiTest.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Works without an engine or a window: the view is only constructed, and its constructor has
// already made the site.
class DocHostSite : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::test::ResetModal();
    // Borrowed from the view, which keeps its own reference until it is destroyed; the tests do
    // not release it.
    m_site = m_view.GetDocHostSite();
    ASSERT_NE(m_site, nullptr);
  }
  template <class I>
  I* As(REFIID iid) {
    void* out = nullptr;
    if (m_site->QueryInterface(iid, &out) != S_OK) return nullptr;
    return static_cast<I*>(out);
  }

  CTarnHtmlView m_view;
  CDocHostSite* m_site = nullptr;
};

TEST_F(DocHostSite, ItsInterfacesShareOneObject) {
  IUnknown* unknown = As<IUnknown>(IID_IUnknown);
  ASSERT_NE(unknown, nullptr);
  // COM requires that asking for IUnknown gives the same pointer whichever interface is asked;
  // clients compare objects by it.
  for (const IID* iid :
       {&IID_IDocHostUIHandler, &IID_IDocHostShowUI, &IID_IInternetSecurityManager, &IID_IServiceProvider}) {
    IUnknown* part = As<IUnknown>(*iid);
    ASSERT_NE(part, nullptr);
    // Every interface gives back the same IUnknown.
    IUnknown* again = nullptr;
    EXPECT_EQ(part->QueryInterface(IID_IUnknown, (void**)&again), S_OK);
    EXPECT_EQ(again, unknown);
    again->Release();
    part->Release();
  }
  // Starts as some non-null pointer, so the check for null shows that the refusal clears it.
  void* none = &none;
  EXPECT_EQ(m_site->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  unknown->Release();
}

TEST_F(DocHostSite, TheUserInterfaceHandlerLeavesTheBrowserItsOwn) {
  IDocHostUIHandler* ui = As<IDocHostUIHandler>(IID_IDocHostUIHandler);
  ASSERT_NE(ui, nullptr);
  POINT pt{1, 2};
  EXPECT_EQ(ui->ShowContextMenu(0, &pt, nullptr, nullptr), S_FALSE);
  DOCHOSTUIINFO info;
  // Filled with a pattern, so that a field GetHostInfo left alone would not pass for a zero.
  memset(&info, 0xAB, sizeof info);
  EXPECT_EQ(ui->GetHostInfo(&info), S_OK);
  EXPECT_EQ(info.cbSize, 20u);
  EXPECT_EQ(info.dwFlags, 0x40004u);
  EXPECT_EQ(info.dwDoubleClick, 0u);
  // The flags are read from the view at each call, so a later change still takes effect.
  m_view.m_dwHostFlags = DOCHOSTUIFLAG_THEME;
  EXPECT_EQ(ui->GetHostInfo(&info), S_OK);
  EXPECT_EQ(info.dwFlags, (DWORD)DOCHOSTUIFLAG_THEME);
  MSG msg{};
  EXPECT_EQ(ui->TranslateAccelerator(&msg, nullptr, 0), E_NOTIMPL);
  // A made-up pointer that is never followed; it only has to be non-null for the check that
  // GetDropTarget clears it.
  IUnknown* dropTarget = (IUnknown*)&msg;
  EXPECT_EQ(ui->GetDropTarget(nullptr, &dropTarget), S_FALSE);
  EXPECT_EQ(dropTarget, nullptr);

  // window.external is the view's automation object, whose IsVqApp says TRUE.
  IDispatch* external = nullptr;
  ASSERT_EQ(ui->GetExternal(&external), S_OK);
  // GetExternal adds a reference and GetAutomationDispatch does not, so only external is released
  // at the end.
  ASSERT_EQ(external, m_view.GetAutomationDispatch());
  // Looks up the name and then invokes its id, the way a script engine does. The string must
  // outlive names, which points into it.
  std::u16string name = u"IsVqApp";
  LPOLESTR names[] = {(LPOLESTR)name.c_str()};
  DISPID id = DISPID_UNKNOWN;
  ASSERT_EQ(external->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id), S_OK);
  DISPPARAMS none{};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(external->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &none, &result, nullptr,
                             nullptr),
            S_OK);
  EXPECT_EQ(result.vt, VT_BOOL);
  // VARIANT_TRUE is -1 while the method returns TRUE, which is 1, so the dispatch has to convert
  // it.
  EXPECT_EQ(result.boolVal, VARIANT_TRUE);
  external->Release();
  ui->Release();
}

TEST_F(DocHostSite, TheSecurityManagerAllowsControlsAndScriptWithAWholePolicy) {
  IInternetSecurityManager* security = As<IInternetSecurityManager>(IID_IInternetSecurityManager);
  ASSERT_NE(security, nullptr);
  const std::u16string url = u"http://his/app/index.aspx";
  // Actions from 0x1200 to 0x15FF are allowed, and the values just outside, 0x11FF and 0x1600, are
  // left to the browser. Within the range the buffer must hold four bytes: sizes 3 and 0 give
  // S_FALSE and nothing is written, while 8 is accepted.
  struct Case {
    DWORD action, policySize;
    HRESULT answer;
    bool written;
  } cases[] = {
      {0x1200, 4, S_OK, true},
      {0x13FF, 4, S_OK, true},
      {0x1400, 8, S_OK, true},
      {0x15FF, 4, S_OK, true},
      {0x1200, 3, S_FALSE, false},
      {0x1400, 0, S_FALSE, false},
      {0x11FF, 4, INET_E_DEFAULT_ACTION, false},
      {0x1600, 4, INET_E_DEFAULT_ACTION, false},
      {0x1A00, 4, INET_E_DEFAULT_ACTION, false},
      {0x2100, 4, INET_E_DEFAULT_ACTION, false},
  };
  for (const Case& c : cases) {
    BYTE policy[8];
    // URLPOLICY_ALLOW is zero, so a buffer of zeros could not show whether anything was written.
    memset(policy, 0x5A, sizeof policy);
    EXPECT_EQ(security->ProcessUrlAction(url.c_str(), c.action, policy, c.policySize, nullptr, 0, 0, 0),
              c.answer)
        << std::hex << c.action << " " << c.policySize;
    DWORD first;
    // Copied out, because a byte array need not be aligned for a DWORD.
    memcpy(&first, policy, 4);
    EXPECT_EQ(first, c.written ? (DWORD)URLPOLICY_ALLOW : 0x5A5A5A5Au) << std::hex << c.action;
    EXPECT_EQ(policy[4], 0x5A);  // never more than the policy's four bytes
  }
  // Everything else is the browser's own decision.
  DWORD zone = 7;
  BYTE id[16];
  DWORD idSize = sizeof id;
  EXPECT_EQ(security->SetSecuritySite(nullptr), INET_E_DEFAULT_ACTION);
  // Another made-up pointer; the call must fail without following it.
  IUnknown* site = (IUnknown*)&zone;
  EXPECT_EQ(security->GetSecuritySite(&site), INET_E_DEFAULT_ACTION);
  EXPECT_EQ(security->MapUrlToZone(url.c_str(), &zone, 0), INET_E_DEFAULT_ACTION);
  EXPECT_EQ(security->GetSecurityId(url.c_str(), id, &idSize, 0), INET_E_DEFAULT_ACTION);
  BYTE* custom = nullptr;
  DWORD customSize = 0;
  EXPECT_EQ(security->QueryCustomPolicy(url.c_str(), IID_NULL, &custom, &customSize, nullptr, 0, 0),
            INET_E_DEFAULT_ACTION);
  EXPECT_EQ(security->SetZoneMapping(2, url.c_str(), 0), INET_E_DEFAULT_ACTION);
  IUnknown* mappings = (IUnknown*)&zone;
  EXPECT_EQ(security->GetZoneMappings(2, &mappings, 0), INET_E_DEFAULT_ACTION);
  // Besides refusing, GetZoneMappings has to clear its out pointer.
  EXPECT_EQ(mappings, nullptr);
  security->Release();
}

TEST_F(DocHostSite, TheServiceProviderGivesOnlyTheSecurityManager) {
  IServiceProvider* services = As<IServiceProvider>(IID_IServiceProvider);
  ASSERT_NE(services, nullptr);
  IInternetSecurityManager* direct = As<IInternetSecurityManager>(IID_IInternetSecurityManager);
  void* out = nullptr;
  EXPECT_EQ(services->QueryService(IID_IInternetSecurityManager, IID_IInternetSecurityManager, &out), S_OK);
  EXPECT_EQ(out, direct);
  // QueryService returns a counted reference, separate from the one in direct.
  static_cast<IUnknown*>(out)->Release();
  // Service and interface must both be the security manager. The first row asks the right service
  // for IUnknown and is still refused, though QueryInterface would give it.
  struct Case {
    const IID *service, *iid;
  } refused[] = {{&IID_IInternetSecurityManager, &IID_IUnknown},
                 {&IID_IDocHostUIHandler, &IID_IInternetSecurityManager},
                 {&IID_IServiceProvider, &IID_IServiceProvider}};
  for (const Case& c : refused) {
    // Made non-null again for each row, so that a refusal has to clear it.
    out = &out;
    EXPECT_EQ(services->QueryService(*c.service, *c.iid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
  direct->Release();
  services->Release();
}

TEST_F(DocHostSite, APagesMessageBoxGetsTheViewsNameForTheEnginesCaption) {
  IDocHostShowUI* show = As<IDocHostShowUI>(IID_IDocHostShowUI);
  ASSERT_NE(show, nullptr);
  const std::u16string text = base::AnsiToWide("保存成功");
  const std::u16string engineCaption = base::AnsiToWide(CHtmlView::DefaultMessageCaption());
  const std::u16string ownCaption = base::AnsiToWide("检查");
  // Only the first box has a prepared answer; the second, with just an OK button, reports IDOK.
  ui::test::AnswerMessageBox(IDCANCEL);
  LRESULT answer = 0;
  EXPECT_EQ(show->ShowMessage(nullptr, (LPOLESTR)text.c_str(), (LPOLESTR)engineCaption.c_str(), MB_OKCANCEL,
                              nullptr, 0, &answer),
            S_OK);
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_EQ(show->ShowMessage(nullptr, (LPOLESTR)text.c_str(), (LPOLESTR)ownCaption.c_str(), MB_OK, nullptr,
                              0, &answer),
            S_OK);
  EXPECT_EQ(answer, IDOK);
  const auto shown = ui::test::ShownMessageBoxes();
  ASSERT_EQ(shown.size(), 2u);
  // The name the view has from construction; the test never sets another. It takes the place of
  // the engine's default caption.
  EXPECT_EQ(std::string(shown[0].caption), "TARN HTMLVIEW");
  EXPECT_EQ(std::string(shown[0].text), "保存成功");
  // The choice of buttons passes through the site and the view unchanged.
  EXPECT_EQ(shown[0].type, (UINT)MB_OKCANCEL);
  EXPECT_EQ(std::string(shown[1].caption), "检查");  // a caption of the page's own stays
  POINT pt{0, 0};
  EXPECT_EQ(show->ShowHelp(nullptr, nullptr, 0, 0, pt, nullptr), E_NOTIMPL);
  show->Release();
}

}  // namespace
