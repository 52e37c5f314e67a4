// Overlays handed to a grid as text (a timer command of the host or a page): the image's remote
// path, "|" and the overlay bytes in Base64.
#include <display/OpticFrame.h>

#include <display/Optic.h>

#include <base/Clock.h>
#include <store/StoreImage.h>
#include <store/TextHelpers.h>

#include <vector>

namespace {

// The text without blanks and line breaks when it is well-formed standard Base64 (groups of four,
// "=" only as the last one or two characters); else empty.
CString StrictBase64(const CString& text) {
  CString clean;
  for (int i = 0; i < text.GetLength(); ++i) {
    char c = text.GetAt(i);
    if (c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
    clean += c;
  }
  const int n = clean.GetLength();
  if (n == 0 || n % 4 != 0) return CString();
  for (int i = 0; i < n; ++i) {
    char c = clean.GetAt(i);
    bool letter =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    bool padding = c == '=' && (i == n - 1 || (i == n - 2 && clean.GetAt(n - 1) == '='));
    if (!letter && !padding) return CString();
  }
  return clean;
}

CString PathKey(CString path) {
  path.Replace('/', '\\');
  path.MakeLower();
  return path;
}

}  // namespace

int COpticFrame::SetViewOverlay(CString text) {
  if (text.IsEmpty()) return -1;
  int bar = text.Find('|');
  if (bar <= 0) return -2;
  CString path = PathKey(text.Left(bar)), base64 = text.Mid(bar + 1);
  if (base64.IsEmpty()) return -3;

  auto matches = [&](COptic* view) {
    CStoreImage* image = view ? view->GetStoreImage() : nullptr;
    return image && PathKey(image->GetRemoteFilePath()) == path;
  };
  COptic* target = matches(m_pActiveView) ? m_pActiveView : nullptr;
  for (int i = 0; !target && i < m_nDisplayCount; ++i)
    if (matches(GetShowViewerByIndex(i))) target = GetShowViewerByIndex(i);
  if (!target) return -4;

  // Characters outside the alphabet would otherwise decode silently into other bytes.
  CString clean = StrictBase64(base64);
  if (clean.IsEmpty()) return -6;
  std::vector<BYTE> bytes(size_t(clean.GetLength()) / 4 * 3 + 1);
  UINT length = 0;
  if (!Base64Decode(bytes.data(), &length, clean) || length == 0) return -6;

  CStoreImage* image = target->GetStoreImage();
  int taken = image->SetOverlayData(-1, int(length), bytes.data());
  for (int retry = 0; !taken && retry < 10; ++retry) {
    Sleep(100);
    taken = image->SetOverlayData(-1, int(length), bytes.data());
  }
  if (!taken) return -7;
  DoSetViewActive(target);
  target->Invalidate(FALSE);
  return 1;
}
