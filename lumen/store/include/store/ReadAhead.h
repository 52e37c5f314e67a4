// CReadAhead: decoding ahead of a reader who pages through a list of images (a series, or a
// study's image list), so that paging finds the next images opened.
//
// Each time the reader's place changes, the images ahead of it in the direction of its last move
// are queued on the image pool (CStoreImage::OpenAhead: behind every open a view waits for,
// nearest first, within the free-memory gate). Images of the stretch ahead that the reader no
// longer heads for, after it turned or jumped, are taken back while they still wait. A fresh
// list is read forward. One reader (a view, or a grid in image mode) keeps one of these.
#pragma once

#include <functional>

class CStoreImage;

class CReadAhead {
 public:
  // The reader now shows images first..last of `list` (any pointer naming the list), which holds
  // count images, image i being at(i) (NULL for none).
  void Follow(const void* list, int first, int last, int count, const std::function<CStoreImage*(int)>& at);
  // How many images are read ahead of the reader: 16 unless set; 0 turns reading ahead off.
  static void SetDepth(int images);
  static int GetDepth();

 private:
  const void* m_pList = nullptr;
  int m_nFirst = -1;
  int m_nDirection = 1;
  // The stretch queued at the last move, [m_nAheadBegin, m_nAheadEnd).
  int m_nAheadBegin = 0, m_nAheadEnd = 0;
};
