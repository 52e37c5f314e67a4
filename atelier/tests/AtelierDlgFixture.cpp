/*
 * Builds the setting in which the editor dialog's tests run and the helpers they share. When the
 * program starts, the process gets a runtime folder of its own; SetUp then points two environment
 * variables into the test's temporary folder, and Open creates the profile and the dialog under
 * them. The helpers work on the live windows through canvas and dlg, so Open has to come before
 * them. Clicks and commits are followed by message handling in this same thread, and RunHost keeps
 * that up while a second process talks to the dialog. TearDown undoes it in reverse: dialog,
 * profile, environment.
 */
#include "AtelierDlgFixture.h"

#include <controls/ControlsTest.h>
#include <report/ReportItemKinds.h>
#include <ui/MessageLoop.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <testing/PipedProcess.h>
#include <testing/ReportItems.h>

namespace ateliertest {
namespace {

// The windows of this test process are listed in a runtime folder of its own, so that
// atelier-host finds this process's dialog and no other test's.
const bool kOwnRuntimeFolder = [] {
  // Static, so the exit handler can use the string without a capture. The handler is registered
  // after the string is built, so at exit it runs before the string is destroyed.
  static const std::string folder = [] {
    char name[] = "/tmp/atelier-rt-XXXXXX";
    const char* made = mkdtemp(name);
    return std::string(made ? made : "");
  }();
  if (!folder.empty()) {
    setenv("SUITE_RUNTIME_DIR", folder.c_str(), 1);
    std::atexit([] { std::filesystem::remove_all(folder); });
  }
  return true;
}();

// `had` tells an unset variable from one set to an empty text, which `old` alone could not. When
// the variable is unset, `old` stays as it was.
void Keep(const char* name, std::string& old, bool& had) {
  const char* value = getenv(name);
  had = value != nullptr;
  if (value) old = value;
}

void Restore(const char* name, const std::string& old, bool had) {
  if (had)
    setenv(name, old.c_str(), 1);
  else
    unsetenv(name);
}

}  // namespace

// Counts without overlap, as the search goes on behind each hit: "aa" occurs twice in "aaaa". The
// needle must not be empty, or the search would not move forward.
int Occurrences(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
    ++n;
  return n;
}

// Only scripts the answer; the dialog comes later. The two numbers are therefore copied into the
// script, while *shown is written when the dialog runs and must still exist then.
void AnswerPageInfo(const char* first, const char* second, PageInfoShown* shown, bool cancel) {
  const std::string a = first, b = second;
  ui::test::ScriptDialog([=](CDialog& d) {
    auto text = [&d](int id) {
      CString t;
      d.GetDlgItemText(id, t);
      return std::string(t);
    };
    // Read before the fields are overwritten below, so that it holds the dialog's own values.
    if (shown)
      *shown = {text(IDC_PAGEINFO_DESCRIPTION), text(IDC_PAGEINFO_FIRST_LABEL),
                text(IDC_PAGEINFO_SECOND_LABEL), text(IDC_PAGEINFO_FIRST), text(IDC_PAGEINFO_SECOND)};
    d.SetDlgItemText(IDC_PAGEINFO_FIRST, a.c_str());
    d.SetDlgItemText(IDC_PAGEINFO_SECOND, b.c_str());
    ui::test::Click(::GetDlgItem(d.m_hWnd, cancel ? IDCANCEL : IDOK), CPoint(5, 5));
  });
}

// Expects the environment of the process and leaves the dialog unmade: a test calls Open itself
// and can put entries into the profile's folder first.
void AtelierDlgTest::SetUp() {
  (void)kOwnRuntimeFolder;
  InstallReportItemKinds();
  ui::test::ResetModal();
  ui::test::ResetInput();
  ui::test::ResetControls();
  std::filesystem::create_directories(temp / "tmp");
  std::filesystem::create_directories(temp / "windows");
  Keep("TMPDIR", m_oldTmp, m_hadTmp);
  Keep("SUITE_WINDOWS_DIR", m_oldWindows, m_hadWindows);
  setenv("TMPDIR", (temp / "tmp").c_str(), 1);
  setenv("SUITE_WINDOWS_DIR", (temp / "windows").c_str(), 1);
}

// The window goes before its object, and the dialog before the profile that was current while it
// lived. Messages still queued are handled before the profile is freed.
void AtelierDlgTest::TearDown() {
  if (dlg && dlg->m_hWnd) dlg->DestroyWindow();
  dlg.reset();
  ui::test::PumpMessages();
  // A pointer to the freed profile must not stay current; a profile that someone else made current
  // is left alone.
  if (base::CurrentAppProfile() == profile.get()) base::SetCurrentAppProfile(nullptr);
  profile.reset();
  Restore("TMPDIR", m_oldTmp, m_hadTmp);
  Restore("SUITE_WINDOWS_DIR", m_oldWindows, m_hadWindows);
  ui::test::ResetInput();
}

void AtelierDlgTest::Open() {
  profile = std::make_unique<base::AppProfile>(CString(), "atelier");
  base::SetCurrentAppProfile(profile.get());
  dlg = std::make_unique<CAtelierDlg>();
  ASSERT_TRUE(dlg->Create(IDD_ATELIER_DIALOG, nullptr));
  dlg->ShowWindow(SW_SHOW);
  ui::test::PumpMessages();
  canvas = &dlg->m_wndReport;
}

// A failed check is reported but does not stop the test, so the item comes back either way.
CReportItem* AtelierDlgTest::Add(const char* name, ItemType type, CRect rc, int page, const CString& text) {
  CReportItem* item = suitetest::NewReportItem(name, type, rc, page, text);
  EXPECT_TRUE(canvas->AddItem(item, 1).IsEmpty()) << name;
  EXPECT_NE(nullptr, item->m_pWnd) << name;
  return item;
}

CReportItem* AtelierDlgTest::Item(const char* name) {
  CReportItem* item = nullptr;
  canvas->GetItem(CString(name), item);
  return item;
}

// Selecting goes through the real input path: the Control key goes down before the click and up
// after it, and the pending messages then let the dialog rebuild its list.
void AtelierDlgTest::ClickItem(CReportItem* item, bool control) {
  ASSERT_TRUE(item && item->m_pWnd);
  if (control) ui::test::KeyDown(VK_CONTROL);
  ui::test::Click(item->m_pWnd->m_hWnd, CPoint(4, 4));
  if (control) ui::test::KeyUp(VK_CONTROL);
  ui::test::PumpMessages();
}

COLORREF AtelierDlgTest::ShownColour(CReportItem* item) {
  if (!item || !item->m_pWnd) return CLR_INVALID;
  ui::UpdateWindowTree(dlg->m_hWnd);
  CRect rc;
  item->m_pWnd->GetWindowRect(&rc);
  // Below and right of the frame, where no text is drawn.
  return ui::GetWindowPixel(item->m_pWnd->m_hWnd, rc.Width() - 6, rc.Height() - 6);
}

// Looks up each stored id on the canvas, so the order is that of the dialog's own array.
std::vector<std::string> AtelierDlgTest::Selection() {
  std::vector<std::string> names;
  for (INT_PTR i = 0; i < dlg->m_arrSelItems.GetSize(); ++i) {
    CReportItem* item = nullptr;
    names.push_back(canvas->GetItem(dlg->m_arrSelItems[i], item) && item ? std::string(item->m_strName)
                                                                         : "?");
  }
  return names;
}

CBCGPProp* AtelierDlgTest::PageRow(const char* name) {
  CBCGPProp* page = dlg->m_wndPropList.GetProperty(0);
  if (!page) return nullptr;
  for (int i = 0; i < page->GetSubItemsCount(); ++i)
    if (CString(page->GetSubItem(i)->GetName()) == name) return page->GetSubItem(i);
  return nullptr;
}

void AtelierDlgTest::Commit(CBCGPProp* row, const COleVariant& value) {
  ASSERT_NE(nullptr, row);
  row->SetValue(value);
  dlg->SendMessage(WM_ATELIER_PROPCHANGED, (WPARAM)row, (LPARAM)row);
}

// Reads the host's output until its end or until ms have passed; text read so far is returned in
// both cases.
std::string AtelierDlgTest::RunHost(const std::vector<std::string>& args, int ms) {
  std::vector<std::string> all{ATELIER_HOST_PATH};
  all.insert(all.end(), args.begin(), args.end());
  suitetest::PipedProcess host(all);
  if (host.Output() < 0) return "not started";
  // A blocking read would stop this thread, and the host would wait for a dialog that cannot
  // answer.
  fcntl(host.Output(), F_SETFL, fcntl(host.Output(), F_GETFL) | O_NONBLOCK);
  std::string output;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    char bytes[4096];
    const ssize_t n = read(host.Output(), bytes, sizeof bytes);
    if (n > 0) {
      output.append(bytes, (size_t)n);
      continue;
    }
    if (n == 0) break;  // the host ended
    ui::PumpPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return output;
}

std::string AtelierDlgTest::SavedText() {
  CString text;
  EXPECT_EQ(1, canvas->SaveReport(CString(), &text));
  return std::string(text);
}

}  // namespace ateliertest
