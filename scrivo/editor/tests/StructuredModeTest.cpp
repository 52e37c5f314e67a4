// The structured-report switch of an examination document.
#include <editor/StructuredMode.h>

#include <editor/ExamDocument.h>
#include <xml/XML_PARSER.h>

#include <gtest/gtest.h>

namespace {

// Loads small examination documents from strings and checks what the switch writes into sr_report
// and when switching is allowed at all. The calls of the first test build on one document, so
// their order matters: sr_report is absent at first, the first call with a name and a directory
// creates it, and it stays there after switching off.
TEST(StructuredMode, TheSwitchWritesSrReportOnlyWhenItChanges) {
  folio::XML_PARSER doc;
  ASSERT_TRUE(doc.Load_XML("<exam><info URLDir=\"http://his/sr\"/><exam_report/></exam>"));
  EXPECT_TRUE(StructuredModeAllowed(doc));
  // An empty name without sr_report: nothing to switch off.
  EXPECT_EQ(SetStructuredMode(doc, "", ""), kStructuredModeUnchanged);
  EXPECT_FALSE(GoToExamElement(doc, "sr_report"));

  EXPECT_EQ(SetStructuredMode(doc, "甲状腺", "sr\\thyroid"), kStructuredModeChanged);
  EXPECT_EQ(std::string(GetExamValue(doc, "sr_report", "sr_use")), "1");
  EXPECT_EQ(std::string(GetExamValue(doc, "sr_report", "sr_name")), "甲状腺");
  EXPECT_EQ(std::string(GetExamValue(doc, "sr_report", "sr_dir")), "sr\\thyroid");
  EXPECT_EQ(SetStructuredMode(doc, "甲状腺", "sr\\thyroid"), kStructuredModeUnchanged);  // no reopening

  // The directory decides here: with the name kept but the directory empty, sr_use goes from 1 to
  // 0.
  EXPECT_EQ(SetStructuredMode(doc, "甲状腺", ""), kStructuredModeChanged);
  EXPECT_EQ(std::string(GetExamValue(doc, "sr_report", "sr_use")), "0");
}

TEST(StructuredMode, AnExaminationWithoutAReportModeAddressIsRefused) {
  folio::XML_PARSER doc;
  ASSERT_TRUE(doc.Load_XML("<exam><info URLDir=\"\"/></exam>"));
  EXPECT_FALSE(StructuredModeAllowed(doc));
  // A missing URLDir attribute counts like an empty one.
  ASSERT_TRUE(doc.Load_XML("<exam><info/></exam>"));
  EXPECT_FALSE(StructuredModeAllowed(doc));
  ASSERT_TRUE(doc.Load_XML("<exam><exam_report/></exam>"));
  EXPECT_TRUE(StructuredModeAllowed(doc));  // no info at all: nothing says no
}

}  // namespace
