// The picture a view shows instead of decoding a multi-frame image: the study store's thumbnail,
// and the remote pointer of a teaching session drawn over the view.
#include <display/Optic.h>

#include <gdi/CDC.h>
#include <gdi/Icons.h>
#include <stratum/CxImage.h>

int COptic::PaintStoreThumbnail(void* thumbnail, CDC* dc, const CRect* dest, int& width, int& height) {
  auto* picture = static_cast<CxImage*>(thumbnail);
  if (!picture || !picture->IsValid()) return 0;
  width = int(picture->GetWidth());
  height = int(picture->GetHeight());
  if (!dest) return 1;
  if (!dc || !dc->GetSafeHdc()) return 0;
  RECT target = *dest;
  return picture->Draw(dc->GetSafeHdc(), target, nullptr, true) ? 1 : 0;
}

void COptic::ShowRemotePointer(CDC* dc) {
  if (!dc || !m_hRemoteIcon || m_ptRemote.x < 0 || m_ptRemote.y < 0) return;
  ::DrawIcon(dc->GetSafeHdc(), m_ptRemote.x, m_ptRemote.y, m_hRemoteIcon);
}
