// The dual interface of the test server's second class, as its callers see it: members that
// return their HRESULT and give their results through a last pointer.
#pragma once

#include <com/Dispatch.h>

// {8C2D4E6F-1A3B-4C5D-9E7F-0A1B2C3D4E5F}
inline const IID IID_IProbeDual = {
    0x8C2D4E6F, 0x1A3B, 0x4C5D, {0x9E, 0x7F, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}};
// {8C2D4E70-1A3B-4C5D-9E7F-0A1B2C3D4E5F}
inline const CLSID CLSID_ProbeDual = {
    0x8C2D4E70, 0x1A3B, 0x4C5D, {0x9E, 0x7F, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}};
// {8C2D4E71-1A3B-4C5D-9E7F-0A1B2C3D4E5F}
inline const GUID LIBID_ProbeDual = {
    0x8C2D4E71, 0x1A3B, 0x4C5D, {0x9E, 0x7F, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}};

struct IProbeDual : IDispatch {
  // Dispatch id 1: *doubled = 2 * n; S_OK for n > 0, S_FALSE for n < 0, E_INVALIDARG for 0.
  virtual HRESULT Double(LONG n, LONG* doubled) = 0;
  // Dispatch id 2, no result: S_FALSE for an empty text, else S_OK.
  virtual HRESULT Touch(BSTR text) = 0;
  // Dispatch id 3: the text given last to Touch, as a new BSTR.
  virtual HRESULT LastText(BSTR* text) = 0;
};
