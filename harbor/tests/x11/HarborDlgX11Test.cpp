// The web client's main window in this process on an X server of the test's own, with its
// pages served by a loopback page server: the tabs each profile gives and their layout, pop-up
// pages opened by a click (window.open and a link to a new window), closed and reused, the image
// and report windows and their saved positions, Escape and Enter, the parameter dialog, and the
// logout when the main window closes.
#include "../HarborTestSupport.h"

#include "DlgConfig.h"
#include "HarborDlg.h"

#include <controls/ControlsTest.h>
#include <ui/MessageLoop.h>

#include <memory>

#include <testing/PageServer.h>
#include "EngineX11Test.h"

using namespace x11test;

namespace {

// This is a printf format: the first %s takes the title, the second the body, so a literal percent
// sign added here must be doubled. The tests click by position and rely on these boxes: the button
// covers x 20 to 220 and y 20 to 80, the link the same columns and y 120 to 180. A click at
// (100,50) therefore hits the button and one at (100,150) the link.
const char kSystemPage[] =
    "<html><head><meta charset='gbk'><title>%s</title></head>"
    "<body style='margin:0;font-size:28px'>"
    "<button id='open' style='position:absolute;left:20px;top:20px;width:200px;height:60px'"
    " onclick=\"window.open('/app/pop.htm?by=script')\">新窗口</button>"
    "<a id='link' target='_blank' href='/app/pop.htm?by=link'"
    " style='position:absolute;left:20px;top:120px;display:block;width:200px;height:60px'>链接</a>"
    "<p style='position:absolute;top:200px'>%s</p></body></html>";

std::string SystemPage(const std::string& title, const std::string& body = "") {
  // snprintf cuts what does not fit in 2048 bytes, closing tags first, so the bodies handed in
  // have to stay short.
  char page[2048];
  snprintf(page, sizeof page, kSystemPage, title.c_str(), body.c_str());
  return page;
}

// Each test calls Start, which writes the profile and builds the main window on it. Tests then
// work on the window's own members, and count what the page server was asked for to tell a real
// load from a window merely shown again.
class HarborDlgX11 : public harbortest::EngineX11Test {
 protected:
  void SetUp() override {
    EngineX11Test::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this check the
    // fixture would go on with no X server to use.
    if (HasFatalFailure()) return;
    ui::test::ResetModal();
    m_server.SetPage("/app/index.htm", SystemPage("本地", "本地系统的首页"));
    m_server.SetPage("/remote/index.htm", SystemPage("远程", "远程系统的首页"));
    m_server.SetPage("/app/pop.htm", "<html><head><title>弹出</title></head><body>弹出的页面</body></html>");
    m_server.SetPage("/app/study.htm", "<html><body>图像</body></html>");
    m_server.SetPage("/app/report.htm", "<html><body>报告</body></html>");
    m_server.SetPage("/app/report2.htm", "<html><body>报告二</body></html>");
  }
  void TearDown() override {
    // The window goes while the page server and the profile, which are members of the fixture,
    // still exist. The main window pointer is a plain pointer to the same object and is cleared
    // with it.
    m_dlg.reset();
    ui::SetMainWnd(nullptr);
  }
  std::string Url(const std::string& path) { return m_server.Url(path); }
  // The main window of the profile's addresses, shown, its pages' first documents complete.
  bool Start(const std::string& url, const std::string& url2, bool waitForPages = true) {
    // Both addresses are in the profile before the dialog is constructed, so they are there
    // whenever it reads them. A test that calls Start in a loop resets m_dlg at the end of each
    // round, because the assignment below constructs the new dialog before it destroys the old
    // one.
    m_profile.Set("Config", "URL", url);
    m_profile.Set("Config", "URL2", url2);
    m_dlg = std::make_unique<CHarborDlg>();
    m_dlg->m_nPageMode = 0;
    ui::SetMainWnd(m_dlg.get());
    if (!m_dlg->Create(CHarborDlg::IDD, nullptr)) return false;
    m_dlg->ShowWindow(SW_SHOW);
    // The main window comes up maximised. Waiting for that as well as for its showing gives the
    // layout checks the final client size.
    if (!PumpUntil([&] { return ShownOnDisplay(m_dlg->m_hWnd) && m_dlg->IsZoomed(); }, 10000)) return false;
    if (!waitForPages) return true;
    // With a single system m_pRemotePage is null and is skipped. Each page is held to its own
    // stored address, so a page that went elsewhere makes Start fail after the timeout.
    for (CHarborDlg* page : {m_dlg->m_pLocalPage, m_dlg->m_pRemotePage})
      if (page && !Loaded(page, std::string(page->m_strURL))) return false;
    return true;
  }
  // The page's view shows the address, its document complete and drawn after that.
  static bool Loaded(CHarborDlg* page, const std::string& url, int ms = 30000) {
    // Both conditions are needed: an idle view may still show the previous document, and a view
    // that has the new address may still be loading it.
    if (!PumpUntil(
            [&] {
              return std::string(page->m_wndView.GetLocationURL()) == url && !page->m_wndView.GetBusy();
            },
            ms))
      return false;
    // The count is read after the document is complete, so a higher one means a picture made later
    // than that. The result of this second wait is dropped: if nothing new is drawn within 3
    // seconds the page still counts as loaded, so a test that reads pixels has to wait for them
    // itself.
    const unsigned pictures = page->m_wndView.GetPictureCount();
    PumpUntil([&] { return page->m_wndView.GetPictureCount() > pictures; }, 3000);
    return true;
  }
  static std::vector<std::string> Titles(CLemTab& strip) {
    std::vector<std::string> out;
    for (const TabItem& tab : strip.m_arrTabs) out.push_back(std::string(tab.strCaption));
    return out;
  }
  // The window's whole rectangle, frame included, in client coordinates of the other window. A
  // child at the top left corner of its parent's client area gives (0,0,width,height).
  static CRect RectIn(CWnd* w, CWnd* in) {
    CRect r;
    w->GetWindowRect(&r);
    in->ScreenToClient(&r);
    return r;
  }
  static std::string ItemText(CDialog& dlg, int id) {
    char text[512] = "";
    ::GetWindowText(::GetDlgItem(dlg.m_hWnd, id), text, sizeof text);
    return text;
  }
  // SendMessage returns only when the click has been handled, so the caller can check its effect
  // on the next line without pumping messages.
  static void Press(CDialog& dlg, int id) { ::SendMessage(::GetDlgItem(dlg.m_hWnd, id), BM_CLICK, 0, 0); }
  // Counts GET requests whose path matches with case. "/app/pop.htm?by=link" counts for
  // "/app/pop.htm"; for a path without "?" find gives npos and substr keeps all of it.
  int Requests(const std::string& path) {
    int n = 0;
    // The path without its query.
    for (const auto& r : m_server.Requests())
      n += r.method == "GET" && r.path.substr(0, r.path.find('?')) == path;
    return n;
  }

