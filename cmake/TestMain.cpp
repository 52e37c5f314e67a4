// The main of every test program: gtest's own, except that the tests of a suite whose set-up
// failed are reported failed. gtest marks them "[  SKIPPED ]", which CTest counts as skipped, so
// a library of ours that does not load in a suite's set-up would pass unnoticed.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

// Not from OnTestPartResult, which gtest calls holding the lock this takes.
bool SuiteSetUpFailed() {
  const testing::TestSuite* suite = testing::UnitTest::GetInstance()->current_test_suite();
  // Outside a test, only the suite's set-up (and tear-down, after its tests) adds failures here.
  return suite && suite->ad_hoc_test_result().Failed();
}

// Forwards every event to gtest's printer, but prints a test skipped for its suite's set-up as
// failed, and leaves out the summary's skip lines then (the exit code is already a failure).
class SetUpFailurePrinter : public testing::TestEventListener {
 public:
  explicit SetUpFailurePrinter(testing::TestEventListener* printer) : m_printer(printer) {}

  void OnTestProgramStart(const testing::UnitTest& u) override { m_printer->OnTestProgramStart(u); }
  void OnTestIterationStart(const testing::UnitTest& u, int i) override {
    m_printer->OnTestIterationStart(u, i);
  }
  void OnEnvironmentsSetUpStart(const testing::UnitTest& u) override {
    m_printer->OnEnvironmentsSetUpStart(u);
  }
  void OnEnvironmentsSetUpEnd(const testing::UnitTest& u) override { m_printer->OnEnvironmentsSetUpEnd(u); }
  void OnTestSuiteStart(const testing::TestSuite& s) override { m_printer->OnTestSuiteStart(s); }
  void OnTestCaseStart(const testing::TestCase& s) override { m_printer->OnTestCaseStart(s); }
  void OnTestStart(const testing::TestInfo& t) override {
    m_setUpFailed = SuiteSetUpFailed();
    m_printer->OnTestStart(t);
  }
  void OnTestDisabled(const testing::TestInfo& t) override { m_printer->OnTestDisabled(t); }
  void OnTestPartResult(const testing::TestPartResult& r) override {
    // The skip gtest records for such a test says nothing.
    if (r.skipped() && m_setUpFailed) return;
    m_printer->OnTestPartResult(r);
  }
  void OnTestEnd(const testing::TestInfo& t) override {
    if (t.result()->Skipped() && m_setUpFailed) {
      std::printf("[  FAILED  ] %s.%s (its suite's set-up failed, above)\n", t.test_suite_name(), t.name());
      std::fflush(stdout);
      m_failedBySetUp = true;
      return;
    }
    m_printer->OnTestEnd(t);
  }
  void OnTestSuiteEnd(const testing::TestSuite& s) override { m_printer->OnTestSuiteEnd(s); }
  void OnTestCaseEnd(const testing::TestCase& s) override { m_printer->OnTestCaseEnd(s); }
  void OnEnvironmentsTearDownStart(const testing::UnitTest& u) override {
    m_printer->OnEnvironmentsTearDownStart(u);
  }
  void OnEnvironmentsTearDownEnd(const testing::UnitTest& u) override {
    m_printer->OnEnvironmentsTearDownEnd(u);
  }
  void OnTestIterationEnd(const testing::UnitTest& u, int i) override {
    if (m_failedBySetUp) {
      std::printf("[==========] FAILED: a suite's set-up failed\n");
      std::fflush(stdout);
      return;
    }
    m_printer->OnTestIterationEnd(u, i);
  }
  void OnTestProgramEnd(const testing::UnitTest& u) override { m_printer->OnTestProgramEnd(u); }

 private:
  std::unique_ptr<testing::TestEventListener> m_printer;
  bool m_setUpFailed = false;  // for the test now running
  bool m_failedBySetUp = false;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
  if (testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer()))
    listeners.Append(new SetUpFailurePrinter(printer));
  return RUN_ALL_TESTS();
}
