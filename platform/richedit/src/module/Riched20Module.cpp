// The library that programs load as "RICHED20.DLL" before creating "RichEdit20A" windows. The
// control itself lives in PlatformRichEdit; this file only gives the load something to find.
extern "C" __attribute__((visibility("default"))) int RichEditModuleVersion() { return 20; }
