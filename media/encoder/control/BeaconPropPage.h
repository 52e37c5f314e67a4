// CBeaconPropPage: the control's one property page ("General", dialog 200), a placeholder without
// controls and without data exchange, registered so that the control's identity is whole.
#pragma once

#include <com/DispatchMap.h>

#include <base/CString.h>

class CBeaconPropPage : public CDispatchTarget {
 public:
  enum { IDD = 200 };
  static CDispatchTarget* Create() { return new CBeaconPropPage; }
  // The page's caption (string 200).
  CString GetCaption() const { return "General"; }
};
