/*
 * Checks the shell helpers with small inputs and exact results: folders, text forms, splitting,
 * XML attributes, registry values, message pumps and the tray icon. The folder tests work on real
 * files in a temporary folder, which can also stand in as the root for drive letters. The drive
 * root, the message queue and the record of tray calls outlive a single test, so the tests that
 * use them empty or reset them. Many cases pin down the return value together with the output,
 * since several helpers signal a fallback or a failure only by that number.
 */
#include <shell/ShellUtil.h>

#include <base/Path.h>
#include <ui/ShellNotify.h>
#include <ui/WindowApi.h>
#include <ui/WindowDefs.h>
#include <xml/XML_PARSER.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <testing/TempFolder.h>

namespace fs = std::filesystem;

namespace {
class TempFolder : public ::testing::Test {
 protected:
  // The drive root is a global setting; left in place, it would point later tests at this test's
  // folder.
  void TearDown() override { base::SetDriveRoot(""); }
  suitetest::TempFolder m_temp{"shell-util"};
  fs::path m_folder = m_temp.path();
};

// Copies the array into a vector, which gtest can compare as a whole and print when it differs.
std::vector<std::string> Items(const CStringArray& arr) {
  std::vector<std::string> items;
  for (INT_PTR i = 0; i < arr.GetSize(); ++i) items.push_back((const char*)arr[i]);
  return items;
}
}  // namespace

using FolderTest = TempFolder;

TEST_F(FolderTest, CreateDirectoryPathSkipsTheDriveAndMakesEachFolder) {
  // From here "C:\" means the folder "c" below the test's folder.
  base::SetDriveRoot(m_folder.string());
  fs::create_directory(m_folder / "c");  // the drive itself
  EXPECT_EQ(CreateDirectoryPath("C:\\a\\b"), 1);
  EXPECT_TRUE(fs::is_directory(m_folder / "c" / "a" / "b"));
  // Existing folders are no failure.
  EXPECT_EQ(CreateDirectoryPath("C:\\a\\b\\"), 1);
  // A file in the way is.
  std::ofstream(m_folder / "c" / "file").put('x');
  EXPECT_EQ(CreateDirectoryPath("C:\\file\\sub"), 0);
  EXPECT_EQ(CreateDirectoryPath("\\\\"), 0);
  EXPECT_EQ(CreateDirectoryPath(""), 0);
}

TEST_F(FolderTest, FileExistsAndDeleteDirectory) {
  fs::create_directories(m_folder / "tree" / "inner");
  std::ofstream(m_folder / "tree" / "one.txt").put('1');
  std::ofstream(m_folder / "tree" / "inner" / "two.txt").put('2');
  CString tree = (m_folder / "tree").c_str();
  // A pattern counts as existing when at least one entry matches it, and a plain folder name
  // counts too. The paths mix slashes from the file system with backslashes.
  EXPECT_TRUE(FileExists(tree + "\\*.txt"));
  EXPECT_TRUE(FileExists(tree + "\\inner"));
  EXPECT_FALSE(FileExists(tree + "\\*.doc"));
  // Trailing backslashes are accepted, and the folder goes with its files and subfolders. A second
  // delete fails because nothing is left.
  EXPECT_TRUE(DeleteDirectory(tree + "\\\\"));
  EXPECT_FALSE(fs::exists(m_folder / "tree"));
  EXPECT_FALSE(DeleteDirectory(tree));
}

TEST(TextForms, RectanglesAndColours) {
  CRect rect = StringToRect("(1,2,30,40)");
  EXPECT_EQ(rect, CRect(1, 2, 30, 40));
  // Numbers missing from the text become 0.
  EXPECT_EQ(StringToRect("(5,6)"), CRect(5, 6, 0, 0));
  EXPECT_STREQ(RectToString(1, -2, 30, 40), "(1,-2,30,40)");

  EXPECT_EQ(StringToColor("(255,0,0)"), RGB(255, 0, 0));
  // Each part keeps only its low 8 bits: 256 becomes 0, 257 becomes 1 and -1 becomes 255.
  EXPECT_EQ(StringToColor("(256,257,-1)"), RGB(0, 1, 255));
  // Six characters are no hexadecimal colour here.
  EXPECT_EQ(StringToColor("(1,2)"), RGB(1, 2, 0));
  EXPECT_STREQ(ColorToString(RGB(255, 0, 0)), "(255,0,0)");
  EXPECT_STREQ(ColorToString(RGB(1, 2, 3)), "(1,2,3)");
}

