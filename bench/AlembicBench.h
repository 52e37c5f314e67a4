// What the benchmarks of the conversion object share: the object loaded and registered as a
// script host loads it, shell commands, and medians of two pieces of work taken in turn.
#pragma once

#include <alembic/IDicom.h>
#include <com/Server.h>

#include <base/Library.h>

#include "BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <dlfcn.h>

namespace {

// Runs a shell command; false (with a note) when it did not exit with 0.
bool Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  if (status != 0) std::fprintf(stderr, "failed (%d): %s\n", status, command.c_str());
  return status == 0;
}

// Median seconds of `a` and of `b`, run in turn `rounds` times, each after `prepare` (not timed).
std::pair<double, double> MedianInTurn(int rounds, const std::function<void()>& prepare,
                                       const std::function<void()>& a, const std::function<void()>& b) {
  std::vector<double> as, bs;
  for (int r = 0; r < rounds; ++r) {
    prepare();
    auto start = bench::Clock::now();
    a();
    as.push_back(bench::SecondsSince(start));
    prepare();
    start = bench::Clock::now();
    b();
    bs.push_back(bench::SecondsSince(start));
  }
  return {bench::Median(as), bench::Median(bs)};
}

double MedianOf(int rounds, const std::function<void()>& work) {
  return MedianInTurn(
             rounds, [] {}, work, [] {})
      .first;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The object of the module ALEMBIC_LIBRARY, created after CoInitialize; NULL (with a note)
// when the module does not load or register.
IDicom* LoadAlembic() {
  CoInitialize(nullptr);
  HMODULE library = LoadLibrary(ALEMBIC_LIBRARY);
  // The loader's own account of what is missing.
  if (!library && !dlopen(ALEMBIC_LIBRARY, RTLD_NOW)) std::fprintf(stderr, "%s\n", dlerror());
  auto reg = library ? (DllRegisterServerFn)GetProcAddress(library, "DllRegisterServer") : nullptr;
  IDicom* dicom = nullptr;
  if (!reg || reg() != S_OK ||
      CoCreateInstance(CLSID_Dicom, nullptr, CLSCTX_INPROC_SERVER, IID_IDicom, (void**)&dicom) != S_OK) {
    std::fprintf(stderr, "the module %s did not load and register\n", ALEMBIC_LIBRARY);
    return nullptr;
  }
  return dicom;
}

}  // namespace
