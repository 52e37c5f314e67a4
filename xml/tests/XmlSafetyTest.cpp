// XML from hosts, pages and files must not reach other files or the network through the parser.
#include <xml/XML_PARSER.h>

#include "XmlTestFiles.h"

#include <testing/SmallDisk.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

using lumen::XML_PARSER;

// The marker is written only to files on disk and is never part of the XML handed to the parser.
// Finding it in the parser's output therefore proves that a file was read.
const char kSecret[] = "SECRET-4711";

class XmlSafety : public ::testing::Test {
 protected:
  // The first file holds the bare marker, for references that would include it as text. The second
  // is a DTD whose entity e expands to the marker, for documents that would pull in declarations.
  void SetUp() override {
    secretPath = dir + "/secret.txt";
    WriteBytes(secretPath, kSecret);
    dtdPath = dir + "/evil.dtd";
    WriteBytes(dtdPath, std::string("<!ENTITY e \"") + kSecret + "\">");
  }

  // Everything a caller can read of the document.
  static std::string Everything(XML_PARSER& xml) {
    // The serialised document is complete, but the text and the attributes are those of the
    // current node, so callers repeat this at other cursor positions.
    std::string all = xml.Get_XML().GetString();
    all += xml.Get_TextValue().GetString();
    for (int i = 0; i < xml.GetAttribCount(); ++i) all += xml.GetAttribValue(i).GetString();
    return all;
  }

  suitetest::TempFolder scratch{"xml-safety"};
  // Members are initialised in the order of declaration, so scratch has to stay above dir.
  std::string dir = scratch.path();
  std::string secretPath;
  std::string dtdPath;
};

TEST_F(XmlSafety, ExternalEntitiesAreNotRead) {
  // The routes covered are a file address, a plain path, an external DTD, a parameter entity and
  // an XInclude element.
  const std::string documents[] = {
      "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secretPath + "\">]><r>&x;</r>",
      "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secretPath + "\">]><r><a>&x;</a></r>",
      "<!DOCTYPE r SYSTEM \"" + dtdPath + "\"><r>&e;</r>",
      "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + dtdPath + "\"> %p;]><r>&e;</r>",
      "<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + secretPath +
          "\" parse=\"text\"/></r>",
  };
  for (const std::string& doc : documents) {
    SCOPED_TRACE(doc);
    XML_PARSER xml;
    // Refusing the document is as good as loading it without the file's content.
    if (!xml.Load_XML(doc.c_str())) continue;
    EXPECT_EQ(Everything(xml).find(kSecret), std::string::npos);
    while (xml.Go_to_Child(nullptr, 0)) EXPECT_EQ(Everything(xml).find(kSecret), std::string::npos);
  }
}

TEST_F(XmlSafety, ExternalEntityInAnAttributeIsRefused) {
  XML_PARSER xml;
  const std::string doc = "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secretPath + "\">]><r a=\"&x;\"/>";
  // XML itself forbids external entity references in attribute values, so this has to fail
  // outright and not merely leave the value empty.
  EXPECT_FALSE(xml.Load_XML(doc.c_str()));
  EXPECT_EQ(xml.Get_LastError(), "XML Document FAILED to load");
}

TEST_F(XmlSafety, NoConnectionIsMadeForNetworkReferences) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // The port stays zero from the initialisation above, so the system picks a free one, and
  // getsockname then reads it back for the address.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The system queues incoming connections on a listening socket without any call to accept, so
  // one attempt is enough to make the socket readable.
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x";

  const std::string documents[] = {
      "<!DOCTYPE r SYSTEM \"" + url + ".dtd\"><r/>",
      "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + url + "\">]><r>&x;</r>",
      "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]><r/>",
  };
  for (const std::string& doc : documents) {
    XML_PARSER xml;
    // Whether these documents load does not matter here. Reading the text afterwards gives a
    // parser that resolves entities late its chance to connect.
    xml.Load_XML(doc.c_str());
    xml.Get_TextValue();
  }
  XML_PARSER xml;
  EXPECT_FALSE(xml.Load_XML_Document((url + ".xml").c_str()));

  // Loading is synchronous: a connection attempt would be waiting in the backlog by now.
  pollfd pfd{listener, POLLIN, 0};
  // With a timeout of zero poll returns at once, and a result of 0 means that no connection is
  // waiting.
  EXPECT_EQ(poll(&pfd, 1, 0), 0);
  close(listener);
}