TEST(TextSplitting, SplitStringKeepsOrDropsEmptyPieces) {
  CStringArray arr;
  EXPECT_EQ(SplitString("a||b", "|", arr, 0), 3);
  EXPECT_EQ(Items(arr), (std::vector<std::string>{"a", "", "b"}));
  // With a space as the last argument, pieces are trimmed and empty ones dropped: "a", "", " b ",
  // "" leave "a" and "b". The array is emptied first, so nothing remains of the call above.
  EXPECT_EQ(SplitString("a|| b |", "|", arr, ' '), 2);
  EXPECT_EQ(Items(arr), (std::vector<std::string>{"a", "b"}));
}

TEST(TextSplitting, BracketPlaceholders) {
  CStringArray arr;
  EXPECT_EQ(ParseBracketPlaceholders("[A] then [B] then [A]", arr), 2);
  EXPECT_EQ(Items(arr), (std::vector<std::string>{"A", "B"}));
  CStringArray none;
  // An empty name ends the whole search with 0, even though a good placeholder follows.
  EXPECT_EQ(ParseBracketPlaceholders("[] and [A]", none), 0);
  EXPECT_EQ(ParseBracketPlaceholders("[A without end", none), 0);
}

TEST(TextSplitting, KeyValueQuery) {
  // The text is cut at the first "=", then "?", then ":", so a second colon stays in the last
  // item: "1:2:3" gives "1" and "2:3". Without a "?" behind the "=" there are no items at all.
  const struct {
    const char* text;
    std::vector<std::string> items;
  } cases[] = {
      {"k=v?1:2", {"k", "v", "1", "2"}},
      {"k=v?1", {"k", "v", "1"}},
      {"k=v?1:2:3", {"k", "v", "1", "2:3"}},
      {"k?a=b", {}},
      {"k=v", {}},
  };
  for (const auto& c : cases) {
    CStringArray arr;
    EXPECT_EQ(SplitKeyValueQuery(c.text, arr), int(c.items.size())) << c.text;
    EXPECT_EQ(Items(arr), c.items) << c.text;
  }
}

TEST(TextForms, UrlEncode) {
  EXPECT_STREQ(UrlEncode("a b\xB1z/?"), "a%20b%B1z/?");
  // Encoding goes byte by byte over the GBK form of the character, B1 A8, and not over UTF-8.
  EXPECT_STREQ(UrlEncode("报"), "%B1%A8");
  EXPECT_STREQ(UrlEncode(""), "");
}

TEST(Attributes, TextAndIntWithDefaults) {
  lumen::XML_PARSER xml;
  ASSERT_TRUE(xml.Load_XML("<R a=\"text\" n=\"42\" e=\"\"/>"));
  CString text = "old";
  EXPECT_EQ(GetAttrText(xml, "a", text, "def"), 1);
  EXPECT_STREQ(text, "text");
  // An empty attribute is treated like a missing one: the default is stored and the answer is 0.
  EXPECT_EQ(GetAttrText(xml, "e", text, "def"), 0);
  EXPECT_STREQ(text, "def");
  text = "kept";
  // Attribute names are case-sensitive, and a null default leaves the caller's text unchanged.
  EXPECT_EQ(GetAttrText(xml, "A", text, nullptr), 0);
  EXPECT_STREQ(text, "kept");
  int n = 0;
  EXPECT_EQ(GetAttrInt(xml, "n", n, 7), 1);
  EXPECT_EQ(n, 42);
  EXPECT_EQ(GetAttrInt(xml, "missing", n, 7), 0);
  EXPECT_EQ(n, 7);
}