  harbortest::ScopedProfile m_profile;
  suitetest::PageServer m_server;
  std::unique_ptr<CHarborDlg> m_dlg;
};

TEST_F(HarborDlgX11, TheProfilesAddressesGiveTheTabs) {
  const std::string local = Url("/app/index.htm"), remote = Url("/remote/index.htm");
  struct Case {
    std::string url, url2;
    std::vector<std::string> titles;
    std::string localShows, remoteShows;  // "" when that page is absent
  } cases[] = {
      {"", remote, {"远程系统"}, remote, ""},
      {local, local, {"远程系统"}, local, ""},
      {local, remote, {"本地系统", "远程系统"}, local, remote},
      // Compared with case: two systems.
      {Url("/app/index.htm"), Url("/APP/index.htm"), {"本地系统", "远程系统"}, local, Url("/APP/index.htm")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " | " + c.url2);
    // The pages are not waited for: only the tabs and the stored addresses are checked here, and
    // /APP/index.htm in the last case has no page set on the server.
    ASSERT_TRUE(Start(c.url, c.url2, false));
    EXPECT_EQ(Titles(m_dlg->m_wndTab), c.titles);
    // A single system sits in m_pLocalPage with mode 1, although its tab reads 远程系统 and even when
    // its address came from URL2, as in the first case. Code that wants the only page must look
    // there, not in m_pRemotePage.
    ASSERT_NE(m_dlg->m_pLocalPage, nullptr);
    EXPECT_EQ(m_dlg->m_pLocalPage->m_nPageMode, 1);
    EXPECT_EQ(std::string(m_dlg->m_pLocalPage->m_strURL), c.localShows);
    EXPECT_EQ(m_dlg->m_pRemotePage != nullptr, !c.remoteShows.empty());
    if (m_dlg->m_pRemotePage) {
      EXPECT_EQ(m_dlg->m_pRemotePage->m_nPageMode, 2);
      EXPECT_EQ(std::string(m_dlg->m_pRemotePage->m_strURL), c.remoteShows);
    }
    EXPECT_EQ(m_dlg->m_wndTab.GetDlgCtrlID(), (int)CHarborDlg::kTabId);
    m_dlg.reset();
  }
}

TEST_F(HarborDlgX11, TheStripOnTopAndTheActivePageBelowIt) {
  const std::string local = Url("/app/index.htm"), remote = Url("/remote/index.htm");
  ASSERT_TRUE(Start(local, remote));
  CHarborDlg* page = m_dlg->m_pLocalPage;
  CHarborDlg* other = m_dlg->m_pRemotePage;
  CRect client;
  m_dlg->GetClientRect(&client);
  const CRect strip = RectIn(&m_dlg->m_wndTab, m_dlg.get());
  // The strip is checked against kTabHeight, but the pages below against a plain 30. The two meet
  // without gap or overlap only while kTabHeight is 30, so a change of the constant has to be
  // carried into these numbers.
  EXPECT_EQ(strip, CRect(0, 0, client.Width(), CHarborDlg::kTabHeight));
  EXPECT_EQ(RectIn(page, m_dlg.get()), CRect(0, 30, client.Width(), client.Height()));
  // The pages are children now, without frame, and the view fills its page.
  EXPECT_EQ(page->GetStyle() & (WS_CHILD | WS_CAPTION | WS_THICKFRAME | WS_POPUP), (DWORD)WS_CHILD);
  EXPECT_EQ(page->GetParent(), m_dlg.get());
  EXPECT_EQ(RectIn(&page->m_wndView, page), CRect(0, 0, client.Width(), client.Height() - 30));
  EXPECT_EQ(page->m_wndView.GetDlgCtrlID(), (int)CHarborDlg::kViewId);
  EXPECT_TRUE(page->IsWindowVisible());
  EXPECT_FALSE(other->IsWindowVisible());
  EXPECT_EQ(std::string(page->m_strURLFolder), Url("/app"));

  // A person clicks the second tab: its page comes up in the same place.
  CWnd* second = m_dlg->m_wndTab.m_arrTabs[1].pButton;
  ClickAt(ScreenPoint(second->m_hWnd, 10, 8));
  ASSERT_TRUE(PumpUntil([&] { return other->IsWindowVisible() && !page->IsWindowVisible(); }));
  EXPECT_EQ(RectIn(other, m_dlg.get()), CRect(0, 30, client.Width(), client.Height()));
  // The page is drawn below the strip.
  ASSERT_TRUE(PumpUntil(
      [&] {
        // A visible window may not have its picture yet, so the middle pixel is polled until it is
        // white. Each grab is a new image that has to be destroyed, and a grab may give none.
        XImage* img = GrabWindow(m_dlg->m_hWnd);
        const bool drawn = img && PixelOf(img, img->width / 2, img->height / 2) == RGB(255, 255, 255);
        if (img) XDestroyImage(img);
        return drawn;
      },
      10000));
  XImage* img = GrabWindow(m_dlg->m_hWnd);
  ASSERT_TRUE(img);
  const POINT origin = ScreenPoint(m_dlg->m_hWnd, 0, 0);
  CRect frame;
  m_dlg->GetWindowRect(&frame);
  // Pixels are counted from the window's outer corner, client positions from inside the frame.
  // With the client origin at (104,130) and the window at (100,100), dx is 4 and dy 30, and the
  // strip's sample is read from row 32.
  const int dx = origin.x - frame.left, dy = origin.y - frame.top;            // our own frame in the X window
  EXPECT_EQ(PixelOf(img, dx + client.Width() - 5, dy + 2), RGB(0, 51, 102));  // the strip's band
  // Client row 200 is row 170 of the page, which starts at 30. That is above the paragraph placed
  // at 200, and the right edge is clear of the button and the link, so the plain background is
  // read.
  EXPECT_EQ(PixelOf(img, dx + client.Width() - 5, dy + 200), RGB(255, 255, 255));  // the page
  EXPECT_TRUE(suitetest::WriteImagePng(img, "harbor-tabs.png"));
  XDestroyImage(img);
}

TEST_F(HarborDlgX11, PagesAskingForNewWindowsGetPopupPagesThatAreReused) {
  ASSERT_TRUE(Start(Url("/app/index.htm"), Url("/app/index.htm")));
  CHarborDlg* page = m_dlg->m_pLocalPage;
  // window.open after a click.
  MoveTo(ScreenPoint(page->m_wndView.m_hWnd, 100, 50));
  PumpFor(300);
  ClickAt(ScreenPoint(page->m_wndView.m_hWnd, 100, 50));
  // The pop-up is listed by the page that asked for it, not by the main window, so each page
  // reuses only its own.
  ASSERT_TRUE(PumpUntil([&] { return page->m_arrPopupPages.size() == 1; }, 15000));
  CHarborDlg* popup = page->m_arrPopupPages[0];
  EXPECT_TRUE(popup->m_bPopup);
  EXPECT_EQ(popup->m_pOpener, page);
  EXPECT_EQ(popup->GetParent(), nullptr);
  EXPECT_EQ(popup->GetStyle() & WS_OVERLAPPEDWINDOW, (DWORD)WS_OVERLAPPEDWINDOW);
  ASSERT_TRUE(Loaded(popup, Url("/app/pop.htm?by=script")));
  EXPECT_TRUE(popup->IsWindowVisible());
  // The asking view stayed on its page; the pop-up's own requests come to the opener.
  EXPECT_EQ(std::string(page->m_wndView.GetLocationURL()), Url("/app/index.htm"));
  EXPECT_EQ(popup->m_wndView.m_hNotifyWnd, page->m_hWnd);
  CRect client;
  popup->GetClientRect(&client);
  EXPECT_EQ(RectIn(&popup->m_wndView, popup), client);
  EXPECT_TRUE(ShowsItsPicture(popup->m_hWnd, "harbor-popup.png"));

  // Closed, it hides and waits; the link to a new window takes it again.
  popup->SendMessage(WM_CLOSE);
  EXPECT_TRUE(popup->m_bClosed);
  EXPECT_FALSE(popup->IsWindowVisible());
  ClickAt(ScreenPoint(page->m_wndView.m_hWnd, 100, 150));
  // The query tells the two ways apart: by=link can only come from the link, so the old by=script
  // document cannot pass for the new one.
  ASSERT_TRUE(Loaded(popup, Url("/app/pop.htm?by=link"), 15000));
  EXPECT_EQ(page->m_arrPopupPages.size(), 1u);
  EXPECT_FALSE(popup->m_bClosed);
  EXPECT_TRUE(popup->IsWindowVisible());
  // Open, it is not taken again: a second request makes a second pop-up.
  popup->SetWindowPos(nullptr, 800, 600, 400, 300, SWP_NOZORDER);
  // The pop-up is open now and could lie over the button. Its move to (800,600) has to take effect
  // before the click, or the click might land on the pop-up instead.
  PumpFor(300);
  ClickAt(ScreenPoint(page->m_wndView.m_hWnd, 100, 50));
  ASSERT_TRUE(PumpUntil([&] { return page->m_arrPopupPages.size() == 2; }, 15000));
  ASSERT_TRUE(Loaded(page->m_arrPopupPages[1], Url("/app/pop.htm?by=script")));
  EXPECT_TRUE(popup->IsWindowVisible());
  // Two windows but three loads: by=script, by=link in the reused window, and by=script again in
  // the second one.
  EXPECT_EQ(Requests("/app/pop.htm"), 3);
}

TEST_F(HarborDlgX11, ImageAndReportWindowsAreReused) {
  ASSERT_TRUE(Start(Url("/app/index.htm"), Url("/app/index.htm")));
  // An unknown window name is refused with false. The known names are matched without case, as
  // "view", "VIEW", "Report" and "report" show below.
  EXPECT_FALSE(m_dlg->OpenWindow("Print", Url("/app/study.htm").c_str()));
  ASSERT_TRUE(m_dlg->OpenWindow("view", Url("/app/study.htm").c_str()));
  CDlgWeb* image = m_dlg->m_pImageWnd;
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->IsWindowVisible());
  EXPECT_EQ(image->m_wndView.m_hNotifyWnd, m_dlg->m_hWnd);
  EXPECT_EQ(image->m_strSystemFolder, m_dlg->m_strURLFolder);
  ASSERT_TRUE(m_dlg->OpenWindow("VIEW", Url("/app/study.htm?no=2").c_str()));
  // There is one image window: a new address replaces the old one in the same object.
  EXPECT_EQ(m_dlg->m_pImageWnd, image);
  EXPECT_EQ(std::string(image->m_strURL), Url("/app/study.htm?no=2"));

