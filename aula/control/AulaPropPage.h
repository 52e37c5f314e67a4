// CAulaPropPage: the control's one property page ("General", dialog 200), a placeholder without
// controls and without data exchange. Hosts here show no property pages; the class is registered
// so that the control's identity is whole.
#pragma once

#include <com/DispatchMap.h>

#include <base/CString.h>

class CAulaPropPage : public CDispatchTarget {
 public:
  enum { IDD = 200 };
  static CDispatchTarget* Create() { return new CAulaPropPage; }
  // The page's caption (string 200).
  CString GetCaption() const { return "General"; }
};
