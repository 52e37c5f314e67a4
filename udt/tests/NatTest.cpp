// Real network shapes: a central server and two clients in network namespaces made by the test,
// each client behind a router that translates its addresses with nftables masquerading. The
// programs are conduit_peer, started in the namespaces. Where namespaces cannot be made (not
// root, no ip or nft), the tests skip and say why.
#include "PeerProcess.h"

#include <testing/Command.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

// A program in a namespace.
class NsProgram : public udttest::PeerProcess {
 public:
  NsProgram(const std::string& ns, const std::vector<std::string>& args) : PeerProcess(WithNs(ns, args)) {}

 private:
  static std::vector<std::string> WithNs(const std::string& ns, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"ip", "netns", "exec", ns};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
};

// Server (s), two routers (ra, rb) and two clients (a, b); names unique to this process, so
// tests of other builds on the machine do not meet them.
class NatShape {
 public:
  explicit NatShape(bool symmetricB) {
    m_p = "cd" + std::to_string(getpid() % 100000);
    std::string p = m_p;
    std::string script = "set -e\n";
    for (const char* n : {"s", "ra", "rb", "a", "b"})
      script += "ip netns add " + p + n + "\nip -n " + p + n + " link set lo up\n";
    auto link = [&](const std::string& n1, const std::string& i1, const std::string& a1,
                    const std::string& n2, const std::string& i2, const std::string& a2) {
      script += "ip link add " + p + i1 + " type veth peer name " + p + i2 + "\n";
      script += "ip link set " + p + i1 + " netns " + p + n1 + "\nip link set " + p + i2 + " netns " + p +
                n2 + "\n";
      script += "ip -n " + p + n1 + " addr add " + a1 + " dev " + p + i1 + "\nip -n " + p + n1 +
                " link set " + p + i1 + " up\n";
      script += "ip -n " + p + n2 + " addr add " + a2 + " dev " + p + i2 + "\nip -n " + p + n2 +
                " link set " + p + i2 + " up\n";
    };
    link("s", "1", "10.1.0.1/24", "ra", "2", "10.1.0.2/24");
    link("s", "3", "10.2.0.1/24", "rb", "4", "10.2.0.2/24");
    link("ra", "5", "192.168.1.1/24", "a", "6", "192.168.1.2/24");
    link("rb", "7", "192.168.2.1/24", "b", "8", "192.168.2.2/24");
    script += "ip -n " + p + "ra route add default via 10.1.0.1\n";
    script += "ip -n " + p + "rb route add default via 10.2.0.1\n";
    script += "ip -n " + p + "a route add default via 192.168.1.1\n";
    script += "ip -n " + p + "b route add default via 192.168.2.1\n";
    for (const char* n : {"s", "ra", "rb"})
      script += "ip netns exec " + p + n + " sysctl -qw net.ipv4.ip_forward=1\n";
    auto nat = [&](const std::string& n, const std::string& wan, bool symmetric) {
      script += "ip netns exec " + p + n + " nft -f - <<'EOF'\n";
      script += "table ip nat {\n chain post {\n  type nat hook postrouting priority 100;\n  oifname \"" + p +
                wan + "\" masquerade" + (symmetric ? " fully-random" : "") + "\n }\n}\n";
      // Unsolicited packets are dropped before their connection-tracking entry is confirmed, as
      // a home router does: an entry left by them would take the port the mapping needs.
      script += "table ip filter {\n chain input {\n  type filter hook input priority 0;\n  iifname \"" + p +
                wan + "\" ct state new drop\n }\n}\nEOF\n";
    };
    nat("ra", "2", false);
    nat("rb", "4", symmetricB);
    int status = -1;
    m_error = suitetest::CommandOutput("bash -c '" + Escape(script) + "' 2>&1", &status);
    m_ok = status == 0;
  }
  ~NatShape() {
    std::string script;
    for (const char* n : {"s", "ra", "rb", "a", "b"}) script += "ip netns del " + m_p + n + " 2>/dev/null; ";
    suitetest::CommandOutput(script + "true");
  }
  bool Ok() const { return m_ok; }
  const std::string& Error() const { return m_error; }
  std::string Ns(const char* n) const { return m_p + n; }

  // Why the shapes cannot be made here, or empty.
  static std::string Unavailable() {
    if (geteuid() != 0) return "network namespaces need root";
    int status = -1;
    suitetest::CommandOutput("command -v ip >/dev/null && command -v nft >/dev/null", &status);
    if (status != 0) return "ip (iproute2) or nft (nftables) is not installed";
    std::string probe = "cdprobe" + std::to_string(getpid() % 100000);
    std::string out =
        suitetest::CommandOutput("ip netns add " + probe + " 2>&1 && ip netns del " + probe, &status);
    if (status != 0) return "ip netns add failed: " + out;
    return "";
  }

 private:
  static std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out;
  }
  std::string m_p, m_error;
  bool m_ok = false;
};

// B logs on first; then A asks for a session with B (over UDP with udp set). Returns A's
// result; B's side in accepted. A message goes each way through the session.
int RunScenario(bool symmetricB, std::string* accepted, bool udp = false) {
  NatShape shape(symmetricB);
  if (!shape.Ok()) {
    ADD_FAILURE() << "namespaces could not be set up: " << shape.Error();
    return -1;
  }
  NsProgram server(shape.Ns("s"), {CONDUIT_PEER, "server"});
  std::string port = server.Line("PORT ");
  if (port.empty()) {
    ADD_FAILURE() << "the server did not start";
    return -1;
  }
  NsProgram b(shape.Ns("b"), {CONDUIT_PEER, "client", "10.2.0.1", port, "b"});
  EXPECT_EQ(b.Line("LOGIN "), "1");
  std::vector<std::string> args = {CONDUIT_PEER, "client", "10.1.0.1", port, "a", "b"};
  if (udp) args.push_back("udp");
  NsProgram a(shape.Ns("a"), args);
  EXPECT_EQ(a.Line("LOGIN "), "1");
  std::string result = a.Line("RESULT ");
  *accepted = b.Line("CONNECTED ");
  if (!result.empty() && result != "0") {
    const std::string sent = a.Line("SENT ");
    EXPECT_GT(atoi(sent.c_str()), 0) << "the session refused A's message";
    EXPECT_EQ(b.Line("MESSAGE "), "4242");
    EXPECT_EQ(a.Line("MESSAGE "), "4343");
  }
  return result.empty() ? -1 : std::stoi(result);
}

TEST(NatShapes, PunchingAcrossTwoPortPreservingNats) {
  std::string why = NatShape::Unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  std::string accepted;
  EXPECT_EQ(RunScenario(false, &accepted), 40);
  EXPECT_EQ(accepted, "40");
}

TEST(NatShapes, RelayWhenOneNatIsSymmetric) {
  std::string why = NatShape::Unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  std::string accepted;
  EXPECT_EQ(RunScenario(true, &accepted), 50);
  EXPECT_EQ(accepted, "50");
}

TEST(NatShapes, UdpSessionPunchedAcrossTwoPortPreservingNats) {
  std::string why = NatShape::Unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  std::string accepted;
  EXPECT_EQ(RunScenario(false, &accepted, true), 40);
  EXPECT_EQ(accepted, "40");
}

TEST(NatShapes, UdpSessionRelayedWhenOneNatIsSymmetric) {
  std::string why = NatShape::Unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  std::string accepted;
  EXPECT_EQ(RunScenario(true, &accepted, true), 50);
  EXPECT_EQ(accepted, "50");
}

}  // namespace
