// The rich text item's test host: a window that records what the item tells it, and a fixture
// that makes an item on it with the fixed test font metrics.
#pragma once

#include <richtext/MyRichEditCtrl.h>

#include <base/AppProfile.h>
#include <base/Clock.h>
#include <gtest/gtest.h>
#include <richedit/FontMetrics.h>
#include <ui/Ui.h>
#include <ui/CClientDC.h>
#include <ui/UiTest.h>
#include <gdi/GdiApi.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace richtest {

struct HostMessage {
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  UINT record = 0;         // the message carried by a 9000 record
  int offset[2] = {0, 0};  // 9020: the move
  std::string text;        // 9023: the composed text
};

// The canvas stand-in: records the item messages 9000 to 9025 in order.
class HostWnd : public CWnd {
 public:
  std::vector<HostMessage> log;
  std::vector<UINT> Messages() const {
    std::vector<UINT> out;
    for (const HostMessage& m : log) out.push_back(m.msg);
    return out;
  }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg >= 9000 && msg <= 9025) {
      HostMessage m;
      m.msg = msg;
      m.wParam = wParam;
      m.lParam = lParam;
      if (msg == RM_ITEMRECORD && lParam) {
        const MSG* rec = reinterpret_cast<const MSG*>(lParam);
        m.record = rec->message;
        if (rec->message == RM_ITEMMOVED)
          memcpy(m.offset, reinterpret_cast<const int*>(rec->lParam), sizeof m.offset);
        if (rec->message == RM_IMECOMPOSED)
          m.text = reinterpret_cast<const CString*>(rec->lParam)->GetString();
      }
      log.push_back(m);
      return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

class RichItem : public ::testing::Test {
 protected:
  void SetUp() override {
    richedit::SetTestFontMetrics(true);
    ASSERT_TRUE(
        host.CreateEx(0, nullptr, "host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr));
    item = MakeItem(ES_MULTILINE, 9201);
    host.log.clear();
  }
  void TearDown() override {
    delete item;
    host.DestroyWindow();
    ui::test::ResetModal();
    ui::test::ResetInput();
    richedit::SetTestFontMetrics(false);
  }
  CMyRichEditCtrl* MakeItem(DWORD style, UINT id, int width = 300, int height = 100) {
    CMyRichEditCtrl* e = new CMyRichEditCtrl;
    EXPECT_TRUE(e->Create(WS_CHILD | WS_VISIBLE | style, CRect(10, 10, 10 + width, 10 + height), &host, id));
    return e;
  }
  void Type(const char* text) {
    item->SetFocus();
    ui::test::Type(text);
  }
  std::string Text() const {
    CString s;
    item->CWnd::GetWindowText(s);
    return s.GetString();
  }
  CHARFORMAT2 FormatAt(long controlPos) {
    item->CRichEditCtrl::SetSel(controlPos, controlPos + 1);
    CHARFORMAT2 cf;
    memset(&cf, 0, sizeof cf);
    item->GetSelectionCharFormat(cf);
    return cf;
  }
  void ApplyControl(long a, long b, CHARFORMAT2 cf) {
    item->CRichEditCtrl::SetSel(a, b);
    item->SetSelectionCharFormat(cf);
  }
  static CHARFORMAT2 Format(DWORD mask, DWORD effects, LONG height = 0) {
    CHARFORMAT2 cf;
    memset(&cf, 0, sizeof cf);
    cf.cbSize = sizeof cf;
    cf.dwMask = mask;
    cf.dwEffects = effects;
    cf.yHeight = height;
    return cf;
  }
  // Marks control positions [a, b) as the link with the id and lists it.
  void MarkLink(long a, long b, WORD id) {
    CHARFORMAT2 cf = Format(CFM_LINK | CFM_KERNING, CFE_LINK);
    cf.wKerning = id;
    ApplyControl(a, b, cf);
    CArray<LinkStruck, LinkStruck&> links;
    LinkStruck link;
    link.m_nID = id;
    links.Add(link);
    item->SetArrLink(links);
  }

  HostWnd host;
  CMyRichEditCtrl* item = nullptr;
};

}  // namespace richtest
