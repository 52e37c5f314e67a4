// Stands in for the viewer's hand-over of key images to a report page in another process: reads
// the page's handle from its window-parameter file and sends the images as WM_COPYDATA code 5.
//   report-image-sender WNDPARAM.ini IMAGES.xml
// Prints "answer N" and ends with 0 when the page answered 1.
#include <base/Profile.h>
#include <ui/Desktop.h>
#include <ui/Ui.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: report-image-sender WNDPARAM.ini IMAGES.xml\n");
    return 2;
  }
  const int handle = (int)GetPrivateProfileInt("Param", "HWnd", 0, argv[1]);
  char width[64] = {0};
  GetPrivateProfileString("Param", "RPTImageWidth", "", width, sizeof width, argv[1]);
  std::ifstream in(argv[2], std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string xml = text.str();
  COPYDATASTRUCT cds{5, (DWORD)xml.size() + 1, (PVOID)xml.c_str()};
  const LRESULT r = ::SendMessage((HWND)(intptr_t)handle, WM_COPYDATA, 0, (LPARAM)&cds);
  printf("handle %d width %s answer %ld\n", handle, width, (long)r);
  fflush(stdout);
  return r == 1 ? 0 : 1;
}
