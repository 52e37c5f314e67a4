/*
 * Tests the logon sequence, from the greeting to the final CWD, against scripted servers on the
 * loopback address. The main test is driven by a table whose rows feed both sides: the script
 * answers each expected command with the row's reply, and afterwards the commands the server
 * received are compared with the same row. The other tests cover logging on again over an open
 * connection, replies cut into pieces, connect errors, name resolution and a QUIT that gets no
 * proper answer.
 */
#include "RecordingObserver.h"
#include "ScriptedFtpServer.h"

#include <gtest/gtest.h>

#include <utility>

#include <testing/LoopbackServer.h>

using ftptest::CoreFixture;
using ftptest::ScriptedFtpServer;
using ftptest::ScriptSession;

namespace {

struct Exchange {
  const char* pszCommand;  // what the client must send ("%h" stands for the host text)
  const char* pszReply;
};

// The two flags are separate because not every failed logon is reported as "Logon failed.": a
// refused USER, a 120 greeting or a refused CWD makes Login return false without that message.
struct LogonCase {
  const char* pszName;
  nsFTP::FirewallMode mode;
  const char* pszGreeting;
  std::vector<Exchange> exchanges;
  bool fLoggedOn;
  bool fLogonFailedReported;
};

// Replaces the first "%h" only and returns text without one unchanged: "SITE %h" becomes "SITE
// ftp.example:2121".
std::string WithHost(std::string strText, const std::string& strHostText) {
  const size_t nAt = strText.find("%h");
  if (nAt != std::string::npos) strText.replace(nAt, 2, strHostText);
  return strText;
}

}  // namespace

