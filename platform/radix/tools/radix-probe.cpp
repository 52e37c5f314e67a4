// radix-probe: the viewer's imaging library by hand.
//   radix-probe dump FILE                      the attributes, one a line
//   radix-probe render FILE OUT.png [--window C W] [--frame N] [--scale S]
//   radix-probe deidentify IN OUT              a de-identified copy
//   radix-probe threads                        the worker threads drawing and decoding use
#include <radix/CDicomImage.h>
#include <radix/PixelCore.h>

#include <gdi/Gdi.h>
#include <gdi/SurfaceDC.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: radix-probe dump FILE\n"
               "       radix-probe render FILE OUT.png [--window C W] [--frame N] [--scale S]\n"
               "       radix-probe deidentify IN OUT\n"
               "       radix-probe threads\n");
  return 2;
}

bool Number(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && !*end && std::isfinite(out);
}

int Dump(const char* path) {
  CDicomImage image;
  CDicomInfo* info = image.GetDicomInfo();
  CString error;
  if (!info->Open(path, error)) {
    std::fprintf(stderr, "%s: %s\n", path, error.GetString());
    return 1;
  }
  CStringList lines;
  info->Dump(lines);
  for (POSITION pos = lines.GetHeadPosition(); pos;) std::printf("%s\n", lines.GetNext(pos).GetString());
  return 0;
}

int Render(int argc, char** argv) {
  if (argc < 4) return Usage();
  double center = 0, width = 0, frame = 0, scale = 1;
  bool window = false;
  for (int i = 4; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--window") && i + 2 < argc) {
      if (!Number(argv[i + 1], center) || !Number(argv[i + 2], width) || width < 1) return Usage();
      window = true;
      i += 2;
    } else if (!std::strcmp(argv[i], "--frame") && i + 1 < argc) {
      if (!Number(argv[++i], frame) || frame < 0) return Usage();
    } else if (!std::strcmp(argv[i], "--scale") && i + 1 < argc) {
      if (!Number(argv[++i], scale) || scale <= 0 || scale > 16) return Usage();
    } else {
      return Usage();
    }
  }
  CDicomImage image;
  const BOOL opened = image.OpenFile(argv[2]);
  if (opened && frame > 0 && !image.SetCurrentFrame(int(frame))) {
    std::fprintf(stderr, "%s: %s\n", argv[2], image.GetErrorText().GetString());
    return 1;
  }
  const int cols = opened ? image.GetColumns() : 512, rows = opened ? image.GetRows() : 128;
  const int w = std::max(1, int(std::lround(cols * scale))), h = std::max(1, int(std::lround(rows * scale)));
  if (double(w) * h > 1e8) {
    std::fprintf(stderr, "picture too large\n");
    return 1;
  }
  CImageParam param;
  // At the scale asked for, the picture starting with the first pixel's left edge: its middle
  // pixel (see CImageParam) lands at scale * (middle + 1/2) - 1/2, taken up to a whole pixel so
  // that at an integral scale every pixel lands on one.
  param.m_fScale = float(scale);
  param.m_nCenterX = int(std::ceil(scale * (cols / 2 + 0.5) - 0.5 - 1e-9));
  param.m_nCenterY = int(std::ceil(scale * (rows / 2 + 0.5) - 0.5 - 1e-9));
  if (window) {
    param.m_nWindowCenter = int(std::lround(center));
    param.m_nWindowWidth = int(std::lround(width));
  }
  gdi::Surface surface(w, h);
  const RECT clip{0, 0, w, h};
  HDC hdc = gdi::CreateSurfaceDC(&surface, POINT{0, 0}, clip);
  CDC dc;
  dc.Attach(hdc);
  const CRect rect(0, 0, w, h);
  image.ShowImage(&dc, &rect, &param);
  dc.Detach();
  gdi::ReleaseSurfaceDC(hdc);
  if (!surface.WritePng(argv[3])) {
    std::fprintf(stderr, "%s: not written\n", argv[3]);
    return 1;
  }
  if (!opened) {
    std::fprintf(stderr, "%s: %s\n", argv[2], image.GetErrorText().GetString());
    return 1;
  }
  std::printf("%dx%d frame %d of %d, window %g/%g\n", cols, rows, image.GetCurrentFrame() + 1,
              image.GetFrameCount(), window ? center : image.GetWindowCenter(),
              window ? width : image.GetWindowWidth());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && !std::strcmp(argv[1], "threads")) {
    std::printf("%zu\n", radix::Parallelism());
    return 0;
  }
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  if (command == "dump" && argc == 3) return Dump(argv[2]);
  if (command == "render") return Render(argc, argv);
  if (command == "deidentify" && argc == 4) {
    if (CDicomInfo::RemovePrivacy(argv[2], argv[3])) return 0;
    std::fprintf(stderr, "%s: not de-identified\n", argv[2]);
    return 1;
  }
  return Usage();
}
