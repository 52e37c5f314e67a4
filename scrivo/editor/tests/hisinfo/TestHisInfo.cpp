// A hospital-information plug-in for the tests: a fixed menu list, and answers that tell which
// item was chosen for which examination.
#include <cstdio>
#include <cstring>

extern "C" {

__attribute__((visibility("default"))) int GetMenuList(char* buffer) {
  strcpy(buffer,
         "<menu><item id=\"3\" name=\"A\"/><item id=\"0\"/><ITEM id=\"5\" name=\"B\"/>"
         "<item id=\"1000\" name=\"too far\"/></menu>");
  return 1;
}

__attribute__((visibility("default"))) int ShowHisInfo(int id, const char* patientXml, char* buffer) {
  if (id == 3) {
    strcpy(buffer, "CmdApply");
    return 1;
  }
  if (id == 4) {  // a whole buffer without its zero
    memset(buffer, 'x', 4096);
    return 1;
  }
  if (id == 5) {
    const char* at = strstr(patientXml, "exam_no=\"");
    snprintf(buffer, 4096, "exam %.*s", at ? 4 : 0, at ? at + 9 : "");
    return 1;
  }
  return 0;
}
}