TEST_F(XmlSafety, EntityExpansionBombsDoNotLoad) {
  std::string doc = "<!DOCTYPE r [<!ENTITY a0 \"lol\">";
  // Each level repeats the one before ten times, so a9 would stand for 3 characters times ten to
  // the ninth, or three billion characters, from a very short document.
  for (int i = 1; i < 10; ++i) {
    doc += "<!ENTITY a" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) doc += "&a" + std::to_string(i - 1) + ";";
    doc += "\">";
  }
  doc += "]><r>&a9;</r>";
  XML_PARSER xml;
  EXPECT_FALSE(xml.Load_XML(doc.c_str()));
}

TEST_F(XmlSafety, InternalEntityExpansionIsBounded) {
  const std::string big(100000, 'x');
  std::string refs;
  // With 20000 references to 100000 characters, the attribute and the text would each expand to
  // two billion characters.
  for (int i = 0; i < 20000; ++i) refs += "&a;";
  const std::string doc =
      "<!DOCTYPE r [<!ENTITY a \"" + big + "\">]><r v=\"" + refs + "\">" + refs + "<i>&a;</i></r>";
  XML_PARSER xml;
  // Refusing the document is acceptable; if it loads, the limits below apply.
  if (!xml.Load_XML(doc.c_str())) return;
  EXPECT_LE(xml.Get_TextValue().GetLength(), (1 << 20) + 1);
  EXPECT_LE(xml.GetAttributeValue("v", CString(), 0).GetLength(), (1 << 20) + 1);
  ASSERT_TRUE(xml.Go_to_Child("i", 0));
  // One expansion of 100000 characters is under the limit and has to come back whole, so the limit
  // must not cut ordinary text.
  EXPECT_EQ(xml.Get_TextValue(), big.c_str());
}

TEST_F(XmlSafety, DeepNestingFailsWithoutACrash) {
  std::string doc;
  // Text nested this deeply is refused at load with the usual message, so the caller sees an
  // ordinary failure.
  for (int i = 0; i < 20000; ++i) doc += "<a>";
  for (int i = 0; i < 20000; ++i) doc += "</a>";
  XML_PARSER xml;
  EXPECT_FALSE(xml.Load_XML(doc.c_str()));
  EXPECT_EQ(xml.Get_LastError(), "XML Document FAILED to load");
}

TEST_F(XmlSafety, DeepTreesBuiltThroughTheClassStillSerialise) {
  XML_PARSER xml;
  xml.Reset_XML_Document();
  // Each new node becomes current, so the loop builds a chain 5000 levels deep and not 5000
  // siblings.
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(xml.Add_LastChildNode("a"));
  ASSERT_TRUE(xml.Set_Text("leaf"));
  xml.Go_to_Root();
  EXPECT_EQ(xml.Get_TextValue(), "leaf");
  // Each level adds 7 characters for <a> and </a>, "leaf" adds 4 and the final line break 2, which
  // makes 35006.
  EXPECT_EQ(xml.Get_XML().GetLength(), 5000 * 7 + 4 + 2);
}

}  // namespace

namespace {

// A document saved onto a full disk: the save fails and the file keeps its old content whole.
TEST(XmlSave, FullDiskKeepsTheOldDocument) {
  SUITE_RUN_WITH_PRIVATE_MOUNTS();
  suitetest::TempFolder folder("xml-full");
  // The disk has 65536 bytes: enough for the first small document, but not for the second with its
  // 300000 character attribute.
  suitetest::SmallDisk disk(folder / "disk", 64 * 1024);
  ASSERT_TRUE(disk.Mounted()) << disk.Reason();
  const std::string path = folder / "disk/exam.xml";
  XML_PARSER xml;
  ASSERT_TRUE(xml.Load_XML("<exam><exam_report description=\"old\"/></exam>"));
  ASSERT_TRUE(xml.Save_XML_Document(path.c_str()));
  // The bytes are taken after the successful save, as the state the failed one must leave behind.
  const std::string before = suitetest::ReadFile(path);
  ASSERT_TRUE(
      xml.Load_XML(("<exam><exam_report description=\"" + std::string(300000, 'x') + "\"/></exam>").c_str()));
  EXPECT_FALSE(xml.Save_XML_Document(path.c_str()));
  // The text is part of the system's message for a full disk, so the error must name the actual
  // cause.
  EXPECT_NE(std::string(xml.Get_LastError().GetString()).find("No space"), std::string::npos)
      << xml.Get_LastError().GetString();
  const std::string after = suitetest::ReadFile(path);
  // Comparing inside EXPECT_TRUE keeps a failure from printing both contents; only the sizes are
  // shown.
  EXPECT_TRUE(after == before) << after.size() << " bytes instead of the old " << before.size();
}

}  // namespace
