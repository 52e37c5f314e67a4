// A small library loaded by the tests under its Windows name "Probe.dll".
extern "C" int ProbeAdd(int a, int b) { return a + b; }
// Stands for a callee-pops export that Windows callers look up as "_ProbeOld@8".
extern "C" int ProbeOld(int a, int b) { return a * b; }
