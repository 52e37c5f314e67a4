// Which page addresses reach the script bridge, and the frames of the wire.
#include "../src/BrowserWire.h"

#include <gtest/gtest.h>

using namespace browserwire;

TEST(BrowserOrigins, OnlyTheAllowedOriginsAndTheFilesBelowTheAllowedFolders) {
  const std::vector<std::string> origins = {"http://his.local:8080", "file:///opt/scrivo/"};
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
      {"https://his.local:8080/", false},
      {"http://his.local/", false},
      {"file:///opt/scrivo/HtmlTemplate.htm", true},
      {"file:///opt/scrivo/plugins/a.htm", true},
      {"file:///opt/Scrivo/HtmlTemplate.htm", false},  // file paths compare exactly
      {"file:///opt/scrivo/../etc/a.htm", false},
      {"file:///tmp/a.htm", false},
      {"about:blank", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(OriginAllowed(c.url, origins), c.allowed) << c.url;
  EXPECT_FALSE(OriginAllowed("http://his.local:8080/", {}));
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
  PutU32(huge, 0xFFFFFFFFu);
  EXPECT_EQ(Decode(huge, &out), -1);
  std::string inner;  // a field longer than its frame
  PutU32(inner, 6);
  inner += (char)kEvent;
  PutU32(inner, 100);
  inner += "x";
  EXPECT_EQ(Decode(inner, &out), -1);
}
