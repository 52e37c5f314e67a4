// The reader of a peer program's output. conduit_peer prints from several threads: the answer to
// a message may come out before the main thread reports that it sent the message. Asking for
// lines in the order the test expects must find each of them, whatever the order printed.
#include "PeerProcess.h"

#include <gtest/gtest.h>

namespace {

TEST(PeerProcess, LinesOfOtherPrefixesWaitForTheirTurn) {
  udttest::PeerProcess program(
      {"sh", "-c", "printf 'MESSAGE 4343\\nSENT 5\\nMESSAGE 4344\\nRESULT 40\\n'; cat >/dev/null"});
  EXPECT_EQ(program.Line("RESULT "), "40");
  EXPECT_EQ(program.Line("SENT "), "5");
  EXPECT_EQ(program.Line("MESSAGE "), "4343");
  EXPECT_EQ(program.Line("MESSAGE "), "4344");
  EXPECT_EQ(program.Line("MESSAGE ", 200), "") << "each line is taken once";
  EXPECT_EQ(program.Line("SENT ", 200), "");
}

}  // namespace
