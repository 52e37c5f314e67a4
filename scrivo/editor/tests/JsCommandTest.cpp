// The command words of the pages: the parameter forms, the starting results, the panel number in
// front of the word, the full-report insertion's mode handling, the protected settings, and the
// confirmation of page events.
#include <editor/JsCommand.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Writes down every call as one line and answers from its members.
class CFakeHost : public CJsCommandHost {
 public:
  // The whole list is compared in the tests, so the order and number of calls matter as much as
  // their text.
  std::vector<std::string> calls;
  // Shared by the mode methods and the insertions: SetTemplateInsertMode changes it and the
  // insertion lines print it, which shows the mode in force at the moment of inserting.
  int insertMode = 0;
  int insertAnswer = 1;
  int msgBoxAnswer = 0;
  BOOL readOnly = FALSE;
  // Empty by default, as if no panel objected, so FireJsEvent asks nothing until a test sets a
  // text.
  CString panelAnswers;

  void Call(const CString& text) { calls.push_back(std::string(text)); }
  // Formats one log line; a text of more than 1023 characters is cut by vsnprintf. The attribute
  // has the compiler check the arguments against the format, and a CString must be cast to LPCTSTR
  // because it passes through a variable argument list.
  static CString F(const char* format, ...) __attribute__((format(printf, 1, 2))) {
    va_list args;
    va_start(args, format);
    char buf[1024];
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
  }
  void InsertReportDesc(const CString& t) override { Call("InsertReportDesc " + t); }
  CString GetReportItemText(const CString& n, int m) override {
    Call(F("GetReportItemText %s %d", (LPCTSTR)n, m));
    return "text of " + n;
  }
  int SetReportItemText(const CString& n, int m, const CString& t) override {
    Call(F("SetReportItemText %s %d %s", (LPCTSTR)n, m, (LPCTSTR)t));
    // Modes 0 and 1 answer 2, other modes 0. The row "desc,2,x" therefore ends with "0" although
    // its call is logged, while "desc,x" gives "0" without reaching the host.
    return m == 0 || m == 1 ? 2 : 0;
  }
  int SetReportItemSel(const CString& n, const CString& t) override {
    Call(F("SetReportItemSel %s %s", (LPCTSTR)n, (LPCTSTR)t));
    return 7;
  }
  // This getter, like GetParamValue, IsReadOnlyOrSignedOff, GetUserName and HasGrant, leaves no
  // line in calls, so rows for words answered by them expect an empty list.
  CString GetReport() override { return "<exam/>"; }
  CString GetParamValue(const CString& p) override { return "value of " + p; }
  BOOL IsReadOnlyOrSignedOff() override { return readOnly; }
  void TempSave() override { Call("TempSave"); }
  int DoMenu(const CString& t) override {
    Call("DoMenu " + t);
    return t == "打印报告" ? 102 : 0;
  }
  int GetTemplateInsertMode() override { return insertMode; }
  void SetTemplateInsertMode(int m) override {
    insertMode = m;
    Call(F("SetTemplateInsertMode %d", m));
  }
  int InsertDescImpr(const CString& d, const CString& i, const CString& c) override {
    Call(F("InsertDescImpr [%s] [%s] [%s] mode %d", (LPCTSTR)d, (LPCTSTR)i, (LPCTSTR)c, insertMode));
    return insertAnswer;
  }
  int InsertParaDescImpr(const CString& p, const CString& d, const CString& i, const CString& c) override {
    Call(F("InsertParaDescImpr [%s] [%s] [%s] [%s] mode %d", (LPCTSTR)p, (LPCTSTR)d, (LPCTSTR)i, (LPCTSTR)c,
           insertMode));
    return insertAnswer;
  }
  int AddDBTemplate(const CString& a, const CString& b, const CString& c) override {
    Call(F("AddDBTemplate [%s] [%s] [%s]", (LPCTSTR)a, (LPCTSTR)b, (LPCTSTR)c));
    return 1;
  }
  void HideHtmlTemplate() override { Call("HideHtmlTemplate"); }
  void SaveReport() override { Call("SaveReport"); }
  void OpenExam(const CString& t) override { Call("OpenExam " + t); }
  CString GetIniValue(const CString& s, const CString& k, const CString& d) override {
    Call(F("GetIniValue %s %s %s", (LPCTSTR)s, (LPCTSTR)k, (LPCTSTR)d));
    return "ini";
  }
  BOOL SetIniValue(const CString& s, const CString& k, const CString& v) override {
    Call(F("SetIniValue %s %s %s", (LPCTSTR)s, (LPCTSTR)k, (LPCTSTR)v));
    // The value "refused" plays a write that fails. That tells a failed write, which is logged and
    // gives "0", from a protected key, which gives "0" with no call at all.
    return v != "refused";
  }
  CString GetUserName() override { return "张医生"; }
  void SendApplyCommand(int k) override { Call(F("SendApplyCommand %d", k)); }
  int SaveImageViewStatus(const CString& a, int n, const CString& b) override {
    Call(F("SaveImageViewStatus %s %d %s", (LPCTSTR)a, n, (LPCTSTR)b));
    return 4;
  }
  int ShowImageViewStatus(int n, const CString& t) override {
    Call(F("ShowImageViewStatus %d %s", n, (LPCTSTR)t));
    return 3;
  }
  int SendTempSave(const CString& t) override {
    Call("SendTempSave " + t);
    return 9;
  }
  int ShowMsgBox(const CString& t, const CString& c, int f, int n, int d) override {
    Call(F("ShowMsgBox [%s] [%s] %d %d %d", (LPCTSTR)t, (LPCTSTR)c, f, n, d));
    return msgBoxAnswer;
  }
  void SetToolBoxText(int p, const CString& t) override { Call(F("SetToolBoxText %d %s", p, (LPCTSTR)t)); }
  int ShowToolBox(const CString& n, int caller, int m) override {
    Call(F("ShowToolBox [%s] %d %d", (LPCTSTR)n, caller, m));
    return 1;
  }
  int HasGrant(const CString& n) override { return n == "Print"; }
  CString CallToolBoxFunction(const CString& e, const CString& p) override {
    Call(F("CallToolBoxFunction %s [%s]", (LPCTSTR)e, (LPCTSTR)p));
    return panelAnswers;
  }
};

