// VqViewSetting.xml: the store's reading and writing rules, and how the frame applies, collects
// and writes it.
#include "FrameTestSupport.h"

#include <frame/VqViewSetting.h>

#include <display/CornerTexts.h>
#include <display/OpticFrame.h>

#include <gtest/gtest.h>

#include <testing/Files.h>

using frametest::FrameHost;
using frametest::LibraryFolder;
using frametest::OpenDecoded;
using frametest::WriteStudy;

// A sub id of -1 means the item itself. Sub values live in an array that an item gets only once
// one of them is set.
TEST(ViewSettingStore, InitValuesAndTheirRanges) {
  CVqViewSetting store;
  // Starting from \"x\" shows that GetInit really overwrites the output with an empty text.
  CString out = "x";
  EXPECT_EQ(1, store.GetInit(3, -1, out));
  EXPECT_EQ(CString(""), out) << "an id in range exists, empty";
  EXPECT_EQ(0, store.GetInit(10, 1, out)) << "no sub array yet";
  // Ids 29 and -1 are out of range for an item, and 15 is for a sub value; each is refused with 0
  // and nothing is stored.
  EXPECT_EQ(0, store.SetInit(29, -1, "1"));
  EXPECT_EQ(0, store.SetInit(-1, -1, "1"));
  EXPECT_EQ(0, store.SetInit(10, 15, "1"));
  // Setting the last sub value creates the whole array, so sub 2, never set, can be read as empty
  // afterwards.
  EXPECT_EQ(1, store.SetInit(10, 14, "7"));
  EXPECT_EQ(1, store.GetInit(10, 2, out));
  EXPECT_EQ(CString(""), out);
  EXPECT_EQ(1, store.GetInit(10, 14, out));
  EXPECT_EQ(CString("7"), out);
}

// The second argument of FindDisplayFormat chooses what happens when the modality has no item: 0
// gives null, 1 gives the \"*\" item itself, and 2 adds a copy of the \"*\" item under the
// modality and returns that.
TEST(ViewSettingStore, DisplayFormatItemsAndTheStarItem) {
  CVqViewSetting store;
  CVqViewSetting::stDisplayFormat star;
  // The blanks are trimmed on adding, or the later lookups of \"*\" would miss this item.
  star.strModality = " * ";
  star.strDisplayFormat = "STANDARD\\2,2";
  star.nViewMode = 1;
  star.arrWL.Add("Default 400,40");
  star.strFuns = "21,1";
  ASSERT_NE(nullptr, store.AddDisplayFormat(star));
  CVqViewSetting::stDisplayFormat empty;
  empty.strModality = "CT";
  EXPECT_EQ(nullptr, store.AddDisplayFormat(empty)) << "no display format";

  EXPECT_EQ(nullptr, store.FindDisplayFormat("CT", 0));
  EXPECT_EQ(CString("*"), store.FindDisplayFormat("CT", 1)->strModality);
  EXPECT_EQ(CString("*"), store.FindDisplayFormat("  ", 0)->strModality) << "an empty modality is \"*\"";
  // Still one item: the refused CT item and the lookups with 0 and 1 added nothing.
  EXPECT_EQ(1, store.GetDisplayFormatCount());
  // The copy carries the layout, presets and functions of \"*\", and only the modality differs, in
  // its trimmed form.
  CVqViewSetting::stDisplayFormat* ct = store.FindDisplayFormat(" CT ", 2);
  ASSERT_NE(nullptr, ct);
  EXPECT_EQ(CString("CT"), ct->strModality);
  EXPECT_EQ(CString("STANDARD\\2,2"), ct->strDisplayFormat);
  EXPECT_EQ(1, ct->arrWL.GetSize());
  EXPECT_EQ(CString("21,1"), ct->strFuns);
  EXPECT_EQ(2, store.GetDisplayFormatCount());
  EXPECT_EQ(ct, store.FindDisplayFormat("CT", 2)) << "found, not copied again";
  EXPECT_EQ(nullptr, CVqViewSetting().FindDisplayFormat("CT", 2)) << "no \"*\" item to copy";

  // The update has no presets and no functions on purpose, to show that fields left empty replace
  // the old ones too.
  CVqViewSetting::stDisplayFormat update;
  update.strModality = "CT";
  update.strDisplayFormat = "ROW\\1,3";
  // Adding a modality that is already there changes its item in place, so pointers handed out
  // earlier, such as ct, still lead to it.
  EXPECT_EQ(ct, store.AddDisplayFormat(update));
  EXPECT_EQ(CString("ROW\\1,3"), ct->strDisplayFormat);
  EXPECT_EQ(0, ct->arrWL.GetSize()) << "all fields are overwritten";
}

