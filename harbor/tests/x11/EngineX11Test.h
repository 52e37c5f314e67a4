// The web client's tests on an X server of their own: the engine draws its pages there too.
#pragma once

#include <cstdlib>

#include <testing/X11TestSupport.h>

namespace harbortest {

class EngineX11Test : public x11test::X11Test {
 protected:
  static void SetUpTestSuite() {
    X11Test::SetUpTestSuite();
    if (x11test::Server()) setenv("SUITE_BROWSER_DISPLAY", x11test::Server()->Name().c_str(), 1);
  }
};

}  // namespace harbortest
