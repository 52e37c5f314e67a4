/*
 * Runs a file dialog's save options and its folder history with no user present: answers queued
 * through ui::test take the place of the choice made in DoModal, and the stored history is read
 * back from the profile. The current profile is global state, so the history tests install one of
 * their own before any dialog or combo works with the history. One test reaches the history
 * through whole dialogs, the other through the combo alone.
 */
#include <prism/XFileDialog.h>

#include <base/AppProfile.h>
#include <ui/UiTest.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <testing/TempFolder.h>

namespace {

// A profile of the test's own, current while it lives.
struct TestProfile {
  explicit TestProfile(const suitetest::TempFolder& folder) : profile("SuiteTest", "XFileDialogTest") {
    setenv("SUITE_PROFILE_DIR", folder.path().c_str(), 1);
    profile.SetRegistryKey("SuiteTest");
    base::SetCurrentAppProfile(&profile);
  }
  // The body of a destructor runs before the members go, so the global pointer is cleared while
  // the profile still exists.
  ~TestProfile() { base::SetCurrentAppProfile(nullptr); }
  base::AppProfile profile;
};

TEST(XFileDialog, SaveAllAndSaveSelectedExcludeEachOther) {
  CXFileDialog dialog(FALSE, "jpg");
  EXPECT_EQ(0, dialog.m_bSaveAll + dialog.m_bSaveSelected + dialog.m_bSaveInfo + dialog.m_bSaveAsShown);
  dialog.OnSaveAll();
  EXPECT_EQ(1, dialog.m_bSaveAll);
  dialog.OnSaveSelected();
  EXPECT_EQ(1, dialog.m_bSaveSelected);
  EXPECT_EQ(0, dialog.m_bSaveAll);
  // Calling the chosen option again switches it off, and the other one does not come back.
  dialog.OnSaveSelected();
  EXPECT_EQ(0, dialog.m_bSaveSelected + dialog.m_bSaveAll) << "both may be off";
  dialog.OnSaveInfo();
  dialog.OnSaveAsShown();
  EXPECT_EQ(1, dialog.m_bSaveInfo);
  EXPECT_EQ(1, dialog.m_bSaveAsShown);
}

TEST(XFileDialog, AcceptedFoldersGoFirstIntoTheHistoryWithoutDuplicates) {
  suitetest::TempFolder folder("prism-history");
  TestProfile profile(folder);
  std::filesystem::create_directories(folder / "a");
  std::filesystem::create_directories(folder / "b");
  const std::string a = folder / "a", b = folder / "b";
  // The third choice repeats a, so the history goes a, then b a, then a b: the repeat moves to the
  // front and Folder2 stays empty.
  for (const std::string& chosen : {a + "/1.jpg", b + "/2.jpg", a + "/3.jpg"}) {
    ui::test::DialogAnswer answer;
    answer.path = chosen.c_str();
    ui::test::AnswerDialog(answer);
    CXFileDialog dialog(FALSE, "jpg");
    ASSERT_EQ(IDOK, dialog.DoModal());
  }
  EXPECT_EQ(CString(a.c_str()), base::GetProfileString("FolderHistory", "Folder0"));
  EXPECT_EQ(CString(b.c_str()), base::GetProfileString("FolderHistory", "Folder1"));
  EXPECT_EQ(CString(""), base::GetProfileString("FolderHistory", "Folder2"));
  EXPECT_EQ(CString(a.c_str()), base::GetProfileString("FolderHistory", "Folder"));
  // A cancelled dialog changes nothing; the next one starts from the history.
  ui::test::DialogAnswer cancel;
  cancel.result = IDCANCEL;
  ui::test::AnswerDialog(cancel);
  CXFileDialog dialog(FALSE, "jpg");
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  ASSERT_EQ(2, dialog.m_folderHistory.GetCount());
  EXPECT_EQ(CString(a.c_str()), dialog.m_folderHistory.GetWindowText());
  dialog.OnFolderSelected(1);
  EXPECT_EQ(CString(b.c_str()), CString(dialog.m_ofn.lpstrInitialDir));
  ui::test::ResetModal();
}

TEST(XFileDialog, HistoryKeepsAtMostItsMaximumAndDeletesTheRest) {
  suitetest::TempFolder folder("prism-history-max");
  TestProfile profile(folder);
  // Five stored entries meet a maximum of three: loading keeps f0 to f2, the new folder pushes f2
  // out, and f1 ends in Folder2.
  for (int i = 0; i < 5; ++i) {
    CString key, value;
    key.Format("Folder%d", i);
    value.Format("D:\\f%d", i);
    base::WriteProfileString("FolderHistory", key, value);
  }
  CFolderHistoryCombo combo;
  combo.m_nMaxItems = 3;
  combo.LoadHistory("FolderHistory", "Folder");
  EXPECT_EQ(3, combo.GetCount());
  // Blank text is refused with -1, while other text is trimmed before it is stored.
  EXPECT_EQ(-1, combo.AddString("   "));
  EXPECT_EQ(0, combo.AddString("  D:\\new "));
  EXPECT_EQ(CString("D:\\new"), combo.GetLBText(0));
  EXPECT_EQ(3, combo.GetCount());
  combo.SaveHistory(0);
  EXPECT_EQ(CString("D:\\f1"), base::GetProfileString("FolderHistory", "Folder2"));
  EXPECT_EQ(CString(""), base::GetProfileString("FolderHistory", "Folder3"));
  EXPECT_EQ(CString(""), base::GetProfileString("FolderHistory", "Folder4"));
}

}  // namespace
