// The library the tests plant where a program must never load from (its working folder), under
// the names the programs ask for. Its constructor leaves a marker file beside it, "<file>.ran",
// the moment anything loads it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>

__attribute__((constructor)) static void LeaveMarker(void) {
  Dl_info self;
  if (!dladdr((void*)&LeaveMarker, &self) || !self.dli_fname) return;
  char marker[4096];
  snprintf(marker, sizeof marker, "%s.ran", self.dli_fname);
  FILE* out = fopen(marker, "w");
  if (out) fclose(out);
}
