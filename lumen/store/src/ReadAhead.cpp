#include <store/ReadAhead.h>

#include <store/StoreImage.h>

#include <algorithm>
#include <atomic>

namespace {
// Half a second of paging at 30 images a second; 16 CT slices of 512 x 512 hold about 12 MiB.
std::atomic<int> g_depth{16};
}  // namespace

void CReadAhead::SetDepth(int images) { g_depth = std::max(0, images); }
int CReadAhead::GetDepth() { return g_depth; }

void CReadAhead::Follow(const void* list, int first, int last, int count,
                        const std::function<CStoreImage*(int)>& at) {
  if (!list || count <= 0 || first < 0 || last < first) return;
  const bool sameList = list == m_pList;
  if (sameList && first != m_nFirst) m_nDirection = first > m_nFirst ? 1 : -1;
  if (!sameList) m_nDirection = 1;
  const int depth = GetDepth();
  int begin = 0, end = 0;
  if (m_nDirection > 0) {
    begin = std::min(count, last + 1);
    end = std::min(count, last + 1 + depth);
  } else {
    begin = std::max(0, first - depth);
    end = std::max(0, first);
  }
  // What the reader heads away from now goes back, while it waits (only in the same list: the
  // images of another may be gone).
  if (sameList)
    for (int i = m_nAheadBegin; i < m_nAheadEnd && i < count; ++i)
      if ((i < begin || i >= end) && (i < first || i > last))
        if (CStoreImage* image = at(i)) image->CancelOpenAhead();
  m_pList = list;
  m_nFirst = first;
  m_nAheadBegin = begin;
  m_nAheadEnd = end;
  // Nearest first; a refusal (the memory gate, no pool) ends the round.
  for (int k = 0; k < end - begin; ++k) {
    CStoreImage* image = at(m_nDirection > 0 ? begin + k : end - 1 - k);
    if (image && image->OpenAhead() < 0) break;
  }
}
