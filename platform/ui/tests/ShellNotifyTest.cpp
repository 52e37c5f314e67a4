// The notification-icon stand-in: icons by window and id, every call recorded.
#include <ui/ShellNotify.h>

#include <gtest/gtest.h>

#include <cstring>

// Takes one icon through add, modify and delete, checks each result against whether the icon
// exists at that moment, then reads the recorded calls back. The call log is shared state, so the
// test resets it before and after.
TEST(ShellNotify, AddModifyDeleteFollowTheIconsThatExist) {
  ui::ResetShellNotify();
  NOTIFYICONDATA data;
  std::memset(&data, 0, sizeof data);
  data.hWnd = reinterpret_cast<HWND>(0x10);
  data.uID = 7;
  std::strcpy(data.szTip, "tip");
  EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &data));
  EXPECT_TRUE(Shell_NotifyIcon(NIM_ADD, &data));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &data));
  EXPECT_TRUE(ui::HasShellNotifyIcon(data.hWnd, 7));
  EXPECT_FALSE(ui::HasShellNotifyIcon(data.hWnd, 8));
  EXPECT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &data));
  EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &data));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, &data));
  EXPECT_FALSE(Shell_NotifyIcon(9, &data));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, nullptr));

  auto calls = ui::ShellNotifyCalls();
  ASSERT_EQ(calls.size(), 7u);  // the null record is not one
  // Index 1 is the first add: the refused modify before it was recorded too, at index 0.
  EXPECT_EQ(calls[1].message, DWORD(NIM_ADD));
  EXPECT_TRUE(calls[1].result);
  EXPECT_STREQ(calls[1].data.szTip, "tip");
  ui::ResetShellNotify();
  EXPECT_TRUE(ui::ShellNotifyCalls().empty());
}