  ASSERT_TRUE(m_dlg->OpenWindow("Report", Url("/app/report.htm").c_str()));
  ASSERT_EQ(m_dlg->m_arrReportWnds.size(), 1u);
  CDlgWeb* report = m_dlg->m_arrReportWnds[0];
  // The first load has to be over before its requests are counted, or a late one would look like a
  // reload.
  ASSERT_TRUE(report->m_wndView.WaitForDocumentComplete(30000));
  const int fetched = Requests("/app/report.htm");
  // The same address: the open window as it is, not loaded again.
  ASSERT_TRUE(m_dlg->OpenWindow("report", Url("/app/report.htm").c_str()));
  EXPECT_EQ(m_dlg->m_arrReportWnds.size(), 1u);
  // Gives an unwanted reload time to reach the server before the count is compared.
  PumpFor(300);
  EXPECT_EQ(Requests("/app/report.htm"), fetched);
  // Another address: a second window; once the first is closed, it is taken.
  ASSERT_TRUE(m_dlg->OpenWindow("Report", Url("/app/report2.htm").c_str()));
  EXPECT_EQ(m_dlg->m_arrReportWnds.size(), 2u);
  report->SendMessage(WM_CLOSE);
  EXPECT_FALSE(report->IsWindowVisible());
  // A third address, yet still two windows: the hidden one is taken before a new one is made.
  ASSERT_TRUE(m_dlg->OpenWindow("Report", Url("/app/study.htm").c_str()));
  EXPECT_EQ(m_dlg->m_arrReportWnds.size(), 2u);
  EXPECT_TRUE(report->IsWindowVisible());
  EXPECT_EQ(std::string(report->m_strURL), Url("/app/study.htm"));
}

