// lumen-view --snapshot: a generated CT study opened from its folder and written as a picture of
// the whole window.
#include "FrameTestSupport.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <testing/Command.h>
#include <testing/Files.h>

#include <string>

using frametest::WriteStudy;

namespace {

// The mean grey level of a rectangle of an RGB picture.
double MeanGrey(cairo_surface_t* s, int x0, int y0, int x1, int y1) {
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  double sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint32_t px = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
      sum += (((px >> 16) & 0xFF) + ((px >> 8) & 0xFF) + (px & 0xFF)) / 3.0;
    }
  return sum / ((x1 - x0) * (y1 - y0));
}

}  // namespace

TEST(LumenView, SnapshotShowsTheFirstImageOfTheStudy) {
  suitetest::TempFolder data("lumen-view-data");
  suitetest::TempFolder settings("lumen-view-settings");
  suitetest::WriteFile(settings / "VqViewSetting.xml", suitetest::ReadFile(SUITE_SAMPLES_DIR "/viewer/VqViewSetting.xml"));
  suitetest::WriteFile(settings / "VqDicomInfoMaker.xml",
                       suitetest::ReadFile(SUITE_SAMPLES_DIR "/viewer/VqDicomInfoMaker.xml"));
  const std::string study = WriteStudy(data, "ct", "CT", 1, 3, 256);
  const std::string png = settings / "view.png";
  int status = -1;
  const std::string output = suitetest::CommandOutput(std::string(LUMEN_VIEW) + " --settings " + settings.path() +
                                                          " --size 640x480 --snapshot " + png + " " + study + " 2>&1",
                                                      &status);
  ASSERT_EQ(0, status) << output;
  cairo_surface_t* picture = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(picture));
  const int width = cairo_image_surface_get_width(picture), height = cairo_image_surface_get_height(picture);
  EXPECT_EQ(640, width);
  EXPECT_GE(height, 400);
  // The CT sample's settings show CT studies 2 by 2: the first cell holds the bright body of the
  // first slice in the middle, black around it.
  EXPECT_GT(MeanGrey(picture, 150, 110, 170, 130), 150);
  EXPECT_LT(MeanGrey(picture, 8, 40, 20, 60), 30);
  cairo_surface_destroy(picture);
  suitetest::WriteFile("lumen-view.png", suitetest::ReadFile(png));  // to look at

  // Nothing to open: a clear failure.
  const std::string none = suitetest::CommandOutput(std::string(LUMEN_VIEW) + " --snapshot " + png + " " +
                                                        data.path() + "/missing 2>&1",
                                                    &status);
  EXPECT_NE(0, status);
  EXPECT_NE(std::string::npos, none.find("no study")) << none;
}
