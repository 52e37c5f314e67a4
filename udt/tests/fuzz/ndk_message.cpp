// Fuzz target: typed messages from a peer, in their wire form (in pieces, continuing split
// elements) and in their archive form, each read message written out again.
#include <udt/NDKMessage.h>

#include <base/Archive.h>
#include <base/File.h>

#include <algorithm>
#include <vector>

#include "FuzzFile.h"

namespace {

void WriteOut(const CNDKMessage& message) {
  std::vector<char> buffer(4096);
  int index = 0;
  unsigned int partial = 0;
  // Each call writes at least one element or a piece of one: bounded by the element count.
  for (int i = 0; i < 100000 && (index < message.GetNbElements() || partial != 0); ++i)
    if (message.DataToBuffer(buffer.data(), index, partial, static_cast<int>(buffer.size())) <= 0) break;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Wire form: the first byte sets the piece size; every later piece continues the last element.
  {
    const int piece = 1 + data[0];
    CNDKMessage message;
    const char* at = reinterpret_cast<const char*>(data + 1);
    int left = static_cast<int>(size - 1);
    bool continuing = false;
    while (left > 0) {
      const int n = std::min(piece, left);
      const int used = message.BufferToData(at, n, continuing);
      if (used <= 0) break;
      at += used;
      left -= used;
      continuing = true;
    }
    WriteOut(message);
  }
  // Archive form.
  {
    const fuzzfile::InputFile file("ndk_fuzz", ".bin", data + 1, size - 1);
    CFile f(file.Path().c_str(), CFile::modeRead);
    CArchive ar(&f, CArchive::load);
    CNDKMessage message;
    try {
      message.Serialize(ar);
      WriteOut(message);
    } catch (CArchiveException* e) {
      e->Delete();
    }
    f.Close();
  }
  return 0;
}
