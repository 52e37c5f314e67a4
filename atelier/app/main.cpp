// The template editor: `atelier` (no options). A host program hands it templates through its
// window (see atelier-host).
#include "AtelierApp.h"

int main(int argc, char** argv) {
  CAtelierApp app;
  return RunApplication(app, argc, argv);
}
