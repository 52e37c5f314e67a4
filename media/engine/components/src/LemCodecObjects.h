// What the two component classes share: the interfaces, and the guard that keeps every failure
// inside a method.
#pragma once

#include <lemcodec/LemCodec.h>

#include <com/Server.h>

#include <algorithm>
#include <new>

namespace lemcodec {

// Thrown inside a method for a coder that is not ready; the guard turns it into E_FAIL.
struct Failure {};

// Runs body and turns what it throws into an HRESULT.
template <class Body>
HRESULT Guarded(Body body) {
  try {
    body();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace lemcodec
