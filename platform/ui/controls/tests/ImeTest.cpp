/*
 * Checks how composed text reaches a window and how keyboard layouts are loaded, switched and
 * unloaded. Compose delivers to the window with the focus, so a composition test focuses its
 * receiver first. There are three receivers: a plain edit, a Reader that fetches the result string
 * itself, and a CharRecorder that leaves the work to default processing. The layout tests change
 * state that outlives them, which the fixture's TearDown puts back.
 */
#include "ControlsTestSupport.h"

#include <cstring>

using namespace controlstest;

namespace {

class ImeTest : public ControlsTest {
 protected:
  // Puts both layouts back, because one test unloads the English one and the tests here count on
  // starting with 0x0804 active.
  void TearDown() override {
    ui::test::SetKeyboardLayouts({(HKL)(uintptr_t)0x08040804, (HKL)(uintptr_t)0x04090409});
    ControlsTest::TearDown();
  }
};

TEST_F(ImeTest, CompositionResultGoesIntoTheEdit) {
  CEdit edit;
  ASSERT_TRUE(edit.Create(WS_VISIBLE, CRect(0, 0, 200, 24), &host, 1003));
  edit.SetFocus();
  ui::test::Type("a");
  host.notes.clear();
  ui::test::Compose("胸部");
  EXPECT_STREQ("a胸部", TextOf(edit));
  // Both characters arrive in a single composition and make one change, not one per character.
  EXPECT_EQ(1, host.CountOf(1003, EN_CHANGE));
}

// A window that reads the composition the way the rich text item does.
class Reader : public CWnd {
 public:
  std::vector<UINT> messages;
  std::string result;
  WPARAM lastChar = 0;

