// The report program: `scrivo [/key value ...]`, or `scrivo quire://<xml>` / `scrivo vqfile://<file>`.
#include "ScrivoApp.h"

int main(int argc, char** argv) {
  CScrivoApp app;
  return RunApplication(app, argc, argv);
}
