// CAlembicApp: the conversion module's object, one per module. It starts and ends the imaging
// library with the module and counts what keeps the module in use (objects and server locks).
//
// Not a CWinApp: in this layer that is the program's one application object, which a module's
// own would replace.
#pragma once

#include <base/CString.h>

#include <atomic>

class CAlembicApp {
 public:
  // Module start, in this order: codecs registered in this process, the codecs, the library's
  // lock, its display buffer of 0x2800000 bytes. TRUE.
  BOOL InitInstance();
  // Module end: the same in reverse. 0.
  int ExitInstance();

  // An object made (Lock) or gone (Unlock).
  void Lock() { ++m_objects; }
  void Unlock() { --m_objects; }
  // Objects alive and server locks held: the module may go only at 0 (DllCanUnloadNow).
  LONG GetLockCount() const;

  // The folder of the module's library (no trailing separator), where Codex is bound from.
  CString GetModuleFolder() const;

 private:
  std::atomic<LONG> m_objects{0};
};

// The module object (made on first use).
CAlembicApp& AlembicApp();
