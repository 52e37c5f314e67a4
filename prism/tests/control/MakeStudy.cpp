// Writes a generated CT series for the control's tests and samples: make-test-study FOLDER COUNT.
#include <testing/SyntheticStudies.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s FOLDER COUNT\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const int count = atoi(argv[2]);
  // atoi gives 0 for text that is no number, so this refuses that too. The upper bound keeps file
  // names at three digits.
  if (count < 1 || count > 500) return 2;
  std::filesystem::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    radix_test::ImageSpec spec = radix_test::CtSlice(i, 256);
    spec.studyUid = "1.2.826.0.1.3680043.9.7433.1";
    spec.seriesUid = "1.2.826.0.1.3680043.9.7433.1.1";
    char name[32];
    // Names count from 1: i = 0 gives CT001.dcm, the name other tests ask for.
    snprintf(name, sizeof name, "/CT%03d.dcm", i + 1);
    radix_test::WriteNative(folder + name, spec);
  }
  return 0;
}