TEST(Registry, RootNamesAndDwordReading) {
  EXPECT_EQ(ParseRootKeyName("hkcu"), HKEY_CURRENT_USER);
  EXPECT_EQ(ParseRootKeyName("HKLM"), HKEY_LOCAL_MACHINE);
  EXPECT_EQ(ParseRootKeyName("HKCR"), HKEY_CLASSES_ROOT);
  EXPECT_EQ(ParseRootKeyName("HKUS"), HKEY_USERS);
  EXPECT_EQ(ParseRootKeyName("HKCC"), HKEY_CURRENT_CONFIG);
  EXPECT_EQ(ParseRootKeyName("HKXX"), nullptr);

  // Starts at 99 to show that neither failed read, whether for the missing key (0) or the missing
  // value (2), touches the output.
  DWORD value = 99;
  EXPECT_EQ(ReadRegDword(HKEY_CURRENT_USER, "No\\Such\\Key", "x", value), 0);
  EXPECT_EQ(ReadRegDword(HKEY_CURRENT_USER, "Control Panel\\Desktop", "NoSuchValue", value), 2);
  EXPECT_EQ(value, 99u);
  EXPECT_EQ(ReadRegDword(HKEY_CURRENT_USER, "Control Panel\\Desktop", "WheelScrollLines", value), 7);
  // The setting is stored as text, so the low byte holds the character '3' and not the number 3.
  EXPECT_EQ(value & 0xFF, DWORD('3'));
}

TEST(MessagePumps, DispatchWaitingMessagesAndKeepQuit) {
  MSG msg;
  // Takes out whatever earlier tests left in the queue, so that the pump below really finds
  // nothing waiting.
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  PumpMessagesOneSecond();  // nothing waiting: returns at once
  PostQuitMessage(5);
  PumpMessages(0);
  // The pump must leave WM_QUIT, with its exit code, for the program's main loop, which would
  // otherwise never end.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT(WM_QUIT));
  EXPECT_EQ(msg.wParam, WPARAM(5));
}

TEST(TrayIcon, RecordAndTipAsTheShellGetsThem) {
  ui::ResetShellNotify();
  // Made-up handle values that are only recorded and compared.
  HWND window = reinterpret_cast<HWND>(0x20);
  HICON icon = reinterpret_cast<HICON>(0x30);
  std::string longTip(100, 'x');
  SetTrayIcon(window, 5, icon, longTip.c_str(), NIM_ADD);
  SetTrayIcon(window, 5, icon, "short", NIM_MODIFY);
  EXPECT_TRUE(ui::HasShellNotifyIcon(window, 5));
  EXPECT_TRUE(RemoveTrayIcon(window, 5));
  EXPECT_FALSE(RemoveTrayIcon(window, 5));

  auto calls = ui::ShellNotifyCalls();
  // The second removal fails but is still passed on and recorded, which makes four calls: add,
  // modify and two deletes.
  ASSERT_EQ(calls.size(), 4u);
  const NOTIFYICONDATA& added = calls[0].data;
  EXPECT_EQ(calls[0].message, DWORD(NIM_ADD));
  EXPECT_TRUE(calls[0].result);
  EXPECT_EQ(added.cbSize, 488u);
  EXPECT_EQ(added.hWnd, window);
  EXPECT_EQ(added.uID, 5u);
  EXPECT_EQ(added.uFlags, UINT(NIF_MESSAGE | NIF_ICON | NIF_TIP));
  EXPECT_EQ(added.uCallbackMessage, UINT(WM_COMMAND));
  EXPECT_EQ(added.hIcon, icon);
  // The tip of 100 characters is cut to 63.
  EXPECT_EQ(std::string(added.szTip), std::string(63, 'x'));
  EXPECT_STREQ(calls[1].data.szTip, "short");
  EXPECT_TRUE(calls[1].result);
  EXPECT_EQ(calls[2].message, DWORD(NIM_DELETE));
  EXPECT_EQ(calls[2].data.cbSize, 488u);
  ui::ResetShellNotify();
}
