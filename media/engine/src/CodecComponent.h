// How the adapters reach their components: in-process creation by ProgID, and the rule that no
// failure of a component call leaves the adapter.
#pragma once

#include <com/Server.h>

namespace camlet {

// Creates the class registered for progId with the interface iid; NULL when it is not registered
// or cannot be created.
template <class Interface>
Interface* CreateComponent(const char16_t* progId, REFIID iid) {
  CLSID clsid;
  void* object = nullptr;
  if (FAILED(CLSIDFromProgID(progId, &clsid)) ||
      FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, &object)))
    return nullptr;
  return static_cast<Interface*>(object);
}

// Runs a component call; true when it ran and reported success. Whatever it throws stays here.
template <class Call>
bool Succeeded(Call call) {
  try {
    return SUCCEEDED(call());
  } catch (...) {
    return false;
  }
}

}  // namespace camlet