TEST(ViewSettingStore, FileRoundTripWithoutDuplicatePresets) {
  suitetest::TempFolder folder("lumen-setting");
  const std::string path = folder / "VqViewSetting.xml";
  // Mixes good entries with ones that must be dropped: item 40 and sub 20 are out of range, and
  // one Item has a blank ID. The CT item uses lower-case attribute names, which are read as well.
  // The last item names CT again without D, and so must not disturb the first one.
  suitetest::WriteFile(
      path,
      "<VqViewSetting><Init><Item ID=\"3\" Value=\"1\"/><Item ID=\"40\" Value=\"9\"/>"
      "<Item ID=\"10\" Value=\"\"><Sub ID=\"1\" Value=\"4\"/><Sub ID=\"20\" Value=\"4\"/></Item>"
      "<Item ID=\"\" Value=\"x\"><Sub ID=\"2\" Value=\"5\"/></Item></Init>"
      "<DisplayFormat><Item m=\"CT\" d=\"STANDARD\\2,2\" v=\"1\" funs=\"21,4\">"
      "<W>Lung 1500,-600</W><W>,bad</W><W>nocomma</W></Item>"
      "<Item M=\"MR\"/><Item D=\"STANDARD\\1,1\"/><Item M=\" \" D=\"STANDARD\\1,1\"/>"
      "<Item M=\" CT \" Funs=\"21,4\"/></DisplayFormat></VqViewSetting>");
  CVqViewSetting store;
  ASSERT_EQ(1, store.Load("", path.c_str()));
  // The second load goes into the store already filled by the first, which is where a preset could
  // be added twice.
  ASSERT_EQ(1, store.Load("", path.c_str()));
  CString value;
  store.GetInit(3, -1, value);
  EXPECT_EQ(CString("1"), value);
  store.GetInit(10, 1, value);
  EXPECT_EQ(CString("4"), value);
  EXPECT_EQ(0, store.GetInit(10, 20, value));
  ASSERT_EQ(1, store.GetDisplayFormatCount()) << "items without M (blank counts) or D are dropped";
  CVqViewSetting::stDisplayFormat* ct = store.FindDisplayFormat("CT", 0);
  ASSERT_NE(nullptr, ct) << "a modality is read trimmed";
  EXPECT_EQ(CString("21,4"), ct->strFuns);
  // \",bad\" does have a comma but no name before it, and it is not kept either, so of the three
  // texts only the first remains.
  ASSERT_EQ(1, ct->arrWL.GetSize()) << "loading twice adds no preset twice; texts without \",\" are skipped";
  EXPECT_EQ(CString("Lung 1500,-600"), ct->arrWL[0]);

  CString text;
  const std::string out = folder / "out.xml";
  // Save hands the XML back in text as well as writing it to the file; the two are read back
  // separately below.
  ASSERT_EQ(1, store.Save(text, out.c_str()));
  EXPECT_GE(text.Find("<VqViewSetting>"), 0);
  CVqViewSetting back;
  // The path leads nowhere, so a result of 1 can come only from the text.
  ASSERT_EQ(1, back.Load(text, "/nonexistent/VqViewSetting.xml")) << "the cached text is read first";
  CVqViewSetting fromFile;
  ASSERT_EQ(1, fromFile.Load("", out.c_str()));
  for (CVqViewSetting* s : {&back, &fromFile}) {
    s->GetInit(10, 1, value);
    EXPECT_EQ(CString("4"), value);
    ASSERT_NE(nullptr, s->FindDisplayFormat("CT", 0));
    EXPECT_EQ(CString("STANDARD\\2,2"), s->FindDisplayFormat("CT", 0)->strDisplayFormat);
    EXPECT_EQ(1, s->FindDisplayFormat("CT", 0)->nViewMode);
    EXPECT_EQ(1, s->FindDisplayFormat("CT", 0)->arrWL.GetSize());
  }
  EXPECT_EQ(0, CVqViewSetting().Load("", (folder / "missing.xml").c_str()));
  EXPECT_EQ(0, store.Save(text, (folder / "no/such/folder/x.xml").c_str())) << "a failed write is reported";
}

namespace {

// Each test gets its own library folder, so the settings file that one test writes cannot reach
// another. A test writes that file before CreateFrame, since the frame applies it while it is
// being created.
class FrameSettings : public ::testing::Test {
 protected:
  void TearDown() override {
    // Some tests close the frame themselves to set off the write at closing, and then there is no
    // window left to destroy.
    if (host.frame.GetSafeHwnd()) host.frame.DestroyWindow();
    // Done after the frame is gone, because the frame was given a pointer to this manager.
    display::FreeDicomInfoMakerMgr(&manager);
  }
  std::string SettingsFile() { return suitetest::ReadFile(lib.Path("VqViewSetting.xml")); }
  LibraryFolder lib;
  suitetest::TempFolder data{"lumen-frame-data"};
  CStoreManager manager;
  FrameHost host;
};

}  // namespace

