// Embedded pictures: the IRichEditOle-shaped interface of the control (EM_GETOLEINTERFACE) and
// the picture object it inserts. A picture takes one character position and draws a bitmap.
#pragma once

#include <richedit/PictureObject.h>

#define REO_CP_SELECTION ((ULONG)-1L)
#define REO_RESIZABLE 0x00000001L
#define DVASPECT_CONTENT 1

typedef struct _reobject {
  DWORD cbStruct;
  LONG cp;        // REO_CP_SELECTION: in place of the selection
  void* poleobj;  // a richedit::PictureObject (CreatePictureObject), taken over by InsertObject
  void* pstg;
  void* polesite;
  SIZE sizel;  // 0 x 0: the picture's own size
  DWORD dvaspect;
  DWORD dwFlags;
  DWORD dwUser;
} REOBJECT;

class IRichEditOle {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Inserts the object at cp (or the selection); S_OK, or E_INVALIDARG for a missing object.
  virtual HRESULT InsertObject(REOBJECT* object) = 0;
  virtual LONG GetObjectCount() = 0;

 protected:
  virtual ~IRichEditOle() = default;
};