TEST_F(HarborDlgX11, SavedPositionsPlaceTheReportWindow) {
  ASSERT_TRUE(Start(Url("/app/index.htm"), Url("/app/index.htm")));
  struct Case {
    std::string saved;
    bool maximised;
  } cases[] = {{"", true},
               {"(0,0,0,0)", true},
               {"位置", true},
               {"(100,80,100,500)", true},
               {"(100,80,700,500)", false}};
  ASSERT_TRUE(m_dlg->OpenWindow("Report", Url("/app/report.htm").c_str()));
  CDlgWeb* report = m_dlg->m_arrReportWnds[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    report->ShowWindow(SW_RESTORE);
    // Puts the window back to a small, unmaximised state, so that what is checked comes from this
    // case's saved text and not from the round before.
    report->SetWindowPos(nullptr, 10, 10, 300, 200, SWP_NOZORDER);
    m_profile.Set("Quire", "WindowPos", c.saved);
    // The address is the one already open, so the page is not loaded again, but the saved position
    // is applied on this call too.
    ASSERT_TRUE(m_dlg->OpenWindow("Report", Url("/app/report.htm").c_str()));
    // Text that gives no rectangle with an area falls back to maximised: (100,80,100,500) has
    // equal left and right edges and so no width. (100,80,700,500) is left, top, right, bottom, a
    // window of 600 by 420.
    EXPECT_EQ(report->IsZoomed() != FALSE, c.maximised);
    if (!c.maximised) {
      CRect r;
      report->GetWindowRect(&r);
      EXPECT_EQ(r, CRect(100, 80, 700, 500));
    }
  }
  // The image window: a minimised one comes back as it was.
  m_profile.Set("Optic", "WindowPos", "(50,60,650,560)");
  ASSERT_TRUE(m_dlg->OpenWindow("View", Url("/app/study.htm").c_str()));
  CDlgWeb* image = m_dlg->m_pImageWnd;
  CRect r;
  image->GetWindowRect(&r);
  EXPECT_EQ(r, CRect(50, 60, 650, 560));
  image->ShowWindow(SW_MINIMIZE);
  ASSERT_TRUE(m_dlg->OpenWindow("View", Url("/app/study.htm").c_str()));
  EXPECT_FALSE(image->IsIconic());
  image->GetWindowRect(&r);
  EXPECT_EQ(r, CRect(50, 60, 650, 560));
}

