/*
 * Tests how the client core exchanges replies and commands with a server over the control
 * connection. A test hands a script to ExchangeFixture, which starts the server and connects the
 * core; the test then pulls replies with ReadReply or SendCommand while the script plays the other
 * side. Opening the connection reads nothing, so the first ReadReply gets the first line the
 * script sent. Results are checked in the reply, in the observer's recorded events and errors, and
 * in whether the core still counts as connected.
 */
#include "RecordingObserver.h"
#include "ScriptedFtpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using ftptest::CoreFixture;
using ftptest::ScriptedFtpServer;
using ftptest::ScriptSession;
using nsFTP::CFtpCore;
using nsFTP::CReply;

namespace {

// Connects a core to a server whose script first sends strRaw, then waits.
struct ExchangeFixture : CoreFixture {
  ScriptedFtpServer server;
  // The core lives in the base class, so it is built before the server and destroyed after it.
  // Scripts that capture by reference need their target to outlive the fixture, as the loop
  // variables below do.
  explicit ExchangeFixture(ScriptedFtpServer::Script script) : server(std::move(script)) {
    // EXPECT is used because ASSERT returns from the function, which does not compile in a
    // constructor; a failed connect is recorded and the test body still runs.
    EXPECT_TRUE(core.OpenControlConnection("127.0.0.1", static_cast<unsigned short>(server.Port())));
  }
};

}  // namespace

TEST(ReplyCode, AcceptsOnlyThreeCharacterCodesInRange) {
  struct Case {
    const char* pszCode;
    bool fAccepted;
  };
  // The first digit may go up to 5 and so may the second: 259 passes, while 260 and 600 do not.
  // The third character is not checked for being a digit, so 15x passes but 2a6 fails. Other
  // lengths are refused.
  const Case cases[] = {{"226", true},  {"550", true},  {"259", true}, {"15x", true},   {"600", false},
                        {"260", false}, {"2a6", false}, {"22", false}, {"2260", false}, {"", false}};
  for (const Case& c : cases) {
    CReply reply;
    // Starting from a valid code shows that a refused one clears the field: after "260" the code
    // is empty, not still 200.
    reply.SetCode("200");
    EXPECT_EQ(reply.SetCode(c.pszCode), c.fAccepted) << c.pszCode;
    EXPECT_STREQ(reply.Code(), c.fAccepted ? c.pszCode : "") << c.pszCode;
  }
}

TEST(ReplyCode, ClassifiesByFirstDigit) {
  struct Case {
    const char* pszCode;
    int nClass;
  };
  // 2xx gives 0, 4xx and 5xx give 1, and the intermediate 1xx and 3xx give -1. The empty string is
  // refused by SetCode, so the last case covers a reply that has no code.
  const Case cases[] = {{"226", 0}, {"550", 1}, {"421", 1}, {"331", -1}, {"150", -1}, {"", -1}};
  for (const Case& c : cases) {
    CReply reply;
    reply.SetCode(c.pszCode);
    EXPECT_EQ(CFtpCore::ClassifyReply(reply), c.nClass) << c.pszCode;
  }
}

TEST(ReplyExchange, ReadsSingleAndMultiLineReplies) {
  ExchangeFixture f([](ScriptSession& s) {
    s.Send("220 Ready\r\n");
    s.Send("230-Welcome\r\n230-to the archive\r\n230 Logged on\r\n");
    // A line inside the reply that begins with the number and a space closes it.
    s.Send("211-Features\r\n211 early end\r\n211 left over\r\n");
    // Waiting for a command that does not come keeps the session open while the test reads.
    s.Read(3);
  });
  CReply reply;
  ASSERT_TRUE(f.core.ReadReply(reply));
  EXPECT_EQ(reply.Value(), "220 Ready");
  EXPECT_STREQ(reply.Code(), "220");
  ASSERT_TRUE(f.core.ReadReply(reply));
  EXPECT_EQ(reply.Value(), "230-Welcome\r\n230-to the archive\r\n230 Logged on");
  EXPECT_STREQ(reply.Code(), "230");
  ASSERT_TRUE(f.core.ReadReply(reply));
  EXPECT_EQ(reply.Value(), "211-Features\r\n211 early end");
  // The line after the early close was already sent, and must be kept and served as a reply of its
  // own.
  ASSERT_TRUE(f.core.ReadReply(reply));
  EXPECT_EQ(reply.Value(), "211 left over");
  f.core.CloseControlConnection();
}

