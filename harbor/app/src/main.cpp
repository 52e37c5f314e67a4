// The web client: `harbor` shows the hospital's web application of the profile's [Config] URL
// and URL2 (registry key "VqPacs") in one tab each.
#include "HarborApp.h"

int main(int argc, char** argv) {
  CHarborApp app;
  return RunApplication(app, argc, argv);
}