// One row: the command word with or without a panel number in front, its parameter, the result
// text and the full list of logged calls. An empty list demands that no logged method was reached.
struct Case {
  const char* cmd;
  const char* param;
  const char* result;
  std::vector<std::string> calls;
};

// Runs each row as if panel 3 had sent it. Words differ in what they answer to an incomplete
// parameter: GetConfigValue and SaveImageViewStatus give an empty text, ShowImageViewStatus and
// SetReportItemText give "0".
TEST(JsCommand, TheWordTableWithItsPartsAndStartingResults) {
  const Case cases[] = {
      {"InsertReportDesc", "肝脏,正常", "", {"InsertReportDesc 肝脏,正常"}},
      {"SaveReport", "x", "", {"SaveReport"}},
      {"OpenExam", "E1", "", {"OpenExam E1"}},
      {"SaveReportTip", "未保存", "", {"SetToolBoxText 3 未保存"}},    // the caller's panel
      {"7,SaveReportTip", "未保存", "", {"SetToolBoxText 7 未保存"}},  // the panel named in front
      {"GetConfigValue", "RPT,Width,100", "ini", {"GetIniValue RPT Width 100"}},
      {"GetConfigValue", "RPT,Width,a,b", "ini", {"GetIniValue RPT Width a,b"}},  // the rest, commas and all
      {"GetConfigValue", ",Width,100", "", {}},  // an empty section reads nothing
      {"GetConfigValue", "RPT,,100", "", {}},
      {"GetConfigValue", "RPT", "", {}},
      {"SetConfigValue", "RPT,Width,120", "1", {"SetIniValue RPT Width 120"}},
      {"SetConfigValue", "RPT,Width", "", {}},
      {"SetConfigValue", "Config,HisInfoDLL,evil.dll", "0", {}},  // never a library to load
      {"SetConfigValue", "vqhq, app ,cmd.exe", "0", {}},
      {"SetConfigValue", "Print,PDFPrinterDir,/tmp/x", "0", {}},  // nor a folder to write into
      {"SetConfigValue", "print, loadfontpath ,/tmp/x.ttf", "0", {}},
      {"SetConfigValue", "Config,ReportExamItemShortDict,/etc/passwd", "0", {}},
      {"SetConfigValue", "RPT,Width,refused", "0", {"SetIniValue RPT Width refused"}},  // the file said no
      {"GetConfigValue", "Template,DBPassword,", "", {}},
      {"GetUserName", "", "张医生", {}},
      {"CmdApply", "", "", {"SendApplyCommand 0"}},
      {"CmdApplyScan", "", "", {"SendApplyCommand 1"}},
      {"CmdApplyDB", "", "", {"SendApplyCommand 2"}},
      {"SaveImageViewStatus", "a,5,b,c", "4", {"SaveImageViewStatus a 5 b,c"}},
      {"SaveImageViewStatus", "a,,b", "", {}},
      {"ShowImageViewStatus", "2,layout", "3", {"ShowImageViewStatus 2 layout"}},
      {"ShowImageViewStatus", "layout", "0", {}},  // no comma: number 0, empty text, nothing sent
      {"ShowImageViewStatus", "2,", "0", {}},
      {"ShowView", "History", "1", {"ShowToolBox [History] 3 5"}},
      {"ShowView", "History,", "1", {"ShowToolBox [History] 3 0"}},  // hide
      {"ShowView", ",16", "1", {"ShowToolBox [] 3 16"}},             // the calling panel, centred
      {"GetReportItemText", "Desc", "text of Desc", {"GetReportItemText Desc 0"}},
      {"GetReportItemText", "Desc,1", "text of Desc", {"GetReportItemText Desc 1"}},
      {"GetReportItemText", ",1", "", {}},
      {"GetReportItemText", "", "", {}},
      {"SetReportItemText", "desc,1,加,文", "2", {"SetReportItemText desc 1 加,文"}},
      {"SetReportItemText", "desc,2,x", "0", {"SetReportItemText desc 2 x"}},
      {"SetReportItemText", "desc,x", "0", {}},
      {"SetReportItemText", "desc,,x", "0", {}},
      {"SetReportItemSel", "desc,0,肝", "7", {"SetReportItemSel desc 肝"}},
      {"SetReportItemSel", ",0,肝", "0", {}},
      {"ShowMessage", "请检查", "0", {"ShowMsgBox [请检查] [] 0 10 0"}},
      {"ShowMessage", "请检查,提示,4,5,1", "0", {"ShowMsgBox [请检查] [提示] 4 5 1"}},
      {"ShowMessage", ",提示", "0", {"ShowMsgBox [] [提示] 0 10 0"}},
      {"GetReport", "", "<exam/>", {}},
      {"GetParamValue", "exam_master.exam_no", "value of exam_master.exam_no", {}},
      {"HasGrant", "Print", "1", {}},
      {"HasGrant", "Sign", "0", {}},
      {"AddDBTemplate", "超声,,肝脏", "1", {"AddDBTemplate [超声] [] [肝脏]"}},
      {"AddDBTemplate", "超声", "1", {"AddDBTemplate [超声] [] []"}},
      {"DoCmd", "TempSave", "1", {"TempSave"}},
      {"DoCmd", "Other", "9", {"SendTempSave Other"}},
      {"DoMenu", "打印报告", "102", {"DoMenu 打印报告"}},
      {"DoMenu", "没有", "0", {"DoMenu 没有"}},
      {"NoSuchWord", "x", "", {}},
      {"savereport", "", "", {}},  // words compare with case
  };
  for (const Case& c : cases) {
    CFakeHost host;
    EXPECT_EQ(std::string(DoJsCmd(host, c.cmd, c.param, 3)), c.result) << c.cmd << " " << c.param;
    EXPECT_EQ(host.calls, c.calls) << c.cmd << " " << c.param;
  }
}