 protected:
  // Records the messages of interest and passes everything on, so default processing still takes
  // place.
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_IME_STARTCOMPOSITION || msg == WM_IME_COMPOSITION || msg == WM_IME_ENDCOMPOSITION ||
        msg == WM_INPUTLANGCHANGE)
      messages.push_back(msg);
    if (msg == WM_IME_COMPOSITION && (lParam & GCS_RESULTSTR)) {
      HIMC imc = ImmGetContext(m_hWnd);
      // With no buffer the call returns the length in bytes, which sizes the string for the second
      // call. The result comes without a terminator.
      LONG size = ImmGetCompositionString(imc, GCS_RESULTSTR, nullptr, 0);
      std::string text((size_t)size, '\0');
      ImmGetCompositionString(imc, GCS_RESULTSTR, &text[0], (DWORD)size);
      ImmReleaseContext(m_hWnd, imc);
      result = text;
      // In WM_IME_COMPOSITION wParam carries the last composed character, a double-byte one as
      // lead byte times 256 plus trail byte.
      lastChar = wParam;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

TEST_F(ImeTest, CompositionMessagesCarryTheResult) {
  Reader reader;
  ASSERT_TRUE(reader.Create(nullptr, "r", WS_VISIBLE, CRect(0, 0, 50, 50), &host, 5));
  reader.SetFocus();
  ui::test::Compose("心肺");
  EXPECT_EQ((std::vector<UINT>{WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION}),
            reader.messages);
  EXPECT_EQ("心肺", reader.result);
  EXPECT_EQ((WPARAM)0xB7CE, reader.lastChar);  // 肺 in GBK
  // The result is longer than two bytes; the call then fills the buffer and returns the bytes
  // copied, not the size needed.
  char small[2];
  EXPECT_EQ(2, ImmGetCompositionString(ImmGetContext(reader.m_hWnd), GCS_RESULTSTR, small, sizeof small));
  EXPECT_EQ(nullptr, ImmGetContext(nullptr));
}

// Leaves the composition to the default processing and records the characters it makes.
class CharRecorder : public CWnd {
 public:
  std::vector<WPARAM> imeChars, chars;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_IME_CHAR) imeChars.push_back(wParam);
    if (msg == WM_CHAR) chars.push_back(wParam);
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

TEST_F(ImeTest, DefaultProcessingTurnsTheResultIntoCharacters) {
  CharRecorder w;
  ASSERT_TRUE(w.Create(nullptr, "c", WS_VISIBLE, CRect(0, 0, 50, 50), &host, 6));
  w.SetFocus();
  ui::test::Compose("a肺b");
  // One WM_IME_CHAR comes per character, with the double-byte one packed as 0xB7CE; default
  // processing then turns it into a WM_CHAR for 0xB7 and one for 0xCE.
  EXPECT_EQ((std::vector<WPARAM>{'a', 0xB7CE, 'b'}), w.imeChars);
  // The GBK character arrives as two bytes, the lead byte first.
  EXPECT_EQ((std::vector<WPARAM>{'a', 0xB7, 0xCE, 'b'}), w.chars);
  // A composition still in progress gives nothing.
  w.SendMessage(WM_IME_COMPOSITION, 0, GCS_COMPSTR);
  EXPECT_EQ(3u, w.imeChars.size());
}

TEST_F(ImeTest, LayoutsLoadActivateAndUnloadThePrevious) {
  HKL chinese = GetKeyboardLayout(0);
  EXPECT_EQ(0x0804, LOWORD((uintptr_t)chinese));
  // Without KLF_ACTIVATE the layout is loaded but the current one stays, as the check two lines on
  // confirms.
  HKL english = LoadKeyboardLayout("00000409", 0);
  ASSERT_NE(nullptr, english);
  EXPECT_EQ(chinese, GetKeyboardLayout(0));
  // The return value is the layout that was active before, not the new one.
  EXPECT_EQ(chinese, ActivateKeyboardLayout(english, 0));
  EXPECT_EQ(1033, LOWORD((uintptr_t)GetKeyboardLayout(0)));
  char name[KL_NAMELENGTH];
  GetKeyboardLayoutName(name);
  EXPECT_STREQ("00000409", name);
  // Goes back to Chinese and drops the layout being left, so the list holds one entry and English
  // can no longer be activated.
  EXPECT_EQ(english, ActivateKeyboardLayout(chinese, KLF_UNLOADPREVIOUS));
  HKL list[5];
  EXPECT_EQ(1u, GetKeyboardLayoutList(5, list));
  EXPECT_EQ(nullptr, ActivateKeyboardLayout(english, 0));  // unloaded
  // A layout name has eight hexadecimal digits; "409" is refused, and the active layout stays
  // despite KLF_ACTIVATE.
  EXPECT_EQ(nullptr, LoadKeyboardLayout("409", KLF_ACTIVATE));
  EXPECT_EQ(chinese, GetKeyboardLayout(0));
}

TEST_F(ImeTest, ActivationTellsTheFocusWindow) {
  Reader reader;
  ASSERT_TRUE(reader.Create(nullptr, "r", WS_VISIBLE, CRect(0, 0, 50, 50), &host, 5));
  reader.SetFocus();
  HKL english = LoadKeyboardLayout("00000409", KLF_ACTIVATE);
  EXPECT_EQ(english, GetKeyboardLayout(0));
  // The list holds this one message, so loading with KLF_ACTIVATE tells the focus window exactly
  // once.
  EXPECT_EQ((std::vector<UINT>{WM_INPUTLANGCHANGE}), reader.messages);
  ActivateKeyboardLayout(english, 0);  // already active: nothing to tell
  EXPECT_EQ(1u, reader.messages.size());
  // HKL_NEXT steps through the loaded layouts; with two loaded it goes from English back to
  // Chinese, and the window is told a second time.
  ActivateKeyboardLayout((HKL)HKL_NEXT, 0);
  EXPECT_EQ(0x0804, LOWORD((uintptr_t)GetKeyboardLayout(0)));
  EXPECT_EQ(2u, reader.messages.size());
}

}  // namespace
