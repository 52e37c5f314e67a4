/*
 * Checks how CFtpCore words its commands and judges the replies, apart from moving file data. The
 * tests of reply parsing and command text call static functions and need no connection. The others
 * log on through CoreFixture to a scripted server, which reads commands and replies in the same
 * order as the test makes its calls, so the two sides must be changed together. Commands that
 * return a number give 0 for accepted, 1 for refused and -1 when the reply does not fit or nothing
 * could be sent.
 */
#include "RecordingObserver.h"
#include "ScriptedFtpServer.h"

#include <gtest/gtest.h>

#include <functional>

using ftptest::CoreFixture;
using ftptest::ScriptedFtpServer;
using ftptest::ScriptSession;
using nsFTP::CFtpCore;
using nsFTP::CTransferType;

// The port is the fifth number times 256 plus the sixth, so 19,137 gives 5001. The numbers are
// added without a range check: 300 as last address part is 0x12C and carries into the part before,
// giving 0x0102042C, and 256,1 makes 65537, which 16 bits cut to 1. Spaces, a missing bracket or
// fewer than six numbers fail the parse.
TEST(PassiveReply, ParsesAddressAndPortUnmasked) {
  struct Case {
    const char* pszReply;
    bool fParsed;
    uint32_t ulAddress;
    unsigned short ushPort;
  };
  const Case cases[] = {
      {"227 Entering Passive Mode (192,168,1,20,19,137).", true, 0xC0A80114u, 5001},
      {"227 Entering Passive Mode (192, 168, 1, 20, 19, 137).", false, 0, 0},
      {"227 Entering Passive Mode 192,168,1,20,19,137", false, 0, 0},
      {"227 Entering Passive Mode (192,168,1,20,19).", false, 0, 0},
      {"227 (1,2,3,4,0,300)", true, 0x01020304u, 300},
      {"227 (1,2,3,4,256,1)", true, 0x01020304u, 1},
      {"227 (1,2,3,300,0,1)", true, 0x0102042Cu, 1},
      {"227 (1,2,3,4,5,6", false, 0, 0},
  };
  for (const Case& c : cases) {
    // Marker values: a failed parse must leave both outputs as they were.
    uint32_t ulAddress = 77;
    unsigned short ushPort = 77;
    EXPECT_EQ(CFtpCore::ParsePassiveReply(c.pszReply, ulAddress, ushPort), c.fParsed) << c.pszReply;
    EXPECT_EQ(ulAddress, c.fParsed ? c.ulAddress : 77u) << c.pszReply;
    EXPECT_EQ(ushPort, c.fParsed ? c.ushPort : 77) << c.pszReply;
  }
}

// An empty path leaves no trailing space, a path with a space is sent unquoted, and a value
// outside the enumeration gives an empty string.
TEST(DataCommandText, BuildsEveryCommand) {
  EXPECT_EQ(CFtpCore::BuildDataCommand(nsFTP::CmdList, ""), "LIST");
  EXPECT_EQ(CFtpCore::BuildDataCommand(nsFTP::CmdList, "a b"), "LIST a b");
  EXPECT_EQ(CFtpCore::BuildDataCommand(nsFTP::CmdNameList, ""), "NLST");
  EXPECT_EQ(CFtpCore::BuildDataCommand(nsFTP::CmdRetrieve, "f"), "RETR f");
  EXPECT_EQ(CFtpCore::BuildDataCommand(nsFTP::CmdStore, "f"), "STOR f");
  EXPECT_EQ(CFtpCore::BuildDataCommand(nsFTP::CmdStoreUnique, "f"), "STOU f");
  EXPECT_EQ(CFtpCore::BuildDataCommand(nsFTP::CmdAppend, "f"), "APPE f");
  EXPECT_EQ(CFtpCore::BuildDataCommand(static_cast<nsFTP::DataCommand>(9), "f"), "");
}

