// CVqNetServer against HTTPS servers on 127.0.0.1 whose certificates a test authority made with
// openssl signs (or does not): only a certificate that chains to the configured authority and
// names the address is taken.
#include <shell/VqNetServer.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <testing/Files.h>
#include <testing/TempFolder.h>

#include "NetTestServer.h"

using nettest::MakeAuthority;
using nettest::MakeServerCertificate;
using nettest::TestWebServer;
using suitetest::TempFolder;

namespace {

class VqNetServerHttpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeAuthority(folder));
    ASSERT_TRUE(MakeServerCertificate(folder, "right", "IP:127.0.0.1", false));
    ASSERT_TRUE(MakeServerCertificate(folder, "elsewhere", "DNS:elsewhere.test", false));
    ASSERT_TRUE(MakeServerCertificate(folder, "self", "IP:127.0.0.1", true));
  }
  void TearDown() override { unsetenv("SUITE_CA_FILE"); }
  std::unique_ptr<TestWebServer> Serve(const std::string& name) {
    // The name is also what the server answers at /tag, so a reply shows which server sent it.
    return std::make_unique<TestWebServer>(folder, name, folder / (name + ".pem"), folder / (name + ".key"));
  }

  TempFolder folder{"vqnet-tls"};
};

TEST_F(VqNetServerHttpsTest, OnlyACertificateOfTheConfiguredAuthorityForThisAddressIsTaken) {
  auto right = Serve("right"), elsewhere = Serve("elsewhere"), self = Serve("self");
  ASSERT_TRUE(right->Ready() && elsewhere->Ready() && self->Ready());
  // The servers offer this folder under /files/.
  folder.Write("page.txt", "secret page");
  setenv("SUITE_CA_FILE", (folder / "ca.pem").c_str(), 1);
  struct Case {
    TestWebServer* server;
    const char* text;  // expected, empty when refused
    const char* why;
  } cases[] = {
      {right.get(), "secret page", "signed by the authority for 127.0.0.1"},
      {elsewhere.get(), "", "signed by the authority for another host name"},
      {self.get(), "", "signed by itself"},
  };
  for (const Case& c : cases) {
    // A new client for each case, so that no connection or error text is carried over from the one
    // before.
    CVqNetServer server;
    CString text = server.GetHttpText((c.server->Root("https") + "/files/page.txt").c_str(), 4096);
    EXPECT_STREQ(c.text, text) << c.why << ": " << server.GetLastErrorDesc().GetString();
    if (!*c.text) {
      EXPECT_FALSE(server.GetLastErrorDesc().IsEmpty()) << c.why;
    }
  }

  // The download to a file has to pass the same certificate check as the text call.
  CVqNetServer server;
  std::string copy = folder / "copy/page.txt";
  EXPECT_EQ(1, server.GetHttpFile((right->Root("https") + "/files/page.txt").c_str(), copy.c_str()));
  EXPECT_EQ("secret page", suitetest::ReadFile(copy));
}

TEST_F(VqNetServerHttpsTest, WithoutTheAuthorityTheSystemStoreRefusesTheTestCertificate) {
  auto right = Serve("right");
  ASSERT_TRUE(right->Ready());
  // The variable may also come from the environment the tests were started in, so it is cleared
  // here and not just in TearDown.
  unsetenv("SUITE_CA_FILE");
  CVqNetServer server;
  // The certificate is the one accepted in the test above; only the configured authority is gone.
  EXPECT_STREQ("", server.GetHttpText((right->Root("https") + "/tag").c_str(), 4096));
  EXPECT_FALSE(server.GetLastErrorDesc().IsEmpty());
}

TEST_F(VqNetServerHttpsTest, RootsWithUsersReachHttpsThroughKeptConnections) {
  auto right = Serve("right");
  ASSERT_TRUE(right->Ready());
  setenv("SUITE_CA_FILE", (folder / "ca.pem").c_str(), 1);
  CVqNetServer server;
  CVqNetServer::stRootInfo root;
  root.strRootURL = right->Root("https").c_str();
  root.strUserName = "u";
  root.strPassword = "p";
  server.AddRootInfo(root, FALSE);
  EXPECT_STREQ("right", server.GetHttpText("tag", 100)) << server.GetLastErrorDesc().GetString();
  // The second request repeats the first so that it can go over the connection kept from it.
  EXPECT_STREQ("right", server.GetHttpText("tag", 100)) << server.GetLastErrorDesc().GetString();
}

}  // namespace
