// Structured reports as HTML: a report made with DCMTK's SR module, its texts escaped.
#include <radix/CDicomImage.h>

#include <gtest/gtest.h>

#include <string>

#include <testing/SyntheticStudies.h>

using namespace radix_test;

TEST(StructuredReport, HtmlWithEveryTextEscaped) {
  const std::string dir = NewFolder("sr");
  ReportSpec spec;
  spec.title = "Chest <CT> Report";
  spec.finding = "Nodule <script>alert(1)</script> & \"spiculated\"";
  spec.codeMeaning = "Mass <b>left</b>";
  spec.measurement = 12.5;
  WriteStructuredReport(dir + "/sr.dcm", spec);
  CDicomImage report;
  // A report has no pixels: opening fails, the attributes stay, the HTML is made from them.
  EXPECT_FALSE(report.OpenFile((dir + "/sr.dcm").c_str()));
  EXPECT_EQ("SR", report.GetDicomInfo()->m_strModality);
  const std::string html = report.GetDicomSRHtml().GetString();
  ASSERT_FALSE(html.empty());
  EXPECT_NE(std::string::npos, html.find("<html"));
  EXPECT_NE(std::string::npos, html.find("Chest &lt;CT&gt; Report"));
  EXPECT_NE(std::string::npos,
            html.find("Nodule &lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;spiculated&quot;"));
  EXPECT_NE(std::string::npos, html.find("Mass &lt;b&gt;left&lt;/b&gt;"));
  EXPECT_NE(std::string::npos, html.find("12.5"));
  EXPECT_EQ(std::string::npos, html.find("<script"));
  EXPECT_EQ(std::string::npos, html.find("<b>left"));
  EXPECT_EQ(std::string::npos, html.find("<CT>"));

  // An image is no report; nor is a file that is not there.
  ImageSpec s = CtSlice(0, 32);
  WriteNative(dir + "/ct.dcm", s);
  CDicomImage ct;
  ASSERT_TRUE(ct.OpenFile((dir + "/ct.dcm").c_str()));
  EXPECT_EQ("", ct.GetDicomSRHtml());
  CDicomImage missing;
  EXPECT_FALSE(missing.OpenFile((dir + "/none.dcm").c_str()));
  EXPECT_EQ("", missing.GetDicomSRHtml());
}