// Each command's text on the wire and the result the reply gives.
TEST(SimpleCommands, SendTheirTextAndClassifyTheReply) {
  struct Case {
    std::function<int(CFtpCore&)> call;
    const char* pszSent;  // nullptr: nothing may be sent
    const char* pszReply;
    int nResult;
  };
  // The order matters, since the script walks the same table. The text format is sent only for
  // ASCII and EBCDIC; an unknown format leaves the bare type, an image type ignores it, and an
  // unknown data type sends nothing and gives -1. A positive reply of the wrong kind, such as 200
  // to REST, also gives -1.
  const std::vector<Case> cases = {
      {[](CFtpCore& c) { return c.DataPort("10.0.0.5", 5001); }, "PORT 10,0,0,5,19,137", "200 ok", 0},
      {[](CFtpCore& c) { return c.DataPort("10.0.0.5", 21); }, "PORT 10,0,0,5,0,21", "500 no", 1},
      {[](CFtpCore& c) { return c.RepresentationType(CTransferType(nsFTP::TypeAscii, nsFTP::FormatTelnet)); },
       "TYPE A T", "200 ok", 0},
      {[](CFtpCore& c) {
         return c.RepresentationType(CTransferType(nsFTP::TypeEbcdic, nsFTP::FormatCarriageControl));
       },
       "TYPE E C", "200 ok", 0},
      {[](CFtpCore& c) {
         return c.RepresentationType(CTransferType(nsFTP::TypeAscii, static_cast<nsFTP::TextFormat>(5)));
       },
       "TYPE A", "200 ok", 0},
      {[](CFtpCore& c) {
         return c.RepresentationType(CTransferType(nsFTP::TypeImage, nsFTP::FormatCarriageControl));
       },
       "TYPE I", "200 ok", 0},
      {[](CFtpCore& c) { return c.RepresentationType(CTransferType(nsFTP::TypeLocalByte), 8); }, "TYPE L 8",
       "200 ok", 0},
      {[](CFtpCore& c) { return c.RepresentationType(CTransferType(static_cast<nsFTP::DataType>(7))); },
       nullptr, nullptr, -1},
      {[](CFtpCore& c) { return c.Restart(0); }, "REST 0", "350 ready", 0},
      {[](CFtpCore& c) { return c.Restart(5000000000ULL); }, "REST 5000000000", "200 odd", -1},
      {[](CFtpCore& c) { return c.Restart(7); }, "REST 7", "502 no", 1},
      {[](CFtpCore& c) { return c.MakeDirectory("a/b"); }, "MKD a/b", "257 made", 0},
      {[](CFtpCore& c) { return c.Delete("x"); }, "DELE x", "550 none", 1},
      {[](CFtpCore& c) { return c.RemoveDirectory("d"); }, "RMD d", "250 gone", 0},
      {[](CFtpCore& c) { return c.ChangeWorkingDirectory("/in"); }, "CWD /in", "150 odd", -1},
      {[](CFtpCore& c) { return c.Abort(); }, "ABOR", "225 nothing", 0},
      {[](CFtpCore& c) {
         uint32_t ulAddress = 0;
         unsigned short ushPort = 0;
         return c.Passive(ulAddress, ushPort);
       },
       "PASV", "500 no passive", 1},
      {[](CFtpCore& c) {
         uint32_t ulAddress = 0;
         unsigned short ushPort = 0;
         return c.Passive(ulAddress, ushPort);
       },
       "PASV", "227 garbled", -1},
  };
  std::vector<std::string> vExpected;
  for (const Case& c : cases)
    if (c.pszSent != nullptr) vExpected.push_back(c.pszSent);
  ScriptedFtpServer server([&cases](ScriptSession& s) {
    s.Logon();
    // Cases that send nothing are passed over before reading; a read for them would swallow the
    // command of the next case.
    for (const Case& c : cases)
      if (c.pszSent != nullptr && !s.Read().empty()) s.Reply(c.pszReply);
    s.Read(1);
  });
  CoreFixture f;
  ASSERT_TRUE(f.Login(static_cast<unsigned short>(server.Port())));
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(cases[i].call(f.core), cases[i].nResult) << "case " << i;
  f.core.CloseControlConnection();
  std::vector<std::string> vCommands = server.Finish();
  ASSERT_GE(vCommands.size(), 3u);
  vCommands.erase(vCommands.begin(), vCommands.begin() + 3);  // USER, PASS, CWD
  EXPECT_EQ(vCommands, vExpected);
}

TEST(SimpleCommands, FileSizeAsksInImageTypeAndReadsLargeSizes) {
  ScriptedFtpServer server([](ScriptSession& s) {
    s.Logon();
    if (s.Read() == "TYPE I") s.Reply("200 binary");
    if (s.Read() == "SIZE big") s.Reply("213 5000000000");
    if (s.Read() == "SIZE none") s.Reply("550 No such file");
    s.Read(1);
  });
  CoreFixture f;
  ASSERT_TRUE(f.Login(static_cast<unsigned short>(server.Port())));
  long long llSize = -5;
  EXPECT_EQ(f.core.FileSize("big", llSize), 0);
  EXPECT_EQ(llSize, 5000000000LL);
  EXPECT_EQ(f.core.FileSize("none", llSize), 1);
  EXPECT_EQ(llSize, 0) << "a refusal still sets the size";
  f.core.CloseControlConnection();
}

// A server may refuse TYPE A N yet accept TYPE A, which means the same because non-print is the
// default. Telnet format has no such shorter form, so its refusal stands.
TEST(SimpleCommands, RefusedDefaultFormatFallsBackToTheBareType) {
  ScriptedFtpServer server([](ScriptSession& s) {
    s.Logon();
    if (s.Read() == "TYPE A N") s.Reply("504 Unsupported type");
    if (s.Read() == "TYPE A") s.Reply("200 ascii");
    if (s.Read() == "TYPE A T") s.Reply("504 Unsupported type");
    s.Read(1);
  });
  CoreFixture f;
  ASSERT_TRUE(f.Login(static_cast<unsigned short>(server.Port())));
  EXPECT_EQ(f.core.RepresentationType(CTransferType(nsFTP::TypeAscii, nsFTP::FormatNonPrint)), 0);
  EXPECT_EQ(f.core.RepresentationType(CTransferType(nsFTP::TypeAscii, nsFTP::FormatTelnet)), 1)
      << "only the default format has a bare equivalent";
  f.core.CloseControlConnection();
  // Three logon commands, then TYPE A N, TYPE A and TYPE A T; a seventh would mean a fall-back for
  // the Telnet format.
  EXPECT_EQ(server.Finish().size(), 6u);
}
