// Work done as another user of this machine (nobody, 65534), for tests of what one user can do to
// another's files in shared folders: a child process that switches to that user and runs it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace suitetest {

// The other user's id (user and group).
constexpr uid_t kOtherUser = 65534;
// Empty when this process can switch to the other user (it runs as root); else the reason it
// cannot, for the test's skip message.
std::string OtherUserUnavailable();
// Runs `work` in a child process as the other user; true when it could and `work` returned true.
bool AsOtherUser(const std::function<bool()>& work);
// Makes every folder below `top` down to `folder`, each open to everyone (0777), as a user plants
// them for another; true when they are all folders afterwards.
bool MakeFoldersOpenToAll(const std::string& top, const std::string& folder);

}  // namespace suitetest
