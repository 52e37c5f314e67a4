// A small file system of the test's own (tmpfs), to run writes into a full disk. Mounting needs a
// mount namespace: the test runs again in a child process that has one (as root, or inside a user
// namespace of its own otherwise), and the parent takes the child's result. In the test body:
//
//   SUITE_RUN_WITH_PRIVATE_MOUNTS();                 // the parent ends here with the child's result
//   suitetest::SmallDisk disk(folder, 64 * 1024);    // in the child
//   ASSERT_TRUE(disk.Mounted()) << disk.Reason();
//
// The mounts go with the child. The test is skipped, with the reason, only when the machine gives
// no mount namespace at all.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace suitetest {

// What became of the run of one test in a child with a mount namespace of its own.
struct PrivateMountsRun {
  enum Outcome { kInChild, kPassed, kFailed, kSkipped, kUnavailable } outcome = kUnavailable;
  std::string output;  // the child's output, or why no namespace could be had
};

// kInChild in the child itself; otherwise runs the test named by filter ("Suite.Name") in a child
// and waits for it (at most five minutes).
PrivateMountsRun RunTestWithPrivateMounts(const std::string& filter);

// The name of the test running now ("Suite.Name").
inline std::string CurrentTestName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

// A tmpfs of the given size mounted on folder (made when missing) for the object's life; only in
// a child of RunWithPrivateMounts.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return m_mounted; }
  const std::string& Reason() const { return m_reason; }
  // Fills the disk with one file until nothing more fits; its path.
  std::string Fill() const;

 private:
  std::string m_folder;
  bool m_mounted = false;
  std::string m_reason;
};

}  // namespace suitetest

// At the start of a test body: runs the test again in a child with private mounts and ends the
// test here with the child's result; the child goes on past it.
#define SUITE_RUN_WITH_PRIVATE_MOUNTS()                                                       \
  do {                                                                                        \
    const ::suitetest::PrivateMountsRun suite_run_ =                                          \
        ::suitetest::RunTestWithPrivateMounts(::suitetest::CurrentTestName());                \
    switch (suite_run_.outcome) {                                                             \
      case ::suitetest::PrivateMountsRun::kInChild:                                           \
        break;                                                                                \
      case ::suitetest::PrivateMountsRun::kPassed:                                            \
        return;                                                                               \
      case ::suitetest::PrivateMountsRun::kSkipped:                                           \
        GTEST_SKIP() << "skipped in the child:\n" << suite_run_.output;                       \
      case ::suitetest::PrivateMountsRun::kUnavailable:                                       \
        GTEST_SKIP() << "no mount namespace for a small file system: " << suite_run_.output;  \
      case ::suitetest::PrivateMountsRun::kFailed:                                            \
        FAIL() << "the test failed in its child with private mounts:\n" << suite_run_.output; \
    }                                                                                         \
  } while (0)