TEST_F(HarborDlgX11, EscapeAndEnterLeaveTheWindowOpen) {
  ASSERT_TRUE(Start(Url("/app/index.htm"), Url("/app/index.htm")));
  m_dlg->SetActiveWindow();
  // Key presses go to the window with the focus, so a control inside the main window gets it
  // first.
  m_dlg->m_wndTab.m_arrTabs[0].pButton->SetFocus();
  for (KeySym key : {XK_Escape, XK_Return, XK_KP_Enter}) {
    Key(key);
    PumpFor(200);
  }
  EXPECT_TRUE(m_dlg->IsWindowVisible());
  EXPECT_FALSE(m_dlg->m_bClosed);
  MSG esc{m_dlg->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0};
  // TRUE means the message was consumed. A dialog otherwise takes Escape as Cancel and Enter as
  // its default button, which would close the main window; other keys such as A must pass through
  // to the pages.
  EXPECT_TRUE(m_dlg->PreTranslateMessage(&esc));
  MSG letter{m_dlg->m_hWnd, WM_KEYDOWN, 'A', 0};
  EXPECT_FALSE(m_dlg->PreTranslateMessage(&letter));
}

TEST_F(HarborDlgX11, TheParameterDialogWritesTheProfileAndMovesThePages) {
  const std::string local = Url("/app/index.htm"), remote = Url("/remote/index.htm");
  ASSERT_TRUE(Start(local, remote));
  CMenu* menu = m_dlg->GetSystemMenu(FALSE);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->GetMenuItemCount(), 3);
  EXPECT_EQ(menu->GetMenuItemID(1), (UINT)IDM_ABOUTBOX);
  EXPECT_EQ(menu->GetMenuItemID(2), (UINT)IDM_CONFIG);
  // The about box answers its command with the low four bits set as well.
  ui::test::ScriptDialog([&](CDialog& dlg) { Press(dlg, IDOK); });
  // The call returns only after the modal dialog has closed, so the script that presses its button
  // has to be set beforehand.
  m_dlg->SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX | 0x3, 0);
  ASSERT_EQ(ui::test::ShownModalDialogs().size(), 1u);
  EXPECT_EQ(std::string(ui::test::ShownModalDialogs()[0].caption), "关于 Harbor");
  EXPECT_EQ(ui::test::ShownModalDialogs()[0].result, IDOK);

  m_profile.Set("Optic", "WindowPos", "(1,2,300,400)");
  m_profile.Set("Quire", "WindowPos", "(1,2,300,400)");
  // Cancelled, nothing changes; the reset button works without closing.
  bool openAfterReset = false;
  std::string shownUrl, shownUrl2;
  ui::test::ScriptDialog([&](CDialog& dlg) {
    shownUrl = ItemText(dlg, IDC_CONFIG_URL);
    shownUrl2 = ItemText(dlg, IDC_CONFIG_URL2);
    // The reset writes the profile at once, so it holds although the dialog is cancelled
    // afterwards, while the address typed below is dropped.
    Press(dlg, IDC_CONFIG_RESET_POSITIONS);
    openAfterReset = dlg.IsWindowVisible() != FALSE;
    dlg.SetDlgItemText(IDC_CONFIG_URL, "http://127.0.0.1:1/none");
    Press(dlg, IDCANCEL);
  });
  m_dlg->SendMessage(WM_SYSCOMMAND, IDM_CONFIG, 0);
  EXPECT_EQ(shownUrl, local);
  EXPECT_EQ(shownUrl2, remote);
  EXPECT_TRUE(openAfterReset);
  // The default "x" would come back if the key were gone, so an empty answer shows that the key is
  // there with an empty value.
  EXPECT_EQ(std::string(base::GetProfileString("Optic", "WindowPos", "x")), "");
  EXPECT_EQ(std::string(base::GetProfileString("Quire", "WindowPos", "x")), "");
  EXPECT_EQ(std::string(base::GetProfileString("Config", "URL", "")), local);

  // OK with new addresses: written, and each page goes to its own; the new system's pages have
  // the bridge.
  suitetest::PageServer other;
  other.SetPage("/app/index.htm",
                "<html><head><script>function bridge() { try { return String(window.external.IsVqApp()); }"
                " catch (e) { return 'none'; } }</script></head><body>新系统</body></html>");
  const std::string newLocal = other.Url("/app/index.htm"), newRemote = Url("/app/report.htm");
  ui::test::ScriptDialog([&](CDialog& dlg) {
    dlg.SetDlgItemText(IDC_CONFIG_URL, newLocal.c_str());
    dlg.SetDlgItemText(IDC_CONFIG_URL2, newRemote.c_str());
    dlg.CheckDlgButton(IDC_CONFIG_IMAGE_OPEN_REPORT, BST_UNCHECKED);
    Press(dlg, IDOK);
  });
  m_dlg->SendMessage(WM_SYSCOMMAND, IDM_CONFIG, 0);
  EXPECT_EQ(std::string(base::GetProfileString("Config", "URL", "")), newLocal);
  EXPECT_EQ(std::string(base::GetProfileString("Config", "URL2", "")), newRemote);
  // The default 7 is neither state of a check box, so 0 here and 1 below can only be values the
  // dialog wrote.
  EXPECT_EQ(base::GetProfileInt("Config", "ImageOpenReport", 7), 0u);
  EXPECT_EQ(base::GetProfileInt("Config", "ShowImageAndReport", 7), 1u);
  EXPECT_FALSE(m_dlg->m_bImageOpenReport);
  ASSERT_TRUE(Loaded(m_dlg->m_pLocalPage, newLocal));
  EXPECT_TRUE(Loaded(m_dlg->m_pRemotePage, newRemote));
  CString bridged;
  EXPECT_TRUE(m_dlg->m_pLocalPage->m_wndView.CallPageFunction("bridge", &bridged));
  // The page's function answers "none" when window.external fails, so "true" shows that the bridge
  // follows the newly configured address.
  EXPECT_EQ(std::string(bridged), "true");
  // The about box, the cancelled parameter dialog and the accepted one, in that order; index 2 is
  // the last.
  ASSERT_EQ(ui::test::ShownModalDialogs().size(), 3u);
  EXPECT_EQ(ui::test::ShownModalDialogs()[2].templateId, (UINT)IDD_CONFIG);
  EXPECT_EQ(std::string(ui::test::ShownModalDialogs()[2].caption), "参数配置");
}