// Every firewall mode against a server that answers each command as the table says.
TEST(Logon, RunsTheSequenceOfEachFirewallMode) {
  // Must agree with the host and port given to SetHost for the firewall modes below, since the
  // client builds this text from them.
  const char* const pszHostText = "ftp.example:2121";
  // Each row lists the complete exchange, so it also states where the client has to stop. After
  // USER, a 230 skips PASS and a 331 leads to it; a 332 after PASS leads to ACCT, and a second 332
  // ends the logon as failed. Each successful row ends with CWD / being accepted. Some steps need
  // one particular kind of answer: SITE goes on with 331 but fails with 200, and USER with a
  // trailing firewall user fails even with 230.
  const std::vector<LogonCase> cases = {
      {"direct, USER 230",
       nsFTP::FwDirect,
       "220 hi",
       {{"USER user", "230 in"}, {"CWD /", "250 ok"}},
       true,
       false},
      {"direct, three steps",
       nsFTP::FwDirect,
       "220 hi",
       {{"USER user", "331 pw"}, {"PASS pw", "332 acct"}, {"ACCT acct", "230 in"}, {"CWD /", "250 ok"}},
       true,
       false},
      {"direct, ACCT asks again",
       nsFTP::FwDirect,
       "220 hi",
       {{"USER user", "331 pw"}, {"PASS pw", "332 acct"}, {"ACCT acct", "332 more"}},
       false,
       true},
      {"direct, USER refused", nsFTP::FwDirect, "220 hi", {{"USER user", "530 no"}}, false, false},
      {"greeting 120", nsFTP::FwDirect, "120 later", {}, false, false},
      {"CWD / refused",
       nsFTP::FwDirect,
       "220 hi",
       {{"USER user", "331 pw"}, {"PASS pw", "230 in"}, {"CWD /", "550 no root"}},
       false,
       false},
      {"logon then SITE",
       nsFTP::FwLogonThenSite,
       "220 fw",
       {{"USER fwuser", "331 pw"},
        {"PASS fwpw", "230 fw in"},
        {"SITE %h", "331 site"},
        {"USER user", "331 pw"},
        {"PASS pw", "230 in"},
        {"CWD /", "250 ok"}},
       true,
       false},
      {"SITE answered 200",
       nsFTP::FwLogonThenSite,
       "220 fw",
       {{"USER fwuser", "331 pw"}, {"PASS fwpw", "230 fw in"}, {"SITE %h", "200 site"}},
       false,
       true},
      {"user at host, firewall PASS skipped",
       nsFTP::FwLogonThenUserAtHost,
       "220 fw",
       {{"USER fwuser", "230 fw in"}, {"USER user@%h", "331 pw"}, {"PASS pw", "230 in"}, {"CWD /", "250 ok"}},
       true,
       false},
      {"OPEN host",
       nsFTP::FwOpenHost,
       "220 fw",
       {{"OPEN %h", "220 open"}, {"USER user", "331 pw"}, {"PASS pw", "230 in"}, {"CWD /", "250 ok"}},
       true,
       false},
      {"firewall PASS asks more",
       nsFTP::FwLogonThenUser,
       "220 fw",
       {{"USER fwuser", "331 pw"}, {"PASS fwpw", "331 more"}},
       false,
       true},
      {"user at host",
       nsFTP::FwUserAtHost,
       "220 fw",
       {{"USER user@%h", "230 in"}, {"CWD /", "250 ok"}},
       true,
       false},
      {"firewall user at host",
       nsFTP::FwFirewallUserAtHost,
       "220 fw",
       {{"USER fwuser@%h", "331 pw"},
        {"PASS fwpw", "230 fw in"},
        {"USER user", "230 in"},
        {"CWD /", "250 ok"}},
       true,
       false},
      {"user at host firewall user, 2xx fails",
       nsFTP::FwUserAtHostFirewallUser,
       "220 fw",
       {{"USER user@%h fwuser", "230 in"}},
       false,
       true},
      {"user at firewall user at host",
       nsFTP::FwUserAtFirewallUserAtHost,
       "220 fw",
       {{"USER user@fwuser@%h", "331 pw"}, {"PASS pw@fwpw", "230 in"}, {"CWD /", "250 ok"}},
       true,
       false},
  };
  for (const LogonCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    ScriptedFtpServer server([&c, pszHostText](ScriptSession& s) {
      s.Reply(c.pszGreeting);
      for (const Exchange& e : c.exchanges) {
        // A wrong command ends the script, so the client gets no further replies and the
        // comparison below shows where the sequence went astray.
        if (s.Read() != WithHost(e.pszCommand, pszHostText)) return;
        s.Reply(e.pszReply);
      }
      // Gives a surplus command the chance to arrive and be recorded, which would make the counts
      // below differ.
      s.Read(1);
    });
    CoreFixture f;
    nsFTP::CLoginParams params;
    // In direct mode the scripted server is the target itself, so its real address is needed. In
    // the other modes it plays the firewall, and the target appears only as text inside the
    // commands.
    params.SetHost(c.mode == nsFTP::FwDirect ? "127.0.0.1" : "ftp.example",
                   c.mode == nsFTP::FwDirect ? static_cast<unsigned short>(server.Port()) : 2121, "user",
                   "pw", "acct");
    params.m_FwMode = c.mode;
    // The firewall fields are filled in for direct mode too, and the direct rows show that no
    // firewall user or password is sent then.
    params.m_strFwHost = "127.0.0.1";
    params.m_ushFwPort = static_cast<unsigned short>(server.Port());
    params.m_strFwUser = "fwuser";
    params.m_strFwPassword = "fwpw";
    EXPECT_EQ(f.core.Login(params), c.fLoggedOn);
    // Comparing with the flag checks both directions: the message must also be absent where the
    // row does not expect it.
    EXPECT_EQ(f.observer.HasError("Logon failed."), c.fLogonFailedReported);
    f.core.CloseControlConnection();
    const std::vector<std::string> vCommands = server.Finish();
    // The sizes must match before the loop indexes both lists. Being an ASSERT, a mismatch ends
    // the whole test, so later rows are not run.
    ASSERT_EQ(vCommands.size(), c.exchanges.size());
    for (size_t i = 0; i < vCommands.size(); ++i)
      EXPECT_EQ(vCommands[i], WithHost(c.exchanges[i].pszCommand, pszHostText));
  }
}

