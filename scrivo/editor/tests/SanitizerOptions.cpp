// This program exports the base layer for the controls it loads, and the FTP client library it
// links (through the shell's network access) carries a private, hidden copy of that layer. The
// address sanitizer reports the two copies' globals as one definition made twice; the hidden
// copy is never bound to by name, so that report is switched off here (other checks stay).
extern "C" const char* __asan_default_options() { return "detect_odr_violation=0"; }