TEST_F(HarborDlgX11, ClosingLogsOutOfTheSystemsThatShowTheirLogoutLinks) {
  struct Case {
    std::string localBody, remoteBody;
    int localLogouts, remoteLogouts;
  } cases[] = {
      {"<a href='OurTop.aspx'>首页</a>", "<a href='LoginOut.aspx'>退出</a>", 1, 1},
      {"没有链接", "没有链接", 0, 0},
      // Only the remote page's logout link counts there, only the local page's top link here.
      {"<a href='LoginOut.aspx'>退出</a>", "<a href='OurTop.aspx'>首页</a>", 0, 0},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(round);
    // Each round has folders of its own, /l0/ and /r0/ and so on, because the server keeps its
    // list of requests through the test and the logouts of earlier rounds would be counted again.
    const std::string l = "/l" + std::to_string(round), r = "/r" + std::to_string(round);
    ++round;
    m_server.SetPage(l + "/", SystemPage("本地", c.localBody));
    m_server.SetPage(r + "/", SystemPage("远程", c.remoteBody));
    ASSERT_TRUE(Start(Url(l + "/"), Url(r + "/")));
    m_dlg->SendMessage(WM_CLOSE);
    EXPECT_TRUE(m_dlg->m_bClosed);
    // Sent and fetched before the window let go.
    EXPECT_EQ(Requests(l + "/LoginOut.aspx"), c.localLogouts);
    EXPECT_EQ(Requests(r + "/LoginOut.aspx"), c.remoteLogouts);
    m_dlg.reset();
  }
}

}  // namespace
