#include <ui/CCmdUI.h>

#include <gtest/gtest.h>

// An update handler's calls are kept for the caller, which applies them to its item.
TEST(CmdUI, RecordsWhatTheHandlerSet) {
  CCmdUI ui(ID_EDIT_COPY);
  EXPECT_TRUE(ui.m_bEnabled);
  EXPECT_FALSE(ui.m_bEnableChanged);
  ui.Enable(FALSE);
  ui.SetCheck(2);
  ui.SetText("复制");
  EXPECT_EQ((UINT)ID_EDIT_COPY, ui.m_nID);
  EXPECT_FALSE(ui.m_bEnabled);
  EXPECT_TRUE(ui.m_bEnableChanged);
  EXPECT_EQ(2, ui.m_nCheck);
  EXPECT_EQ(CString("复制"), ui.m_strText);
}