TEST(Logon, BareHostOnPort21AndQuitBeforeNewLogon) {
  ScriptedFtpServer first([](ScriptSession& s) {
    s.Logon();
    // Expect gives an empty string when the awaited command does not come, and the script then
    // sends no answer.
    if (!s.Expect("QUIT").empty()) s.Reply("221 bye");
  });
  ScriptedFtpServer second([](ScriptSession& s) {
    s.Logon();
    s.Read(1);
  });
  CoreFixture f;
  EXPECT_TRUE(f.Login(static_cast<unsigned short>(first.Port())));
  EXPECT_EQ(f.core.GetServerAddress(), "127.0.0.1");
  // The same core logs on again while still connected to the first server, so it has to take leave
  // there before it connects to the second.
  EXPECT_TRUE(f.Login(static_cast<unsigned short>(second.Port())));
  const std::vector<std::string> vFirst = first.Finish();
  // Calling back() on an empty vector is undefined, hence the ASSERT.
  ASSERT_FALSE(vFirst.empty());
  EXPECT_EQ(vFirst.back(), "QUIT");
  f.core.CloseControlConnection();
}

// Replies split across TCP segments, as slow links and some servers deliver them.
TEST(Logon, RepliesCutIntoPiecesStillLogOn) {
  // Size 10 cuts the greeting into "220-Imagin", then "g archive" with the CR, then the LF with
  // "220 file ", so a line end is split here even without sending single bytes.
  for (size_t nPiece : {size_t(10), size_t(1)}) {
    SCOPED_TRACE(nPiece);
    ScriptedFtpServer server([nPiece](ScriptSession& s) {
      s.SendInPieces("220-Imaging archive\r\n220 file server ready\r\n", nPiece);
      if (s.Expect("USER").empty()) return;
      s.SendInPieces("331 Password required\r\n", nPiece);
      if (s.Expect("PASS").empty()) return;
      s.SendInPieces("230 Logged on\r\n", nPiece);
      if (s.Expect("CWD").empty()) return;
      s.SendInPieces("250 CWD ok\r\n", nPiece);
      s.Read(1);
    });
    CoreFixture f;
    EXPECT_TRUE(f.Login(static_cast<unsigned short>(server.Port())));
    EXPECT_TRUE(f.observer.errors.empty());
    ASSERT_GE(f.observer.events.size(), 2u);
    // Both greeting lines arrive at the observer as one event, however they were cut.
    EXPECT_EQ(f.observer.events[0], "< 220-Imaging archive\r\n220 file server ready");
    f.core.CloseControlConnection();
    // USER, PASS and CWD, with nothing repeated or added because of the pieces.
    EXPECT_EQ(server.Finish().size(), 3u);
  }
}

TEST(Logon, UnreachableServerReportsTheConnectError) {
  CoreFixture f;
  // No server is started on this port, so the connect attempt has to fail; the short time-out
  // below bounds the wait if no refusal comes back.
  const int nFreePort = suitetest::FreeLoopbackPort();
  nsFTP::CLoginParams params;
  params.SetHost("127.0.0.1", static_cast<unsigned short>(nFreePort), "user", "pw", "");
  params.m_nConnectTimeout = 2;
  EXPECT_FALSE(f.core.Login(params));
  EXPECT_TRUE(f.observer.HasError("Connect error"));
  EXPECT_FALSE(f.core.IsConnected());
}

TEST(Logon, ResolvesAHostNameToTheServerAddress) {
  // No greeting is sent, and none is needed, because opening the connection does not wait for a
  // reply.
  ScriptedFtpServer server([](ScriptSession& s) { s.Read(1); });
  CoreFixture f;
  ASSERT_TRUE(f.core.OpenControlConnection("localhost", static_cast<unsigned short>(server.Port())));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // accepts any 127.x address.
  EXPECT_EQ(f.core.GetServerAddress().rfind("127.", 0), 0u);
  f.core.CloseControlConnection();
}

TEST(Logout, FailedQuitKeepsTheConnectionOpen) {
  ScriptedFtpServer server([](ScriptSession& s) {
    s.Logon();
    // The text has no line end, so the core takes it as a line only when the script ends and the
    // server closes. Its first three characters, "bog", are no valid code, which makes Logout
    // return -1.
    if (!s.Expect("QUIT").empty()) s.Send("bogus");
    s.Read(1);
  });
  CoreFixture f;
  ASSERT_TRUE(f.Login(static_cast<unsigned short>(server.Port())));
  EXPECT_EQ(f.core.Logout(), -1) << "a reply without a code is no exchange";
  // This is the core's own view: the failed QUIT did not make it close its side, unlike a
  // time-out, so the caller still has to.
  EXPECT_TRUE(f.core.IsConnected());
  f.core.CloseControlConnection();
}
