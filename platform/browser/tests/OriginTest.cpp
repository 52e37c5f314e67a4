// Which page addresses reach the script bridge, and the frames of the wire.
#include "../src/BrowserWire.h"
#include <browser/PageOrigins.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <testing/TempFolder.h>

using namespace browserwire;

TEST(BrowserOrigins, OnlyTheAllowedOriginsOfTheWeb) {
  const std::vector<std::string> origins = {"http://his.local:8080"};
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"http://his.local:8080/panel.htm", true},
      {"HTTP://HIS.LOCAL:8080/panel.htm", true},  // scheme and host without regard to case
      {"http://his.local:8080", true},
      {"http://his.local:8080?x=1", true},
      {"http://his.local:80801/", false},
      {"http://his.local:8080.evil.example/", false},
      {"http://his.local:8080@evil.example/", false},
      {"https://his.local:8080/", false},
      {"http://his.local/", false},
      {"file:///his.local:8080/a.htm", false},
      {"about:blank", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(OriginAllowed(c.url, origins), c.allowed) << c.url;
  EXPECT_FALSE(OriginAllowed("http://his.local:8080/", {}));
}

// A local page is judged by the file the engine opens: its address decoded, "..", "." and links
// followed, then inside an allowed folder or not.
TEST(BrowserOrigins, LocalPagesByTheFileTheEngineOpens) {
  suitetest::TempFolder temp("browser-origins");
  const std::string prog = temp / "prog", outside = temp / "outside";
  ASSERT_EQ(mkdir(prog.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((prog + "/sub").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((temp / "progx").c_str(), 0700), 0);
  temp.Write("prog/page.htm", "<p>in</p>");
  temp.Write("prog/sub/a.htm", "<p>in</p>");
  temp.Write("outside/escape.htm", "<p>out</p>");
  temp.Write("progx/page.htm", "<p>beside</p>");
  ASSERT_EQ(symlink(outside.c_str(), (prog + "/out").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/escape.htm").c_str(), (prog + "/escape.htm").c_str()), 0);
  ASSERT_EQ(symlink("sub/a.htm", (prog + "/inner.htm").c_str()), 0);
  const std::vector<std::string> origins = {"file://" + prog + "/"};
  struct Case {
    std::string url;
    bool allowed;
  } cases[] = {
      {"file://" + prog + "/page.htm", true},
      {"file://" + prog + "/sub/a.htm", true},
      {"file://localhost" + prog + "/page.htm", true},
      {"FILE://" + prog + "/page.htm?a=..%2F..#..", true},
      {"file://" + prog + "/sub/%2E%2E/page.htm", true},
      {"file://" + prog + "/inner.htm", true},  // a link that stays inside
      {"file://" + prog + "/%2E%2E%2Foutside/escape.htm", false},
      {"file://" + prog + "/%2e%2e/outside/escape.htm", false},
      {"file://" + prog + "/sub/..%2F..%2Foutside/escape.htm", false},
      {"file://" + prog + "/out/escape.htm", false},  // a folder link out
      {"file://" + prog + "/escape.htm", false},      // a file link out
      {"file://" + prog + "/%00/page.htm", false},
      {"file://" + temp.path() + "/progx/page.htm", false},
      {"file://" + prog, false},  // the folder itself
      {"file://other.host" + prog + "/page.htm", false},
      {"http://127.0.0.1" + prog + "/page.htm", false},
  };
  for (const Case& c : cases) EXPECT_EQ(OriginAllowed(c.url, origins), c.allowed) << c.url;

  EXPECT_EQ(FileUrlPath("file:///a%20b/%E5%BC%A0.htm?x#y"), "/a b/\xE5\xBC\xA0.htm");
  EXPECT_EQ(FileUrlPath("file:///a/%zz%4"), "/a/%zz%4");  // no escape: as written
  EXPECT_EQ(FileUrlPath("http://host/a.htm"), "");
}

TEST(BrowserWire, FramesRoundTripAndBadLengthsBreakOff) {
  Message m{kBridgeCall, {"7", "http://a/", "DoFun", "sa", std::string("s\0b", 3), ""}};
  std::string wire = Encode(m) + Encode(Message{kReady, {}});
  std::string partial = wire.substr(0, 9);
  Message out;
  EXPECT_EQ(Decode(partial, &out), 0);
  EXPECT_EQ(Decode(wire, &out), 1);
  EXPECT_EQ(out.type, kBridgeCall);
  EXPECT_EQ(out.fields, m.fields);
  EXPECT_EQ(Decode(wire, &out), 1);
  EXPECT_EQ(out.type, kReady);
  EXPECT_TRUE(wire.empty());

  std::string huge;
  base::PutU32LE(huge, 0xFFFFFFFFu);
  EXPECT_EQ(Decode(huge, &out), -1);
  std::string inner;  // a field longer than its frame
  base::PutU32LE(inner, 6);
  inner += (char)kEvent;
  base::PutU32LE(inner, 100);
  inner += "x";
  EXPECT_EQ(Decode(inner, &out), -1);
}
