// An observer that writes every notification of a core as one text line.
#pragma once

#include "FTPClient/FtpCore.h"

#include <functional>
#include <string>
#include <vector>

namespace ftptest {

// Puts the notifications into one list in the order they arrive, so a test can compare a whole
// exchange as text, with commands marked "> " and replies "< ". Errors go into a second list as
// well, to be searched without the rest.
class RecordingObserver : public nsFTP::CFtpObserver {
 public:
  std::vector<std::string> events;
  std::vector<std::string> errors;
  // Runs inside the notification, after its event is recorded, so a test can act in the middle of
  // a transfer. It may stay empty, hence the check before the call: calling an empty std::function
  // throws.
  std::function<void()> onBytesReceived;

  void OnInternalError(const std::string& strError, const std::string&, unsigned long) override {
    errors.push_back(strError);
    events.push_back("error " + strError);
  }
  void OnBeginReceivingData() override { events.push_back("begin"); }
  void OnEndReceivingData(long long ll) override { events.push_back("end " + std::to_string(ll)); }
  void OnBytesReceived(const std::vector<char>&, long long ll) override {
    events.push_back("received " + std::to_string(ll));
    if (onBytesReceived) onBytesReceived();
  }
  void OnBytesSent(const std::vector<char>&, long long ll) override {
    events.push_back("sent " + std::to_string(ll));
  }
  void OnPreReceiveFile(const std::string& s, const std::string&, long long ll) override {
    events.push_back("pre-receive " + s + " " + std::to_string(ll));
  }
  void OnPreSendFile(const std::string&, const std::string& t, long long ll, long long llOffset) override {
    // The two numbers are the size argument and then the offset, as in "pre-send a.txt 100 40".
    events.push_back("pre-send " + t + " " + std::to_string(ll) + " " + std::to_string(llOffset));
  }
  void OnPostReceiveFile(const std::string& s, const std::string&, long long) override {
    events.push_back("post-receive " + s);
  }
  void OnPostSendFile(const std::string&, const std::string& t, long long) override {
    events.push_back("post-send " + t);
  }
  void OnSendCommand(const std::string& s) override { events.push_back("> " + s); }
  void OnResponse(const nsFTP::CReply& reply) override { events.push_back("< " + reply.Value()); }

  bool HasError(const std::string& strPrefix) const {
    for (const std::string& s : errors)
      if (s.compare(0, strPrefix.size(), strPrefix) == 0) return true;
    return false;
  }
};

// A core with short time-outs for the scripted server, logged on when asked.
struct CoreFixture {
  nsFTP::CFtpCore core{new nsSocket::CBlockingSocket, 2, 2048, 0};
  RecordingObserver observer;
  CoreFixture() { core.AttachObserver(&observer); }

  bool Login(unsigned short ushPort) {
    // The user name and password can be fixed, since ScriptSession::Logon checks only the command
    // words.
    nsFTP::CLoginParams params;
    params.SetHost("127.0.0.1", ushPort, "user", "pw", "");
    return core.Login(params);
  }
};

}  // namespace ftptest