// The ids that the file leaves out are applied as empty texts, which count as 0 for the numeric
// settings. Text and mouse settings behave differently, as the layout and the mouse slot show.
TEST_F(FrameSettings, EveryIdInRangeIsAppliedEvenWhenTheFileOnlyNamesOne) {
  lib.Write("VqViewSetting.xml", "<VqViewSetting><Init><Item ID=\"3\" Value=\"0\"/></Init></VqViewSetting>");
  ASSERT_TRUE(host.CreateFrame());
  COpticFrame* grid = host.frame.GetActiveViewFrame();
  EXPECT_EQ(VqViewModeImage, grid->GetViewMode());
  EXPECT_EQ(CString("STANDARD\\3,2"), grid->GetDisplayFormat()) << "an empty layout is refused by the grid";
  EXPECT_EQ(0, grid->GetOpRelateMode());
  EXPECT_EQ(0, grid->GetImageChangeRelateMode());
  EXPECT_EQ(0, grid->GetOverLayContinueDrawing());
  EXPECT_EQ(0, grid->GetBaseWLStep());
  EXPECT_EQ(3, grid->GetMouseFunction(1)) << "mouse slots without a sub array keep their binding";
}

TEST_F(FrameSettings, AViewModeOtherThanZeroOrOneIsIgnored) {
  lib.Write("VqViewSetting.xml", "<VqViewSetting><Init><Item ID=\"3\" Value=\"2\"/></Init></VqViewSetting>");
  ASSERT_TRUE(host.CreateFrame());
  // The series mode is what the grid has without a usable setting, so the 2 has changed nothing.
  EXPECT_EQ(VqViewModeSeries, host.frame.GetActiveViewFrame()->GetViewMode());
}

TEST_F(FrameSettings, ClosingWritesTheActiveGridAndTheLayoutOfItsModality) {
  lib.Write("VqViewSetting.xml",
            "<VqViewSetting><DisplayFormat><Item M=\"*\" D=\"STANDARD\\1,1\" V=\"1\" Funs=\"\"/>"
            "</DisplayFormat></VqViewSetting>");
  ASSERT_TRUE(host.CreateFrame());
  CVqMainFrame& frame = host.frame;
  frame.SetStoreManager(&manager);
  OpenDecoded(manager, WriteStudy(data, "ct", "CT"));
  // Four commands parted by semicolons: the layout, function 4 on the left button, function 2 on
  // button 2, and a window-level step of 6. The comma inside the layout belongs to its parameter.
  frame.DoFuns("1,STANDARD\\2,2;10,1,4;10,2,2;18,6");
  EXPECT_EQ(1, frame.DoFuns("26"));
  // This comes after the save by command 26, so it is the write at closing that has to keep 4
  // rather than 6 for the left button.
  frame.DoFuns("10,1,6");  // overlay drawing on the left button at closing
  frame.DestroyWindow();

  // A fresh store reads the file from the disk, so nothing held in the frame's memory can hide a
  // missing write.
  CVqViewSetting written;
  ASSERT_EQ(1, written.Load("", lib.Path("VqViewSetting.xml").c_str()));
  CString value;
  written.GetInit(1, -1, value);
  EXPECT_EQ(CString("STANDARD\\2,2"), value);
  written.GetInit(10, 1, value);
  EXPECT_EQ(CString("4"), value) << "the binding before overlay drawing is kept";
  written.GetInit(10, 2, value);
  EXPECT_EQ(CString("2"), value);
  written.GetInit(18, -1, value);
  EXPECT_EQ(CString("6"), value);
  ASSERT_NE(nullptr, written.FindDisplayFormat("CT", 0));
  EXPECT_EQ(CString("STANDARD\\2,2"), written.FindDisplayFormat("CT", 0)->strDisplayFormat);
  // The new layout went to CT, the modality of the open study, and the general item keeps its own.
  EXPECT_EQ(CString("STANDARD\\1,1"), written.FindDisplayFormat("*", 0)->strDisplayFormat);
}

