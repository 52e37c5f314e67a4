// The window protocol with a host, from a second process (atelier-host): templates handed over
// as text (empty, sound, not XML, XML that does not parse, none), the host's window with and
// without text, Save sending the template back and falling back to the file dialog when the
// host answers 0 or is gone; and the files: loading through the file dialog, save paths that
// keep their capitals, a save that fails, and dropped files.
#include "AtelierDlgFixture.h"

#include <base/CodePage.h>
#include <controls/ControlsTest.h>
#include <controls/DropFiles.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <testing/Files.h>

namespace ateliertest {
namespace {

namespace fs = std::filesystem;

const std::string kSample = SUITE_SAMPLES_DIR "/report-template/ct_chest.xml";

// The number after "ready " in atelier-host's output: its window.
HWND HostWindowOf(const std::string& out) {
  // The text is 6 characters long, so the number starts at `at + 6`: from "ready 4711" comes 4711.
  // Without that text the result is a null window.
  const size_t at = out.find("ready ");
  return at == std::string::npos ? nullptr : (HWND)(intptr_t)atoll(out.c_str() + at + 6);
}

// Each test starts with the dialog open and one label, "mine", on the canvas. A count of 1 with
// "mine" present thus means that nothing was loaded, and a count of 10 that the sample template
// replaced it.
class AtelierHostTest : public AtelierDlgTest {
 protected:
  void SetUp() override {
    AtelierDlgTest::SetUp();
    Open();
    Add("mine", itLabel, CRect(40, 40, 200, 70), 1, "原来的");
  }
  // Puts the title in front of the arguments, so that the host looks for the window called
  // "Atelier". A test that changes the title calls RunHost itself.
  std::string Host(std::vector<std::string> args) {
    args.insert(args.begin(), {"--title", "Atelier"});
    return RunHost(args);
  }
  static bool Has(const std::string& out, const std::string& line) {
    return out.find(line) != std::string::npos;
  }
  CString Title() {
    CString t;
    dlg->GetWindowText(t);
    return t;
  }
};

// An empty text is answered with 0 and the canvas stays, yet the dialog remembers "<REPORT />" in
// its place. That text is not empty, and a stored host template is what makes Save answer the
// host.
TEST_F(AtelierHostTest, AnEmptyTemplateMakesHostModeWithoutLoading) {
  const std::string out = Host({"host", "load-text", ""});
  EXPECT_TRUE(Has(out, "sent 102 1")) << out;
  EXPECT_TRUE(Has(out, "sent 50 0")) << out;
  EXPECT_EQ(CString("<REPORT />"), dlg->m_strHostTemplate);
  EXPECT_EQ(HostWindowOf(out), dlg->m_hHostWnd);
  EXPECT_EQ(1, canvas->GetItemCount());
  EXPECT_NE(nullptr, Item("mine"));
}

// The item is selected first so that the load has a selection to clear: its id belongs to an item
// that is gone afterwards.
TEST_F(AtelierHostTest, ATemplateFromTheHostIsLoadedAndKept) {
  ClickItem(Item("mine"));
  const std::string out = Host({"load", kSample});
  EXPECT_TRUE(Has(out, "sent 50 1")) << out;
  EXPECT_EQ(10, canvas->GetItemCount());
  EXPECT_EQ(nullptr, Item("mine"));
  // Sent as GBK text: the file is UTF-8.
  EXPECT_EQ(base::Utf8ToAnsi(suitetest::ReadFile(kSample)), dlg->m_strHostTemplate);
  EXPECT_EQ(0, dlg->m_arrSelItems.GetSize());
  // The title is not the host's business.
  EXPECT_EQ(CString("Atelier"), Title());
}

// The cases share one dialog, so each must leave the canvas, the selection and the empty host
// template as the one before found them. The three texts differ in which end looks like XML.
TEST_F(AtelierHostTest, TextThatIsNoTemplateLeavesTheCanvasAsItWas) {
  ClickItem(Item("mine"));
  const struct {
    const char* text;
    const char* why;
  } cases[] = {{"abc", "neither '<' first nor '>' last"},
               {"abc>", "ends in '>' but does not parse"},
               {"<REPORT", "begins with '<' but does not parse"}};
  for (const auto& c : cases) {
    const std::string out = Host({"load-text", c.text});
    EXPECT_TRUE(Has(out, "sent 50 0")) << c.why << "\n" << out;
    EXPECT_EQ(1, canvas->GetItemCount()) << c.why;
    EXPECT_NE(nullptr, Item("mine")) << c.why;
    EXPECT_TRUE(dlg->m_strHostTemplate.IsEmpty()) << c.why;
    EXPECT_EQ(1, dlg->m_arrSelItems.GetSize()) << c.why;
  }
  const std::string out = Host({"load-none"});
  EXPECT_TRUE(Has(out, "sent 50 0")) << out;
  EXPECT_EQ(1, canvas->GetItemCount());
}

// The second run sends no window and must not wipe the first one, which is why the handle is
// compared with the value from the first run, though that process has ended.
TEST_F(AtelierHostTest, TheHostWindowComesAsTextAndNothingWithoutIt) {
  std::string out = Host({"host"});
  EXPECT_TRUE(Has(out, "sent 102 1")) << out;
  const HWND first = HostWindowOf(out);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, dlg->m_hHostWnd);
  out = Host({"host-none", "activate"});
  EXPECT_TRUE(Has(out, "sent 102 1")) << out;
  EXPECT_TRUE(Has(out, "sent 1 1")) << out;
  EXPECT_EQ(first, dlg->m_hHostWnd);
  // Without a host template nothing is sent back.
  EXPECT_EQ(0, dlg->SendTemplateToHost());
}

TEST_F(AtelierHostTest, SaveSendsTheEditedTemplateToTheHost) {
  const std::string file = temp / "from-host.xml";
  // The commands run in the order given: the window must be known and the template loaded before
  // the Save button is pressed, and the host then waits up to 5000 ms for the text to come back.
  const std::string out = Host(
      {"--out", file, "host", "load", kSample, "press", std::to_string(IDC_SAVE), "wait-for-save", "5000"});
  EXPECT_TRUE(Has(out, "got 52 ")) << out;
  EXPECT_FALSE(Has(out, "timeout")) << out;
  // An empty dialog list shows that Save did not fall back to a file.
  EXPECT_TRUE(ui::test::ShownDialogs().empty());
  const std::string saved = suitetest::ReadFile(file);
  EXPECT_NE(std::string::npos, saved.find("<POSITION>(233,40,533,80)</POSITION>")) << saved;
  // Written as UTF-8.
  EXPECT_NE(std::string::npos, saved.find(base::AnsiToUtf8(CString("胸部CT检查报告")))) << saved;
  // The dialog keeps the text it sent as its new host template, so both sides hold the same edit;
  // the file is UTF-8 and is turned back before comparing.
  EXPECT_EQ(base::Utf8ToAnsi(saved), dlg->m_strHostTemplate);
}

TEST_F(AtelierHostTest, AHostAnsweringZeroMakesSaveAskForAFile) {
  // Queued before the host runs, because the file dialog opens while RunHost is still serving
  // messages. Cancel ends it without writing a file.
  ui::test::AnswerDialog(ui::test::DialogAnswer{IDCANCEL});
  const std::string out = Host({"--answer", "0", "host", "load", kSample, "press", std::to_string(IDC_SAVE)});
  EXPECT_TRUE(Has(out, "got 52 ")) << out;
  const auto dialogs = ui::test::ShownDialogs();
  ASSERT_EQ(1u, dialogs.size()) << out;
  EXPECT_EQ(CString("file save"), dialogs[0].kind);
  EXPECT_EQ(CString("XML(*.xml)|*.xml|XMS(*.xms)|*.xms|"), dialogs[0].text);
}

// The host process has ended when Host returns, but its window handle is still stored in the
// dialog. Save must notice that the window no longer answers, not merely that a handle exists.
TEST_F(AtelierHostTest, AHostThatIsGoneMakesSaveAskForAFile) {
  const std::string out = Host({"host", "load", kSample});
  EXPECT_TRUE(Has(out, "sent 50 1")) << out;
  ASSERT_NE(nullptr, dlg->m_hHostWnd);
  ui::test::AnswerDialog(ui::test::DialogAnswer{IDCANCEL});
  ui::test::Click(dlg->GetDlgItem(IDC_SAVE)->m_hWnd, CPoint(5, 5));
  ASSERT_EQ(1u, ui::test::ShownDialogs().size());
  EXPECT_EQ(CString("file save"), ui::test::ShownDialogs()[0].kind);
}

// RunHost is called without a title here, so the editor's changed title cannot help or hinder the
// search. The second run does give a title, and that one then decides.
TEST_F(AtelierHostTest, TheHostFindsTheEditorByItsPropertyWhateverItsTitle) {
  dlg->SetWindowText("其他标题");
  const std::string out = RunHost({"activate"});
  EXPECT_TRUE(Has(out, "window ")) << out;
  EXPECT_TRUE(Has(out, "sent 1 1")) << out;
  // With a title that no window has, the host finds nothing.
  const std::string none = RunHost({"--title", "没有这个窗口", "activate"});
  EXPECT_TRUE(Has(none, "gone")) << none;
}

// ---- files ----

TEST_F(AtelierHostTest, LoadTakesTheFileTheDialogChoseAndEndsHostMode) {
  // Host mode is switched on first, so that its end after the load can be seen in the emptied host
  // template.
  Host({"host", "load-text", ""});
  ASSERT_FALSE(dlg->m_strHostTemplate.IsEmpty());
  ui::test::DialogAnswer answer;
  answer.path = kSample.c_str();
  ui::test::AnswerDialog(answer);
  ui::test::Click(dlg->GetDlgItem(IDC_LOAD)->m_hWnd, CPoint(5, 5));
  const auto dialogs = ui::test::ShownDialogs();
  ASSERT_EQ(1u, dialogs.size());
  EXPECT_EQ(CString("file open"), dialogs[0].kind);
  EXPECT_EQ(CString("Style(*.xml;*.xms)|*.xml;*.xms|"), dialogs[0].text);
  EXPECT_EQ(10, canvas->GetItemCount());
  EXPECT_EQ(CString(kSample.c_str()), Title());
  EXPECT_EQ(CString(kSample.c_str()), dlg->m_strFilePath);
  EXPECT_TRUE(dlg->m_strHostTemplate.IsEmpty());
  // Save now goes to a file, the loaded one offered.
  ui::test::AnswerDialog(ui::test::DialogAnswer{IDCANCEL});
  ui::test::Click(dlg->GetDlgItem(IDC_SAVE)->m_hWnd, CPoint(5, 5));
  // The list of shown dialogs grows over the test: one for Load and one for Save. A Save that
  // still went to the host would leave it at 1.
  EXPECT_EQ(2u, ui::test::ShownDialogs().size());
}

// Host mode and a selection are set up beforehand because a failed load has to keep both, along
// with the title and the file path.
TEST_F(AtelierHostTest, AFileThatDoesNotLoadChangesNothing) {
  Host({"host", "load-text", ""});
  ClickItem(Item("mine"));
  suitetest::WriteFile(temp / "broken.xml", "<REPORT><ITEM_0>");
  ui::test::DialogAnswer answer;
  answer.path = (temp / "broken.xml").c_str();
  ui::test::AnswerDialog(answer);
  ui::test::Click(dlg->GetDlgItem(IDC_LOAD)->m_hWnd, CPoint(5, 5));
  EXPECT_EQ(1, canvas->GetItemCount());
  EXPECT_EQ(CString("Atelier"), Title());
  EXPECT_TRUE(dlg->m_strFilePath.IsEmpty());
  EXPECT_EQ(CString("<REPORT />"), dlg->m_strHostTemplate);
  EXPECT_EQ(1, dlg->m_arrSelItems.GetSize());
}

// The folder's own name has a dot and capitals. Looking for the extension in the whole path would
// take ".v2/ChestCT" for one and add no ".xml"; the capitals show whether the path was lower-cased
// on the way.
TEST_F(AtelierHostTest, SavePathsKeepTheirCapitalsAndGetXmlWhenTheyHaveNoExtension) {
  fs::create_directories(temp / "Templates.v2");
  const struct {
    std::string chosen, written;
    bool attributeForm;
  } cases[] = {{temp / "Templates.v2/ChestCT", temp / "Templates.v2/ChestCT.xml", false},
               {temp / "Templates.v2/Chest.XML", temp / "Templates.v2/Chest.XML", false},
               {temp / "Templates.v2/Chest.Xms", temp / "Templates.v2/Chest.Xms", true}};
  for (const auto& c : cases) {
    ui::test::DialogAnswer answer;
    answer.path = c.chosen.c_str();
    ui::test::AnswerDialog(answer);
    ui::test::Click(dlg->GetDlgItem(IDC_SAVE)->m_hWnd, CPoint(5, 5));
    const std::string saved = suitetest::ReadFile(c.written);
    ASSERT_FALSE(saved.empty()) << c.written;
    // Compares two truths, so it checks both directions: the version mark must be there for the
    // .Xms path and must be missing for the other two.
    EXPECT_EQ(c.attributeForm, saved.find("VERSION=\"2.0\"") != std::string::npos) << c.written;
    EXPECT_NE(std::string::npos, saved.find("mine")) << c.written;
  }
  // Nothing was written under a lower-cased name.
  EXPECT_FALSE(fs::exists(temp / "templates.v2"));
  EXPECT_TRUE(ui::test::ShownMessageBoxes().empty());
  EXPECT_EQ(CString("Atelier"), Title());
}

// The parent folders do not exist, so the file cannot be created.
TEST_F(AtelierHostTest, ASaveThatFailsSaysWhy) {
  ui::test::DialogAnswer answer;
  answer.path = (temp / "no/such/folder/x.xml").c_str();
  ui::test::AnswerDialog(answer);
  ui::test::Click(dlg->GetDlgItem(IDC_SAVE)->m_hWnd, CPoint(5, 5));
  const auto boxes = ui::test::ShownMessageBoxes();
  ASSERT_EQ(1u, boxes.size());
  // Position 0 means that the message starts with this text; the length check after it makes sure
  // that a reason follows.
  EXPECT_EQ(0, boxes[0].text.Find("保存失败:"));
  EXPECT_GT(boxes[0].text.GetLength(), CString("保存失败:").GetLength());
}

TEST_F(AtelierHostTest, DroppedFilesLoadTheFirstTemplateThatLoads) {
  // An attribute-form template with capitals in its extension.
  ASSERT_EQ(1, canvas->SaveReport((temp / "Saved.XMS").c_str(), nullptr));
  // Swaps "mine" for the ten sample items, so that the drop below has something to change: back to
  // 1 item if Saved.XMS was loaded.
  ASSERT_EQ(1, canvas->LoadReport(kSample.c_str(), 1));
  ASSERT_EQ(10, canvas->GetItemCount());
  // The content would parse as a template, so it is the .txt name that has to keep this file out.
  suitetest::WriteFile(temp / "notes.txt", "<REPORT/>");
  ASSERT_TRUE(ui::DropFilesOn(dlg->m_hWnd, {temp / "notes.txt", temp / "Saved.XMS"}));
  EXPECT_EQ(1, canvas->GetItemCount());
  EXPECT_NE(nullptr, Item("mine"));
  EXPECT_EQ(CString((temp / "Saved.XMS").c_str()), Title());
  // Two files where the first does not load: the second is taken, and the loop ends there.
  suitetest::WriteFile(temp / "broken.xml", "<REPORT><ITEM_0>");
  fs::copy_file(kSample, temp / "good.xml");
  // The outcome tells the files apart: good.xml gives 10 items, and going on to Saved.XMS would
  // have left 1.
  ASSERT_TRUE(ui::DropFilesOn(dlg->m_hWnd, {temp / "broken.xml", temp / "good.xml", temp / "Saved.XMS"}));
  EXPECT_EQ(10, canvas->GetItemCount());
  EXPECT_EQ(CString((temp / "good.xml").c_str()), Title());
  EXPECT_EQ(CString((temp / "good.xml").c_str()), dlg->m_strFilePath);
  // A name too long for the dialog's buffer is passed over, not cut into another file's name.
  const std::string longName = temp / (std::string(520, 'n') + ".xml");
  // The name alone has 520 + 4 = 524 characters. The title still showing good.xml proves that the
  // drop changed nothing.
  ASSERT_TRUE(ui::DropFilesOn(dlg->m_hWnd, {longName}));
  EXPECT_EQ(CString((temp / "good.xml").c_str()), Title());
}

}  // namespace
}  // namespace ateliertest