TEST(ReplyExchange, MalformedCodeFailsButIsStillAnnounced) {
  ExchangeFixture f([](ScriptSession& s) {
    // Each line fails for its own reason: 9 is too high as second digit, 6 is too high as first,
    // and "ok" is too short. A failed read still consumes its line, so the next read moves on to
    // the following one.
    s.Send("99 not a code\r\n600 six hundred\r\nok\r\n");
    s.Read(3);
  });
  CReply reply;
  EXPECT_FALSE(f.core.ReadReply(reply));
  EXPECT_EQ(reply.Value(), "99 not a code");
  EXPECT_FALSE(f.core.ReadReply(reply));
  EXPECT_STREQ(reply.Code(), "");
  EXPECT_FALSE(f.core.ReadReply(reply)) << "two characters: no code";
  ASSERT_EQ(f.observer.events.size(), 3u);
  EXPECT_EQ(f.observer.events[0], "< 99 not a code");
  f.core.CloseControlConnection();
}

TEST(ReplyExchange, TwoRepliesInOneReceiveServeTwoReads) {
  ExchangeFixture f([](ScriptSession& s) {
    // Both replies go out in one send, so whatever is received beyond the first line end has to be
    // kept for the second read.
    s.Send("350 Restarting\r\n150 Opening\r\n");
    s.Read(3);
  });
  CReply first, second;
  ASSERT_TRUE(f.core.ReadReply(first));
  ASSERT_TRUE(f.core.ReadReply(second));
  EXPECT_STREQ(first.Code(), "350");
  EXPECT_STREQ(second.Code(), "150");
  f.core.CloseControlConnection();
}

TEST(ReplyExchange, LineArrivingInPiecesIsReadToItsLineEnd) {
  // How a reply is cut into segments: two pieces, one byte at a time, and
  // cuts between CR and LF and between the lines of a multi-line reply.
  struct Case {
    const char* pszName;
    size_t nPiece;
  };
  // With seven bytes the second piece is "dy", CR, LF, "230": it ends one reply and begins the
  // next. The one-byte case is the one that parts CR from LF.
  const Case cases[] = {{"two pieces", 7}, {"one byte at a time", 1}, {"three bytes", 3}};
  for (const Case& c : cases) {
    ExchangeFixture f([&c](ScriptSession& s) {
      s.SendInPieces("220 Ready\r\n230-Welcome\r\n230-to the archive\r\n230 Logged on\r\n", c.nPiece);
      s.Read(3);
    });
    CReply reply;
    ASSERT_TRUE(f.core.ReadReply(reply)) << c.pszName;
    EXPECT_EQ(reply.Value(), "220 Ready") << c.pszName;
    ASSERT_TRUE(f.core.ReadReply(reply)) << c.pszName;
    EXPECT_EQ(reply.Value(), "230-Welcome\r\n230-to the archive\r\n230 Logged on") << c.pszName;
    EXPECT_STREQ(reply.Code(), "230") << c.pszName;
    EXPECT_TRUE(f.observer.errors.empty()) << c.pszName;
    f.core.CloseControlConnection();
  }
}

TEST(ReplyExchange, LineCutByTheServerClosingIsDeliveredAsItCame) {
  ExchangeFixture f([](ScriptSession& s) {
    s.Send("220 Rea");
    s.Read(1);
  });
  std::string strLine;
  // The server closes before any line end arrives, and the part received still counts as a line.
  // Only the next read, with nothing left, returns false.
  ASSERT_TRUE(f.core.ReadReplyLine(strLine));
  EXPECT_EQ(strLine, "220 Rea");
  EXPECT_FALSE(f.core.ReadReplyLine(strLine));
  f.core.CloseControlConnection();
}

TEST(ReplyExchange, TricklingServerIsCutOffAtTheTimeOut) {
  // The core's time-out is 2 s; a line that never ends, or a multi-line
  // reply that never closes, must not hold the caller for longer.
  struct Case {
    const char* pszName;
    const char* pszStart;
    const char* pszMore;
  };
  const Case cases[] = {{"line without end", "220 ", "x"},
                        {"reply without close", "220-start\r\n", "220-more\r\n"}};
  for (const Case& c : cases) {
    ExchangeFixture f([&c](ScriptSession& s) {
      s.Send(c.pszStart);
      // Longer than the time-out, each piece well within it.
      for (int n = 0; n < 25; ++n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        s.Send(c.pszMore);
      }
    });
    CReply reply;
    EXPECT_FALSE(f.core.ReadReply(reply)) << c.pszName;
    EXPECT_TRUE(f.observer.HasError("Receive timeout error")) << c.pszName;
    // The time-out has already closed the connection, so no close call follows.
    EXPECT_FALSE(f.core.IsConnected()) << c.pszName;
  }
}

