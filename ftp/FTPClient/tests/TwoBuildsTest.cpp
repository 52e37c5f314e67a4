// Skiff's build and the control's build of CFerryClient in one program: each
// keeps its own behaviour and its own settings.
#include "FTPClient/FerryClient.h"

#include "ScriptedFtpServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using ftptest::ScriptedFtpServer;
using ftptest::ScriptSession;

namespace {

// Logon, MKD of every level (each accepted), then one listing in whichever
// mode the client asks for; nothing is listed.
void ServeFoldersThenList(ScriptSession& s) {
  s.Logon();
  for (int i = 0; i < 2; ++i) {
    if (s.Expect("MKD").empty()) return;
    s.Reply("257 made");
  }
  // Read and not Expect, because the mode is what differs between the builds: one sends PASV, the
  // other PORT.
  const std::string strMode = s.Read();
  if (strMode == "PASV") {
    s.AnswerPasv();
    if (s.Read() == "LIST") s.SendOverData("");
  } else if (strMode.rfind("PORT ", 0) == 0) {
    s.Reply("200 port ok");
    // The data connection is made only after LIST, from the address kept in the earlier PORT line.
    // Closing it without a byte gives an empty listing.
    if (s.Read() == "LIST" && s.ConnectData(strMode)) {
      s.Reply("150 here");
      s.CloseData();
      s.Reply("226 listed");
    }
  }
}

// The two client classes are distinct types whose DoLogin takes different arguments. A row
// therefore holds its client by the common base, and its login casts back to the class that its
// own make created.
struct BuildCase {
  const char* pszName;
  std::function<std::unique_ptr<nsFTP::CFerryClientBase>()> make;
  std::function<int(nsFTP::CFerryClientBase&)> login;
  // The commands after logon, the data connection's address left out.
  std::vector<std::string> vExpected;
};

}  // namespace

TEST(TwoBuilds, EachBuildTalksAsItsOwnBuildInOneProgram) {
  const BuildCase cases[] = {
      {"skiff",
       [] { return std::unique_ptr<nsFTP::CFerryClientBase>(new skiff::CFerryClient); },
       [](nsFTP::CFerryClientBase& c) { return static_cast<skiff::CFerryClient&>(c).DoLogin(5); },
       {"MKD a", "MKD a/b", "PASV", "LIST"}},
      {"ferry",
       [] { return std::unique_ptr<nsFTP::CFerryClientBase>(new ferry::CFerryClient); },
       [](nsFTP::CFerryClientBase& c) { return static_cast<ferry::CFerryClient&>(c).DoLogin(); },
       {"MKD a", "MKD a\\b", "PORT", "LIST"}},
  };
  // Twice over, so that each build also runs after the other.
  for (int nRound = 0; nRound < 2; ++nRound) {
    for (const BuildCase& c : cases) {
      SCOPED_TRACE(c.pszName);
      ScriptedFtpServer server(ServeFoldersThenList);
      std::unique_ptr<nsFTP::CFerryClientBase> apClient = c.make();
      // The server is new for each case, so its port differs each time and has to be passed on
      // here.
      apClient->SetHost("127.0.0.1", static_cast<unsigned short>(server.Port()), "user", "pw", nullptr);
      ASSERT_EQ(c.login(*apClient), 1);
      // The same input shows the difference in path handling: one build sends the second level as
      // a/b, the other as a\b.
      EXPECT_EQ(apClient->MakeDirs("a\\b"), 1);
      EXPECT_EQ(apClient->DoList(""), 0);
      // Hanging up before Finish lets a script that still waits for a command end at once and not
      // after its 5 s wait.
      apClient->m_FtpClient.CloseControlConnection();
      std::vector<std::string> vCommands = server.Finish();
      // Guards the erase below, which needs at least three commands to remove.
      ASSERT_GE(vCommands.size(), 3u);
      vCommands.erase(vCommands.begin(), vCommands.begin() + 3);  // USER, PASS, CWD
      for (std::string& strCommand : vCommands)
        if (strCommand.rfind("PORT ", 0) == 0) strCommand = "PORT";
      EXPECT_EQ(vCommands, c.vExpected);
    }
  }
}

TEST(TwoBuilds, AnonymousPasswordIsASettingOfEachBuild) {
  // The passwords are static settings that outlive this test, so both are saved and put back at
  // the end. The checks are all EXPECT, which lets the restore run even after a failed one.
  const CString strSkiffDefault = skiff::CFerryClient::GetAnonymousPassword();
  const CString strFerryDefault = ferry::CFerryClient::GetAnonymousPassword();
  skiff::CFerryClient::SetAnonymousPassword("viewer@hospital.example");
  EXPECT_EQ(ferry::CFerryClient::GetAnonymousPassword(), "anonymous@");

  for (bool bSkiff : {true, false}) {
    std::string strPass;
    // The script writes strPass on the server's thread. The test reads it only after Finish has
    // joined that thread, and it is declared before the server so that it outlives it.
    ScriptedFtpServer server([&](ScriptSession& s) {
      s.Reply("220 Ready");
      if (s.Expect("USER").empty()) return;
      s.Reply("331 Password required");
      strPass = s.Expect("PASS");
      // Refusing the password ends the logon right after the command under test, which is why a
      // login result of 0 is expected below.
      s.Reply("530 not today");
    });
    std::unique_ptr<nsFTP::CFerryClientBase> apClient;
    int nLogin = -1;
    if (bSkiff) {
      auto* pSkiff = new skiff::CFerryClient;
      apClient.reset(pSkiff);
      // With null for user and password the client falls back to the anonymous password of its own
      // build.
      pSkiff->SetHost("127.0.0.1", static_cast<unsigned short>(server.Port()), nullptr, nullptr, nullptr);
      nLogin = pSkiff->DoLogin(5);
    } else {
      auto* pFerry = new ferry::CFerryClient;
      apClient.reset(pFerry);
      pFerry->SetHost("127.0.0.1", static_cast<unsigned short>(server.Port()), nullptr, nullptr, nullptr);
      nLogin = pFerry->DoLogin();
    }
    EXPECT_EQ(nLogin, 0);
    apClient->m_FtpClient.CloseControlConnection();
    server.Finish();
    EXPECT_EQ(strPass, bSkiff ? "PASS viewer@hospital.example" : "PASS anonymous@");
  }
  skiff::CFerryClient::SetAnonymousPassword(strSkiffDefault);
  ferry::CFerryClient::SetAnonymousPassword(strFerryDefault);
}
