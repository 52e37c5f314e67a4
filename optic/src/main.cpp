// The stand-alone viewer: `optic [-Viewer | -MultiViewer | -Xml <base64>] [-ShowTip]` or
// `optic optic://<base64>`.
#include "OpticApp.h"

int main(int argc, char** argv) {
  COpticApp app;
  return RunApplication(app, argc, argv);
}