TEST(ReplyExchange, SilentServerTimesOutAndClosesTheConnection) {
  ExchangeFixture f([](ScriptSession& s) { s.Read(5); });
  CReply reply;
  EXPECT_FALSE(f.core.ReadReply(reply));
  EXPECT_TRUE(f.observer.HasError("Receive timeout error"));
  EXPECT_FALSE(f.core.IsConnected());
  EXPECT_FALSE(f.core.SendCommand("NOOP")) << "nothing is sent once the connection is closed";
}

TEST(ReplyExchange, ServerClosingGivesFalseWithoutReport) {
  // The empty script ends at once and the server closes. Unlike a time-out, this end of the
  // connection is not reported as an error.
  ExchangeFixture f([](ScriptSession&) {});
  CReply reply;
  EXPECT_FALSE(f.core.ReadReply(reply));
  EXPECT_TRUE(f.observer.errors.empty());
  f.core.CloseControlConnection();
}

TEST(ReplyExchange, OverlongLineAndEndlessReplyAreRefused) {
  {
    ExchangeFixture f([](ScriptSession& s) {
      // With the code and space the line is 14 characters over the limit before its line end.
      s.Send("220 " + std::string(CFtpCore::kMaxReplyLine + 10, 'x') + "\r\n");
      s.Read(2);
    });
    CReply reply;
    EXPECT_FALSE(f.core.ReadReply(reply));
    EXPECT_TRUE(f.observer.HasError("Reply line too long"));
    EXPECT_FALSE(f.core.IsConnected());
  }
  {
    ExchangeFixture f([](ScriptSession& s) {
      s.Send("220-start\r\n");
      const std::string strLine = "220-" + std::string(1000, 'y') + "\r\n";
      // Rounding down loses less than one line, so ten extra lines of over 1000 bytes pass the
      // text limit by at least 9000 bytes. Each line must itself stay within kMaxReplyLine, or the
      // line error would be reported instead.
      for (size_t n = 0; n < CFtpCore::kMaxReplyText / 1000 + 10; ++n) s.Send(strLine);
      s.Read(2);
    });
    CReply reply;
    EXPECT_FALSE(f.core.ReadReply(reply));
    EXPECT_TRUE(f.observer.HasError("Reply too long"));
    EXPECT_FALSE(f.core.IsConnected());
  }
}

TEST(CommandExchange, AnnouncesThenSendsWithLineEnd) {
  ExchangeFixture f([](ScriptSession& s) {
    // The answer is sent only for an exact match, so a wrongly written command leaves SendCommand
    // without its reply.
    if (s.Read() == "NOOP") s.Reply("200 ok");
    s.Read(2);
  });
  CReply reply;
  ASSERT_TRUE(f.core.SendCommand("NOOP", reply));
  EXPECT_STREQ(reply.Code(), "200");
  ASSERT_EQ(f.observer.events.size(), 2u);
  EXPECT_EQ(f.observer.events[0], "> NOOP");
  EXPECT_EQ(f.observer.events[1], "< 200 ok");
  f.core.CloseControlConnection();
}

TEST(CommandExchange, RefusesLineBreaksInsideACommand) {
  ExchangeFixture f([](ScriptSession& s) {
    if (s.Read() == "NOOP") s.Reply("200 ok");
    s.Read(2);
  });
  // Sent as it stands, this text would reach the server as two commands, the second being RMD. A
  // bare LF is refused as well.
  EXPECT_FALSE(f.core.SendCommand("DELE a\r\nRMD /"));
  EXPECT_FALSE(f.core.SendCommand("DELE a\nb"));
  EXPECT_TRUE(f.core.IsConnected());
  CReply reply;
  // A refusal leaves the exchange in step: the next command gets its own reply, and the server's
  // list below shows that no part of the refused ones was sent.
  EXPECT_TRUE(f.core.SendCommand("NOOP", reply));
  f.core.CloseControlConnection();
  const std::vector<std::string> vCommands = f.server.Finish();
  ASSERT_EQ(vCommands.size(), 1u);
  EXPECT_EQ(vCommands[0], "NOOP");
}

TEST(CommandExchange, WithoutConnectionNothingHappens) {
  CoreFixture f;
  CReply reply;
  EXPECT_FALSE(f.core.SendCommand("NOOP", reply));
  std::string strLine;
  EXPECT_FALSE(f.core.ReadReplyLine(strLine));
  // Without a connection the command is not even announced to the observer.
  EXPECT_TRUE(f.observer.events.empty());
  EXPECT_EQ(f.core.Logout(), -1);
}