// The table expects "1" and a logged TempSave from a writable report; here the refusal must come
// before the host's TempSave is reached.
TEST(JsCommand, TempSaveOfAReadOnlyReportAnswersZeroWithoutRunning) {
  CFakeHost host;
  host.readOnly = TRUE;
  EXPECT_EQ(std::string(DoJsCmd(host, "DoCmd", "TempSave", 0)), "0");
  EXPECT_TRUE(host.calls.empty());
}

// Whatever the word does to the mode before inserting, the mode found at the start is set again
// after the insertion, and the HTML template is hidden last.
TEST(JsCommand, FullReportInsertionSetsAndRestoresTheInsertionMode) {
  CFakeHost host;
  host.insertMode = 0;
  // The parts are separated by "<,>", so plain commas and markup can stand inside them:
  // description, impression and a third text. Mode 0 is raised to 1 for the insertion, then put
  // back.
  EXPECT_EQ(std::string(DoJsCmd(host, "CoverReportFull", "描述<,>印象<,><r><I>a</I></r>", 0)), "1");
  std::vector<std::string> expected = {"SetTemplateInsertMode 1",
                                       "InsertDescImpr [描述] [印象] [<r><I>a</I></r>] mode 1",
                                       "SetTemplateInsertMode 0", "HideHtmlTemplate"};
  EXPECT_EQ(host.calls, expected);

  host.calls.clear();
  host.insertMode = 1;
  // Without separators the whole parameter is the description and the other parts stay empty. Mode
  // 1 is not set before the insertion, yet it is still set once after it.
  EXPECT_EQ(std::string(DoJsCmd(host, "InsertReportFull", "只有描述", 0)), "1");
  expected = {"InsertDescImpr [只有描述] [] [] mode 1", "SetTemplateInsertMode 1", "HideHtmlTemplate"};
  EXPECT_EQ(host.calls, expected);

  host.calls.clear();
  host.insertMode = 1;
  // With an insertion that answers 0 the result becomes "0", but the mode is still restored and
  // the template still hidden, so a failure leaves no changed mode behind.
  host.insertAnswer = 0;
  // Splits into d, i, an empty third part and the rest. The rest, "p<,>q", keeps its own separator
  // and goes in front as the paragraph argument.
  EXPECT_EQ(std::string(DoJsCmd(host, "InsertReportFullA", "d<,>i<,><,>p<,>q", 0)), "0");
  expected = {"SetTemplateInsertMode 0", "InsertParaDescImpr [p<,>q] [d] [i] [] mode 0",
              "SetTemplateInsertMode 1", "HideHtmlTemplate"};
  EXPECT_EQ(host.calls, expected);
}

