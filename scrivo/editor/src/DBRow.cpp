#include <editor/DBRow.h>

#include <xml/XML_PARSER.h>

int stDBRow::FindColumn(const CString& strName) const {
  CString name = strName;
  name.MakeLower();
  for (int i = 0; i < nCount && i < kMaxValues; i++) {
    CString column = szValue[i];
    column.MakeLower();
    if (column == name) return i;
  }
  return -1;
}

CString stDBRow::ToXml() const {
  if (nCount <= 0) return CString();
  folio::XML_PARSER xml;
  xml.Reset_XML_Document();
  xml.Add_LastChildNode("R");
  for (int i = 0; i < nCount && i < kMaxValues; i++) {
    xml.Go_to_Root();
    xml.Add_LastChildNode("I");
    xml.Set_Text(szValue[i]);
  }
  return xml.Get_XML();
}

int stDBRow::FromXml(const CString& strXml) {
  folio::XML_PARSER xml;
  // Both failure returns come before szValue and nCount are touched, so the old row survives them.
  if (strXml.IsEmpty() || !xml.Load_XML(strXml)) return 0;
  xml.Go_to_Root();
  if (!xml.Go_to_Child("I", 0)) return 0;
  int n = 0;
  CString values[kMaxValues];
  do {
    values[n++] = xml.Get_TextValue();
  } while (n < kMaxValues && xml.Go_to_Forward("I", 0));
  // Slots past the last value read are emptied, so nothing of a longer earlier row remains.
  for (int i = 0; i < kMaxValues; i++) szValue[i] = i < n ? values[i] : CString();
  nCount = n;
  return n;
}