TEST_F(FrameSettings, NothingIsWrittenWhenSavingIsNotAllowed) {
  const std::string before = "<VqViewSetting><Init><Item ID=\"18\" Value=\"3\"/></Init></VqViewSetting>";
  lib.Write("VqViewSetting.xml", before);
  ASSERT_TRUE(host.CreateFrame());
  CVqMainFrame& frame = host.frame;
  frame.SetAllowSaveSetting(0);
  frame.SetStoreManager(&manager);
  OpenDecoded(manager, WriteStudy(data, "ct", "CT"));
  frame.DoFuns("18,9");
  // Command 26 still answers 1 although the file is left alone, so its result does not tell
  // whether anything was written.
  EXPECT_EQ(1, frame.DoFuns("26"));
  // Collecting into memory still happens.
  EXPECT_EQ(1, frame.SaveViewSetting(1));
  CString value;
  frame.GetViewSetting()->GetInit(18, -1, value);
  EXPECT_EQ(CString("9"), value);
  frame.DestroyWindow();
  // Compared as whole text: even a rewrite with the same values could differ from the original and
  // would be noticed here.
  EXPECT_EQ(before, SettingsFile());
}

TEST_F(FrameSettings, AStarCopyMadeForPresetsIsWrittenUnderTheModality) {
  lib.Write("VqViewSetting.xml",
            "<VqViewSetting><DisplayFormat><Item M=\"*\" D=\"STANDARD\\1,1\" V=\"1\" Funs=\"\"><W>Any "
            "100,10</W></Item>"
            "</DisplayFormat></VqViewSetting>");
  ASSERT_TRUE(host.CreateFrame());
  CVqMainFrame& frame = host.frame;
  frame.SetStoreManager(&manager);
  OpenDecoded(manager, WriteStudy(data, "mr", "MR"));
  // The file has no MR item, so asking for the presets makes one from \"*\", together with its
  // single preset.
  ASSERT_NE(nullptr, frame.GetWLArray());
  EXPECT_EQ(1, frame.DoFuns("26"));
  CVqViewSetting written;
  ASSERT_EQ(1, written.Load("", lib.Path("VqViewSetting.xml").c_str()));
  ASSERT_NE(nullptr, written.FindDisplayFormat("MR", 0));
  // The preset shows that the item is the copy of \"*\" and not one made from the current layout
  // alone.
  EXPECT_EQ(1, written.FindDisplayFormat("MR", 0)->arrWL.GetSize());
  EXPECT_FALSE(frame.GetViewSettingText().IsEmpty());
}

TEST_F(FrameSettings, ANewSettingsPathIsReadAfreshTheSamePathKeepsTheCachedText) {
  lib.Write("VqViewSetting.xml", "<VqViewSetting><Init><Item ID=\"18\" Value=\"3\"/></Init></VqViewSetting>");
  lib.Write("other.xml", "<VqViewSetting><Init><Item ID=\"18\" Value=\"8\"/></Init></VqViewSetting>");
  ASSERT_TRUE(host.CreateFrame());
  CVqMainFrame& frame = host.frame;
  frame.SetStoreManager(&manager);
  OpenDecoded(manager, WriteStudy(data, "ct", "CT"));
  // Sets the step to 5 and saves, which fills the cached text. From here the cache holds 5,
  // VqViewSetting.xml no longer holds 3, and other.xml holds 8.
  frame.DoFuns("18,5;26");
  const CString cached = frame.GetViewSettingText();
  ASSERT_FALSE(cached.IsEmpty());
  // Setting the path it already has must not throw the cache away.
  frame.SetViewSettingPath(frame.GetViewSettingPath());
  EXPECT_EQ(cached, frame.GetViewSettingText());
  frame.SetViewSettingPath(lib.Path("other.xml").c_str());
  EXPECT_TRUE(frame.GetViewSettingText().IsEmpty());
  EXPECT_EQ(1, frame.LoadViewSetting(0));
  // 8 stands only in other.xml; a stale cache would have given 5.
  EXPECT_EQ(8, frame.GetActiveViewFrame()->GetBaseWLStep());
}

TEST_F(FrameSettings, AFailedWriteKeepsTheChangesMarked) {
  ASSERT_TRUE(host.CreateFrame());
  CVqMainFrame& frame = host.frame;
  // The folders do not exist, so the file cannot be created and the save has to fail.
  frame.SetViewSettingPath((lib.folder / "missing/folder/VqViewSetting.xml").c_str());
  frame.SetSettingChanged(1);
  EXPECT_EQ(0, frame.SaveViewSetting(0));
  // The mark must outlive a failed save, or the changes would look saved and a later save could
  // pass them over.
  EXPECT_EQ(1, frame.GetSettingChanged());
  frame.SetViewSettingPath(lib.Path("VqViewSetting.xml").c_str());
  EXPECT_EQ(1, frame.SaveViewSetting(0));
  // Only the write that succeeded clears the mark.
  EXPECT_EQ(0, frame.GetSettingChanged());
  EXPECT_NE(std::string::npos, SettingsFile().find("VqViewSetting"));
}
