/*
 * Packs a NetAddrInfo into consecutive elements of a CNDKMessage and unpacks it again. The two
 * functions share a fixed order of 13 elements followed by the local addresses, and the reader can
 * start at any offset.
 */
#include <udt/NetUserInfo.h>

void AddNetAddrInfo(CNDKMessage& m, const NetAddrInfo& info) {
  // Order and C++ types must match ReadNetAddrInfo, as GetAt ignores an element of another type.
  m.Add(info.m_user.m_nValue);
  m.Add(info.m_user.m_strUserId);
  m.Add(info.m_user.m_strText);
  m.Add(info.m_user.m_nSocket);
  m.Add(info.m_user.m_nPartnerSocket);
  m.Add(info.m_nUDTServerPort);
  m.Add(info.m_nNameServerPort);
  m.Add(info.m_nServerPort);
  m.Add(info.m_strServerIP);
  m.Add(info.m_nLocalPort);
  m.Add(info.m_strLocalIP);
  m.Add(info.m_nNetType);
  m.Add((int)info.m_arrLocalIP.GetSize());
  for (INT_PTR i = 0; i < info.m_arrLocalIP.GetSize(); ++i) m.Add(info.m_arrLocalIP[i]);
}

BOOL ReadNetAddrInfo(const CNDKMessage& m, int s, NetAddrInfo& info) {
  const long count = m.GetNbElements();
  // Eleven elements are the least accepted; net type and address list may be absent.
  if (s < 0 || count < (long)s + 11) return FALSE;
  info.m_arrLocalIP.RemoveAll();
  m.GetAt(s + 0, info.m_user.m_nValue);
  m.GetAt(s + 1, info.m_user.m_strUserId);
  m.GetAt(s + 2, info.m_user.m_strText);
  m.GetAt(s + 3, info.m_user.m_nSocket);
  m.GetAt(s + 4, info.m_user.m_nPartnerSocket);
  m.GetAt(s + 5, info.m_nUDTServerPort);
  m.GetAt(s + 6, info.m_nNameServerPort);
  m.GetAt(s + 7, info.m_nServerPort);
  m.GetAt(s + 8, info.m_strServerIP);
  m.GetAt(s + 9, info.m_nLocalPort);
  m.GetAt(s + 10, info.m_strLocalIP);
  info.m_nNetType = 0;
  m.GetAt(s + 11, info.m_nNetType);
  // Without a list, the single local address stands in for it.
  if (count < (long)s + 13) {
    info.m_arrLocalIP.Add(info.m_strLocalIP);
    return TRUE;
  }
  int ips = 0;
  m.GetAt(s + 12, ips);
  // The count comes from the peer: never walk past the elements that are there.
  const long available = count - (s + 13);
  // A claimed 5 with 2 elements left reads 2; a negative count reads none.
  const long n = ips < 0 ? 0 : (ips < available ? ips : available);
  for (long i = 0; i < n; ++i) {
    CString ip;
    m.GetAt(s + 13 + i, ip);
    info.m_arrLocalIP.Add(ip);
  }
  return TRUE;
}