TEST(JsCommand, TheCommandTextSplitsAtACommaAfterTheFirstPosition) {
  CString word;
  int number = -1;
  SplitJsCommandText("12,SaveReportTip", word, number);
  EXPECT_EQ(number, 12);
  EXPECT_EQ(std::string(word), "SaveReportTip");
  // A comma at position 0 is no separator, so it stays part of the word. The variable still holds
  // 12 before this call, so the 0 after it shows that a text without a number resets it.
  SplitJsCommandText(",GetReport", word, number);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(std::string(word), ",GetReport");
  SplitJsCommandText("GetReport", word, number);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(std::string(word), "GetReport");
}

// The two message parameters carry the command text and its parameter as plain text pointers. An
// empty result comes back as 0, a non-empty one as a pointer to a new CString.
TEST(JsCommand, TheMessageAnswerIsANewTextOrNothing) {
  CFakeHost host;
  EXPECT_EQ(AnswerJsCommandMessage(host, (WPARAM) "2,SaveReportTip", (LPARAM) "tip"), 0);
  EXPECT_EQ(host.calls, std::vector<std::string>{"SetToolBoxText 2 tip"});
  host.calls.clear();
  // A null LPARAM counts as an empty parameter, so the log line ends with the blank after the
  // panel number.
  EXPECT_EQ(AnswerJsCommandMessage(host, (WPARAM) "SaveReportTip", 0), 0);  // no number: panel 0
  EXPECT_EQ(host.calls, std::vector<std::string>{"SetToolBoxText 0 "});
  EXPECT_EQ(AnswerJsCommandMessage(host, 0, 0), 0);
  CString* answer = (CString*)AnswerJsCommandMessage(host, (WPARAM) "5,GetUserName", 0);
  ASSERT_TRUE(answer);
  EXPECT_EQ(std::string(*answer), "张医生");
  // The receiver owns the text and must delete it, or each answered message leaks one CString.
  delete answer;
}

// TRUE lets the event go on. With no text from the panels this happens without a question; with a
// text the message box decides, where 0 goes on and 1 stops.
TEST(JsCommand, APanelAnswerToAnEventAsksTheUser) {
  CFakeHost host;
  EXPECT_TRUE(FireJsEvent(host, "BeforeSaveExam", ""));
  EXPECT_EQ(host.calls, std::vector<std::string>{"CallToolBoxFunction BeforeSaveExam []"});
  host.calls.clear();
  host.panelAnswers = "诊断为空\r\n";
  EXPECT_TRUE(FireJsEvent(host, "BeforeSaveExam", ""));  // the count-down presses "是"
  // Only the last call is checked, since the panel call is logged before it; the panels' text
  // reaches the box unchanged, line break included.
  EXPECT_EQ(host.calls.back(), "ShowMsgBox [诊断为空\r\n] [是否继续？] 4 10 0");
  host.msgBoxAnswer = 1;
  EXPECT_FALSE(FireJsEvent(host, "BeforePrint", ""));
}

}  // namespace
