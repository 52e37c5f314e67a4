#include <prism/ControlText.h>

#include <store/TextHelpers.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace prism {

namespace {
constexpr int kPipeTail = 1024;
}

std::vector<FunctionItem> SplitFunctions(const CString& strFuns) {
  std::vector<FunctionItem> items;
  const CString text = strFuns + ";";
  int start = 0;
  for (int semi = text.Find(';'); semi >= 0; semi = text.Find(';', start)) {
    CString item = text.Mid(start, semi - start);
    start = semi + 1;
    if (item.IsEmpty()) continue;
    FunctionItem f;
    f.item = item;
    const int comma = item.Find(',');
    if (comma > 0) {
      f.id = atoi(item.Left(comma));
      f.params = item.Mid(comma + 1);
    } else {
      f.id = atoi(item);
      if (comma == 0) f.params = item.Mid(1);
    }
    items.push_back(f);
  }
  return items;
}

CString PageBaseOf(CString strUrl) {
  strUrl.Replace('\\', '/');
  const int query = strUrl.ReverseFind('?');
  if (query > 0) strUrl = strUrl.Left(query);
  const int slash = strUrl.ReverseFind('/');
  return slash >= 0 ? strUrl.Left(slash) : CString();
}

CString PictureOfPipeMessage(const char* pData, int nLength) {
  if (!pData || nLength < kPipeTail) return CString();
  // The text of the tail ends at its first zero byte.
  const std::string tail(pData + nLength - kPipeTail, size_t(kPipeTail));
  CString text = tail.c_str();
  text.Replace("\r\n", "\n");
  const int at = text.Find("picFile=");
  if (at < 0) return CString();
  CString value = text.Mid(at + 8);
  const int lf = value.Find('\n');
  if (lf > 0) value = value.Left(lf);
  return value;
}

namespace {
// Standard Base64: groups of four from the alphabet, "=" only as the last one or two.
bool IsBase64(const CString& text) {
  const int n = text.GetLength();
  if (n == 0 || n % 4 != 0) return false;
  for (int i = 0; i < n; ++i) {
    const char c = text.GetAt(i);
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '/';
    if (letter) continue;
    if (c != '=' || i < n - 2 || (i == n - 2 && text.GetAt(n - 1) != '=')) return false;
  }
  return true;
}
}  // namespace

CString DecodeBase64Text(const CString& strText) {
  if (!IsBase64(strText)) return strText;
  std::vector<BYTE> decoded(size_t(strText.GetLength()) * 3 / 4 + 4, 0);
  UINT length = UINT(decoded.size() - 1);
  CString coded = strText;
  if (!Base64Decode(decoded.data(), &length, coded) || length == 0 || length >= decoded.size()) return strText;
  return CString((const char*)decoded.data(), int(length));
}

}  // namespace prism
