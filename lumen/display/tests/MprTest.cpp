// Reconstruction on synthetic stacks built in memory: the resampled stack, its perpendicular
// series filled on demand, the guards, merged slices, and oblique planes through a known volume.
#include <gtest/gtest.h>

#include <display/MprVolume.h>

#include <radix/CDicomImage.h>
#include <radix/PixelCore.h>

#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The stored sample of a synthetic volume at column x, row y of source slice k.
using Sample = std::function<int(int x, int y, int k)>;

struct SliceSpec {
  double z;
  int columns = 0, rows = 0;  // 0: the stack's
  std::string orientation;    // "": the stack's
  bool noPixels = false;
};

// A series of parallel slices made from raw samples (no file), owned by its study.
class SyntheticStack {
 public:
  SyntheticStack(int columns, int rows, const std::vector<SliceSpec>& slices, Sample sample,
                 double spacing = 0.5, int bits = 16, std::string orientation = "1\\0\\0\\0\\1\\0")
      : study(new CStoreStudy), series(new CStoreSeries) {
    study->AddSeries(series, 0);
    study->SetDisplay("Chest", "tip text");
    for (size_t k = 0; k < slices.size(); ++k) {
      const SliceSpec& s = slices[k];
      const int c = s.columns ? s.columns : columns, r = s.rows ? s.rows : rows;
      auto* image = new CStoreImage;
      if (!s.noPixels) {
        const size_t n = size_t(c) * size_t(r);
        auto* pixels = new unsigned char[n * size_t(bits / 8)];
        for (int y = 0; y < r; ++y)
          for (int x = 0; x < c; ++x) {
            const size_t at = size_t(y) * size_t(c) + size_t(x);
            if (bits == 16)
              reinterpret_cast<int16_t*>(pixels)[at] = int16_t(sample(x, y, int(k)));
            else
              pixels[at] = uint8_t(sample(x, y, int(k)));
          }
        EXPECT_TRUE(image->BuildImage(&blank, pixels, c, r, bits, 1));
        CDicomInfo* info = image->GetDicomImage(1, 1)->GetDicomInfo();
        info->m_strImagePositionPatient.Format("10.000000\\-20.000000\\%f", s.z);
        info->m_strImageOrientationPatient = (s.orientation.empty() ? orientation : s.orientation).c_str();
        info->m_dPixelSpacing[0] = info->m_dPixelSpacing[1] = spacing;
        info->m_dSliceThickness = 5;
      }
      image->SetSP(s.z);
      image->SetImageNumber(int(k) + 1);
      series->AddImage(image, 0, 0);
      study->AddImage(image, 0, 0);
    }
  }
  std::unique_ptr<CStoreStudy> study;
  CStoreSeries* series;
  CStoreImage blank;  // the template without a DICOM object
};

int16_t At(CStoreImage* image, int x, int y) {
  CDicomImage* dicom = image->GetDicomImage(1, 1);
  return static_cast<const int16_t*>(
      dicom->GetCurrentDcmPixels())[size_t(y) * size_t(dicom->GetColumns()) + size_t(x)];
}

CDicomInfo* Info(CStoreImage* image) { return image->GetDicomImage(1, 1)->GetDicomInfo(); }

// The stack sample at position h between source slices at f and g (the documented rule).
int Interpolated(int a, int b, double h, double f, double g) {
  const double d = g - f;
  return int(std::trunc(a * std::fabs((h - g) / d) + b * std::fabs((h - f) / d)));
}

const Sample kVolume = [](int x, int y, int k) { return 1000 * k + 10 * y + x - 300; };

TEST(MprStack, ThreeSlicesAtZeroFiveTenGiveTwentyImages) {
  SyntheticStack source(8, 6, {{0}, {5}, {10}}, kVolume);
  std::unique_ptr<CStoreStudy> mpr(CStoreManager::BuildStudyMPR(source.series));
  ASSERT_TRUE(mpr);
  ASSERT_EQ(mpr->GetSeriesCount(), 3);
  CStoreSeries* stack = mpr->GetSeriesAt(0);
  EXPECT_EQ(stack->GetSeriesNumber(), 1);
  EXPECT_EQ(stack->GetAxisName(), "Z");
  EXPECT_EQ(stack->GetPatDir(), 1);
  ASSERT_EQ(stack->GetImageCount(), 20);
  EXPECT_EQ(mpr->GetDisplayName(), "Chest[MPR]");
  EXPECT_EQ(mpr->GetMyStoreManager(), nullptr);
  for (int k = 0; k < 20; ++k) {
    CStoreImage* image = stack->GetImageAt(k);
    const double h = 0.5 * k;
    EXPECT_DOUBLE_EQ(image->GetSP(), h);
    EXPECT_EQ(image->GetImageNumber(), k + 1);
    EXPECT_EQ(Info(image)->m_strSeriesNumber, "1001");
    EXPECT_EQ(Info(image)->m_strInstanceNumber, std::to_string(k).c_str());
    CString position;
    position.Format("%f\\%f\\%f", 10.0, -20.0, h);
    EXPECT_EQ(Info(image)->m_strImagePositionPatient, position) << k;
    const int pair = k < 10 ? 0 : 1;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        const int a = kVolume(x, y, pair), b = kVolume(x, y, pair + 1);
        const int expected = (k == 0 || k == 10) ? a : Interpolated(a, b, h, 5.0 * pair, 5.0 * (pair + 1));
        ASSERT_EQ(At(image, x, y), expected) << "image " << k << " at " << x << "," << y;
      }
  }
  // The perpendicular series: a placeholder per stack row and per stack column.
  EXPECT_EQ(mpr->GetSeriesAt(1)->GetAxisName(), "Y");
  EXPECT_EQ(mpr->GetSeriesAt(1)->GetImageCount(), 6);
  EXPECT_EQ(mpr->GetSeriesAt(2)->GetAxisName(), "X");
  EXPECT_EQ(mpr->GetSeriesAt(2)->GetImageCount(), 8);
  EXPECT_EQ(mpr->GetImageCount(), 20 + 6 + 8);
}

TEST(MprStack, DescendingSlicesAreSampledDownward) {
  SyntheticStack source(4, 4, {{10}, {5}, {0}}, kVolume);
  std::unique_ptr<CStoreStudy> mpr(CStoreManager::BuildStudyMPR(source.series));
  ASSERT_TRUE(mpr);
  CStoreSeries* stack = mpr->GetSeriesAt(0);
  ASSERT_EQ(stack->GetImageCount(), 20);
  EXPECT_DOUBLE_EQ(stack->GetImageAt(0)->GetSP(), 10);
  EXPECT_DOUBLE_EQ(stack->GetImageAt(19)->GetSP(), 0.5);
  EXPECT_EQ(stack->GetPatDir(), -1);
  EXPECT_EQ(At(stack->GetImageAt(10), 1, 1), kVolume(1, 1, 1));
}

TEST(MprStack, NegativeSamplesInterpolateAsSignedNumbers) {
  SyntheticStack source(
      2, 2, {{0}, {4}}, [](int, int, int k) { return k == 0 ? -1000 : 1000; }, 1.0);
  std::unique_ptr<CStoreStudy> mpr(CStoreManager::BuildStudyMPR(source.series));
  ASSERT_TRUE(mpr);
  CStoreSeries* stack = mpr->GetSeriesAt(0);
  ASSERT_EQ(stack->GetImageCount(), 4);
  EXPECT_EQ(At(stack->GetImageAt(1), 0, 0), -500);
  EXPECT_EQ(At(stack->GetImageAt(2), 1, 1), 0);
  EXPECT_EQ(At(stack->GetImageAt(3), 1, 0), 500);
}

TEST(MprStack, EightBitSamplesInterpolateUnsigned) {
  SyntheticStack source(
      2, 2, {{0}, {2}}, [](int, int, int k) { return k == 0 ? 200 : 250; }, 1.0, 8);
  std::unique_ptr<CStoreStudy> mpr(CStoreManager::BuildStudyMPR(source.series));
  ASSERT_TRUE(mpr);
  CDicomImage* second = mpr->GetSeriesAt(0)->GetImageAt(1)->GetDicomImage(1, 1);
  EXPECT_EQ(static_cast<const uint8_t*>(second->GetCurrentDcmPixels())[0], 225);
}

// Series the reconstruction refuses.
TEST(MprStack, RefusedSeries) {
  struct Case {
    const char* name;
    std::vector<SliceSpec> slices;
    double spacing;
  };
  const std::vector<Case> cases = {
      {"zero pixel spacing", {{0}, {5}}, 0.0},
      {"negative pixel spacing", {{0}, {5}}, -1.0},
      {"one slice", {{0}}, 0.5},
      {"orientation of the last slice differs", {{0}, {5, 0, 0, "0\\1\\0\\0\\0\\-1"}}, 0.5},
      {"a slice of another size", {{0}, {5, 6, 4}, {10}}, 0.5},
      {"last slice without pixels", {{0}, {5}, {10, 0, 0, "", true}}, 0.5},
  };
  for (const Case& c : cases) {
    SyntheticStack source(4, 4, c.slices, kVolume, c.spacing);
    EXPECT_EQ(CStoreManager::BuildStudyMPR(source.series), nullptr) << c.name;
  }
  EXPECT_EQ(CStoreManager::BuildStudyMPR(nullptr), nullptr);
}

TEST(MprStack, NeighboursAtOnePositionAreNeverDividedBy) {
  // The slice without pixels leaves the sampling below the pair at 5 and 5, which gives nothing;
  // the pair 5..10 then samples from 0 on, as the pairs after a gap do.
  SyntheticStack source(4, 4, {{0}, {2, 0, 0, "", true}, {5}, {5}, {10}}, kVolume, 1.0);
  std::unique_ptr<CStoreStudy> mpr(CStoreManager::BuildStudyMPR(source.series));
  ASSERT_TRUE(mpr);
  CStoreSeries* stack = mpr->GetSeriesAt(0);
  ASSERT_EQ(stack->GetImageCount(), 10);
  EXPECT_DOUBLE_EQ(stack->GetImageAt(0)->GetSP(), 0);
  EXPECT_EQ(At(stack->GetImageAt(0), 2, 2), Interpolated(kVolume(2, 2, 3), kVolume(2, 2, 4), 0, 5, 10));
  EXPECT_EQ(At(stack->GetImageAt(7), 1, 3), Interpolated(kVolume(1, 3, 3), kVolume(1, 3, 4), 7, 5, 10));
}

TEST(MprStack, UnrecognisedAxisStartsThePerpendicularSeriesAtTheOrigin) {
  // Row and column along one line: the image has no normal, so no axis label.
  SyntheticStack source(4, 4, {{0}, {2}}, kVolume, 1.0, 16, "1\\0\\0\\1\\0\\0");
  std::unique_ptr<CStoreStudy> mpr(CStoreManager::BuildStudyMPR(source.series));
  ASSERT_TRUE(mpr);
  ASSERT_EQ(mpr->GetSeriesCount(), 3);
  EXPECT_EQ(mpr->GetSeriesAt(0)->GetAxisName(), "");
  for (int s = 1; s <= 2; ++s) {
    CStoreSeries::CVqBuildImage* builder = mpr->GetSeriesAt(s)->GetVqBuildImage();
    ASSERT_NE(builder, nullptr);
    EXPECT_EQ(builder->m_fStart[0], 0);
    EXPECT_EQ(builder->m_fStart[1], 0);
    EXPECT_EQ(builder->m_fStart[2], 0);
  }
}

// ---- the perpendicular series ----

TEST(MprPlanes, SagittalImageEqualsTheHandComputedSamples) {
  SyntheticStack source(8, 6, {{0}, {5}, {10}}, kVolume);
  std::unique_ptr<CStoreStudy> mpr(CStoreManager::BuildStudyMPR(source.series));
  ASSERT_TRUE(mpr);
  CStoreSeries* stack = mpr->GetSeriesAt(0);
  CStoreSeries* sagittal = mpr->GetSeriesAt(2);
  // The stack sample at column x, row y of stack image k, by the documented rule.
  auto stackSample = [](int x, int y, int k) {
    const double h = 0.5 * k;
    const int pair = k < 10 ? 0 : 1;
    const int a = kVolume(x, y, pair), b = kVolume(x, y, pair + 1);
    return (k == 0 || k == 10) ? a : Interpolated(a, b, h, 5.0 * pair, 5.0 * (pair + 1));
  };
  for (int n : {0, 3, 7}) {
    CStoreImage* image = sagittal->GetImageAt(n);
    ASSERT_NE(image, nullptr);
    CDicomImage* dicom = image->GetDicomImage(1, 1);
    ASSERT_NE(dicom, nullptr);
    // Stack rows across, stack images down, the last stack image on top.
    ASSERT_EQ(dicom->GetColumns(), 6);
    ASSERT_EQ(dicom->GetRows(), 20);
    for (int i = 0; i < 20; ++i)
      for (int j = 0; j < 6; ++j)
        ASSERT_EQ(At(image, j, i), stackSample(n, j, 19 - i)) << n << ":" << j << "," << i;
    // Image n lies at column n of the stack, starting from the last stack image's position.
    CString position;
    position.Format("%f\\%f\\%f", 10.0 + 0.5 * n, -20.0, 9.5);
    EXPECT_EQ(Info(image)->m_strImagePositionPatient, position);
    EXPECT_EQ(Info(image)->m_strImageOrientationPatient,
              "0.000000\\1.000000\\0.000000\\0.000000\\0.000000\\-1.000000");
    EXPECT_DOUBLE_EQ(image->GetSP(), 10.0 - 0.5 * n);
    EXPECT_EQ(Info(image)->m_strSeriesNumber, "1003");
    EXPECT_EQ(Info(image)->m_strInstanceNumber, std::to_string(n + 1).c_str());
  }
  // The coronal series: row n of every stack image.
  CStoreImage* coronal = mpr->GetSeriesAt(1)->GetImageAt(4);
  ASSERT_EQ(coronal->GetDicomImage(1, 1)->GetColumns(), 8);
  ASSERT_EQ(coronal->GetDicomImage(1, 1)->GetRows(), 20);
  for (int i = 0; i < 20; ++i)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(At(coronal, x, i), stackSample(x, 4, 19 - i));
  EXPECT_EQ(Info(stack->GetImageAt(0))->m_strSeriesNumber, "1001");
}

TEST(MprPlanes, TheBuilderRebuildsOnlyForAnotherIndex) {
  SyntheticStack source(8, 6, {{0}, {5}, {10}}, kVolume);
  std::unique_ptr<CStoreStudy> mpr(CStoreManager::BuildStudyMPR(source.series));
  ASSERT_TRUE(mpr);
  CStoreSeries* coronal = mpr->GetSeriesAt(1);
  CStoreImage* seven = coronal->GetImageAt(5);
  CDicomImage* built = seven->GetDicomImage(1, 1);
  const void* pixels = built->GetCurrentDcmPixels();
  // The same index again: nothing is rebuilt.
  EXPECT_EQ(coronal->GetImageAt(5), seven);
  EXPECT_EQ(seven->GetDicomImage(1, 1)->GetCurrentDcmPixels(), pixels);
  EXPECT_EQ(coronal->GetVqBuildImage()->m_nLastIndex, 5);
  coronal->GetImageAt(2);
  EXPECT_EQ(coronal->GetVqBuildImage()->m_nLastIndex, 2);
  // Image 5 keeps the pixels it was given.
  EXPECT_EQ(At(seven, 3, 0), At(coronal->GetImageAt(5), 3, 0));
  EXPECT_EQ(coronal->GetImageAt(6), nullptr);
  EXPECT_EQ(coronal->GetImageAt(-1), nullptr);
}

TEST(MprPlanes, SagittalAndCoronalStacksReconstruct) {
  // Sagittal slices (normal -x, labelled "X-") stacked along x; coronal ones along y.
  struct Case {
    const char* orientation;
    const char* axis;
    const char* second;
    const char* third;
  };
  for (const Case& c :
       {Case{"0\\1\\0\\0\\0\\-1", "X-", "Z", "Y"}, Case{"1\\0\\0\\0\\0\\-1", "Y", "Z", "X"}}) {
    SyntheticStack source(6, 5, {{0}, {3}}, kVolume, 1.0, 16, c.orientation);
    // The positions move along the stack's own normal axis.
    for (int k = 0; k < 2; ++k) {
      CDicomInfo* info = Info(source.series->GetImageAt(k));
      info->m_strImagePositionPatient =
          std::string(c.axis) == "Y" ? (k ? "0\\3\\0" : "0\\0\\0") : (k ? "-3\\0\\0" : "0\\0\\0");
      source.series->GetImageAt(k)->SetSP(3.0 * k);
    }
    std::unique_ptr<CStoreStudy> mpr(CStoreManager::BuildStudyMPR(source.series));
    ASSERT_TRUE(mpr) << c.axis;
    EXPECT_EQ(mpr->GetSeriesAt(0)->GetAxisName(), c.axis);
    EXPECT_EQ(mpr->GetSeriesAt(1)->GetAxisName(), c.second);
    EXPECT_EQ(mpr->GetSeriesAt(2)->GetAxisName(), c.third);
    // Every perpendicular image has the stack's slices across or down and real samples.
    for (int s = 1; s <= 2; ++s) {
      CStoreSeries* series = mpr->GetSeriesAt(s);
      CStoreImage* image = series->GetImageAt(series->GetImageCount() - 1);
      ASSERT_NE(image, nullptr);
      CDicomImage* dicom = image->GetDicomImage(1, 1);
      ASSERT_NE(dicom, nullptr) << c.axis << " series " << s;
      EXPECT_TRUE(dicom->GetColumns() == 3 || dicom->GetRows() == 3) << c.axis << " series " << s;
    }
  }
}

TEST(MprPlanes, ProjectionSeriesHasTwelveAngles) {
  SyntheticStack source(
      8, 8, {{0}, {1}}, [](int x, int y, int) { return (x == 6 && y == 4) ? 900 : 0; }, 1.0);
  CStoreStudy study;
  auto* series = new CStoreSeries;
  series->SetAxisName("I");
  study.AddSeries(series, 0);
  auto* placeholder = new CStoreImage;
  series->AddImage(placeholder, 0, 0);
  study.AddImage(placeholder, 0, 0);
  auto* builder = new CStoreSeries::CVqBuildImage;
  builder->m_pSourceSeries = source.series;
  builder->m_pTemplateImage = source.series->GetImageAt(0);
  builder->m_strBuildAxis = "I";
  builder->m_nBits = 16;
  builder->m_nWidth = 8;
  builder->m_nSliceCount = 2;
  builder->m_nLineBytes = 16;
  ASSERT_TRUE(builder->AllocateBuffer());
  series->SetVqBuildImage(builder);
  EXPECT_EQ(series->GetImageCount(), 12);
  // At 0 degrees output column x is the maximum of slice row x: the bright voxel (row 4) shows
  // in column 4.
  CStoreImage* image = series->GetImageAt(0);
  EXPECT_EQ(image, placeholder);
  EXPECT_EQ(At(image, 4, 0), 900);
  EXPECT_EQ(At(image, 4, 1), 900);
  EXPECT_EQ(At(image, 6, 0), 0);
  EXPECT_EQ(image->GetImageNumber(), 1);
  // At -90 degrees output column x is the maximum of slice column x (6).
  image = series->GetImageAt(6);
  EXPECT_EQ(At(image, 6, 0), 900);
  EXPECT_EQ(At(image, 4, 0), 0);
  EXPECT_EQ(image->GetImageNumber(), 7);
  builder->m_nAngleStep = 0;
  EXPECT_EQ(series->GetImageCount(), 0);
}

TEST(MprPlanes, ColumnGatherRefusesAnotherSliceCount) {
  SyntheticStack source(4, 3, {{0}, {1}}, kVolume, 1.0);
  int size = 0;
  EXPECT_EQ(CStoreSeries::BuildPixelZY(1, source.series, 3, 3, 16, size, nullptr, 1), nullptr);
  EXPECT_EQ(CStoreSeries::BuildPixelZY(1, nullptr, 3, 2, 16, size, nullptr, 1), nullptr);
  std::unique_ptr<unsigned char[]> block(
      CStoreSeries::BuildPixelZY(1, source.series, 3, 2, 16, size, nullptr, 1));
  ASSERT_TRUE(block);
  EXPECT_EQ(size, 3 * 2 * 2);
  const int16_t* v = reinterpret_cast<const int16_t*>(block.get());
  // Direction 1: the last slice first; column 1 walked down its rows.
  EXPECT_EQ(v[0], kVolume(1, 0, 1));
  EXPECT_EQ(v[2], kVolume(1, 2, 1));
  EXPECT_EQ(v[3], kVolume(1, 0, 0));
  std::unique_ptr<unsigned char[]> turned(
      CStoreSeries::BuildPixelZYRotate(1, source.series, 3, 2, 16, size, nullptr, 1));
  v = reinterpret_cast<const int16_t*>(turned.get());
  EXPECT_EQ(v[0], kVolume(1, 0, 0));
  EXPECT_EQ(v[1], kVolume(1, 0, 1));
  EXPECT_EQ(v[2 * 2 + 1], kVolume(1, 2, 1));
  // A column outside the slices leaves the block zero.
  std::unique_ptr<unsigned char[]> outside(
      CStoreSeries::BuildPixelZY(9, source.series, 3, 2, 16, size, nullptr, 1));
  for (int i = 0; i < size; ++i) ASSERT_EQ(outside[size_t(i)], 0);
}

// ---- merged slices ----

struct RecordingManager : CStoreManager {
  int OnStoreChange(int event, CStoreStudy* study) override {
    events.push_back(event);
    merging.push_back(GetStoreSeriesMerging());
    return CStoreManager::OnStoreChange(event, study);
  }
  std::vector<int> events;
  std::vector<void*> merging;
};

TEST(MprMerge, ThreeOnTenGivesThreeAveragedImages) {
  SyntheticStack source(
      4, 4, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}},
      [](int x, int, int k) { return 10 * k + x - 20; }, 1.0);
  RecordingManager manager;
  source.study->SetMyStoreManager(&manager);
  ASSERT_EQ(CStoreManager::MergeStudySlice(source.series, 3), 1);
  EXPECT_EQ(manager.events, (std::vector<int>{60, 61}));
  EXPECT_EQ(manager.merging[0], source.series);
  EXPECT_EQ(manager.GetStoreSeriesMerging(), nullptr);
  ASSERT_EQ(source.series->GetImageCount(), 3);
  EXPECT_EQ(source.series->GetMergeSliceNumber(), 3);
  for (int k = 0; k < 3; ++k) {
    CStoreImage* image = source.series->GetImageAt(k);
    // Mean of slices 3k..3k+2 plus one half, truncated: 10 * (3k + 1) + x - 20, rounded.
    EXPECT_EQ(At(image, 2, 1), int(std::trunc(double(3 * (10 * (3 * k + 1) + 2 - 20)) / 3 + 0.5)));
    EXPECT_DOUBLE_EQ(image->GetSP(), 3 * k + 1);
    EXPECT_EQ(Info(image)->m_strSeriesNumber, "1100");
    EXPECT_DOUBLE_EQ(Info(image)->m_dSliceThickness, 15);
    EXPECT_EQ(image->GetImageNumber(), k + 1);
  }
  // Negative sums round as the rule says (truncation after adding one half).
  EXPECT_EQ(At(source.series->GetImageAt(0), 0, 0), int(std::trunc(-30.0 / 3 * 1 + 0.5)));
  // The merged images belong to the merged series only.
  EXPECT_EQ(source.study->GetImageCount(), 10);
  // The same count again changes nothing and raises no events.
  EXPECT_EQ(CStoreManager::MergeStudySlice(source.series, 3), 1);
  EXPECT_EQ(manager.events.size(), 2u);
  // Asking through a merged image's series works on the source.
  CStoreSeries* shown = source.series->GetImageAt(0)->GetMyStoreSeries();
  ASSERT_NE(shown, source.series);
  EXPECT_EQ(shown->GetMergeSourceSeries(), source.series);
  EXPECT_EQ(CStoreManager::MergeStudySlice(shown, 2), 1);
  EXPECT_EQ(source.series->GetImageCount(), 5);
  // 1 shows the series' own images again.
  EXPECT_EQ(CStoreManager::MergeStudySlice(source.series, 1), 1);
  EXPECT_EQ(source.series->GetImageCount(), 10);
  EXPECT_EQ(source.series->GetMergeSliceNumber(), 0);
  source.study->SetMyStoreManager(nullptr);
}

TEST(MprMerge, Refusals) {
  SyntheticStack source(4, 4, {{0}, {1}, {2}}, kVolume, 1.0);
  // No store manager: no events, nothing done.
  EXPECT_EQ(CStoreManager::MergeStudySlice(source.series, 2), 0);
  EXPECT_EQ(CStoreManager::MergeStudySlice(nullptr, 2), 0);
  RecordingManager manager;
  source.study->SetMyStoreManager(&manager);
  // More slices per group than the series has.
  EXPECT_EQ(CStoreManager::MergeStudySlice(source.series, 4), 0);
  EXPECT_EQ(manager.events, (std::vector<int>{60, 61}));
  EXPECT_EQ(source.series->GetImageCount(), 3);
  source.study->SetMyStoreManager(nullptr);
}

TEST(MprMerge, ResultsDoNotDependOnTheThreadCount) {
  SyntheticStack source(
      64, 64, std::vector<SliceSpec>(12, SliceSpec{0}),
      [](int x, int y, int k) { return (x * 7 + y * 13 + k * 101) % 4000 - 2000; }, 1.0);
  for (int k = 0; k < 12; ++k) source.series->GetImageAt(k)->SetSP(k);
  RecordingManager manager;
  source.study->SetMyStoreManager(&manager);
  ASSERT_EQ(CStoreManager::MergeStudySlice(source.series, 4), 1);
  std::vector<int16_t> parallel;
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 64 * 64; ++i) parallel.push_back(At(source.series->GetImageAt(k), i % 64, i / 64));
  const size_t threads = radix::Parallelism();
  radix::SetParallelism(1);
  ASSERT_EQ(CStoreManager::MergeStudySlice(source.series, 1), 1);
  ASSERT_EQ(CStoreManager::MergeStudySlice(source.series, 4), 1);
  radix::SetParallelism(threads);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 64 * 64; ++i)
      ASSERT_EQ(At(source.series->GetImageAt(k), i % 64, i / 64), parallel[size_t(k) * 4096 + size_t(i)]);
  source.study->SetMyStoreManager(nullptr);
}

// ---- oblique planes ----

TEST(MprOblique, PlanesThroughALinearVolumeGiveItsValues) {
  // v = 3x + 5y + 7z is reproduced exactly by trilinear sampling anywhere inside.
  const int columns = 20, rows = 16, slices = 12;
  std::vector<int16_t> samples;
  for (int z = 0; z < slices; ++z)
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < columns; ++x) samples.push_back(int16_t(3 * x + 5 * y + 7 * z));
  CMprVolume volume;
  ASSERT_TRUE(volume.Assign(columns, rows, slices, samples.data()));
  CMprVolume::Plane plane;
  // A plane tilted in all three axes.
  const float origin[3] = {2, 3, 1}, row[3] = {0.6f, 0.2f, 0.3f}, column[3] = {-0.1f, 0.5f, 0.4f};
  memcpy(plane.origin, origin, sizeof origin);
  memcpy(plane.row, row, sizeof row);
  memcpy(plane.column, column, sizeof column);
  // Several output tiles across and down.
  plane.columns = 260, plane.rows = 40;
  std::vector<int16_t> out(size_t(plane.columns * plane.rows));
  ASSERT_TRUE(volume.Reslice(plane, out.data(), -1));
  for (int j = 0; j < plane.rows; ++j)
    for (int i = 0; i < plane.columns; ++i) {
      const float x = origin[0] + i * row[0] + j * column[0], y = origin[1] + i * row[1] + j * column[1];
      const float z = origin[2] + i * row[2] + j * column[2];
      const bool inside = x >= 0 && y >= 0 && z >= 0 && x <= columns - 1 && y <= rows - 1 && z <= slices - 1;
      const float e = 1e-3f;
      const bool nearEdge = std::fabs(x) < e || std::fabs(y) < e || std::fabs(z) < e ||
                            std::fabs(x - (columns - 1)) < e || std::fabs(y - (rows - 1)) < e ||
                            std::fabs(z - (slices - 1)) < e;
      const int16_t got = out[size_t(j * plane.columns + i)];
      if (nearEdge) continue;
      if (inside)
        ASSERT_NEAR(got, 3 * x + 5 * y + 7 * z, 0.51) << i << "," << j;
      else
        ASSERT_EQ(got, -1) << i << "," << j;
    }
  // A stack of planes equals planes cut one by one.
  const float offset[3] = {0.1f, 0.2f, 0.05f};
  std::vector<std::vector<int16_t>> stack;
  ASSERT_TRUE(volume.ResliceStack(plane, offset, 40, stack, -1));
  ASSERT_EQ(stack.size(), 40u);
  for (int k : {4, 37}) {
    CMprVolume::Plane moved = plane;
    for (int a = 0; a < 3; ++a) moved.origin[a] += float(k) * offset[a];
    std::vector<int16_t> single(out.size());
    volume.Reslice(moved, single.data(), -1);
    EXPECT_EQ(stack[size_t(k)], single) << k;
  }
  EXPECT_EQ(volume.Reslice(CMprVolume::Plane(), out.data()), 0);
}

TEST(MprOblique, ImageFromTheStackHasPatientGeometry) {
  SyntheticStack source(8, 6, {{0}, {5}, {10}}, kVolume);
  std::unique_ptr<CStoreStudy> mpr(CStoreManager::BuildStudyMPR(source.series));
  ASSERT_TRUE(mpr);
  CStoreSeries* stack = mpr->GetSeriesAt(0);
  CMprVolume volume;
  ASSERT_TRUE(volume.Load(stack));
  EXPECT_EQ(volume.GetSlices(), 20);
  EXPECT_EQ(volume.GetVoxel(3, 2, 10), kVolume(3, 2, 1));
  // The sagittal plane through column 3, cut as an oblique plane, equals the builder's image.
  CMprVolume::Plane plane;
  const float origin[3] = {3, 0, 19}, row[3] = {0, 1, 0}, column[3] = {0, 0, -1};
  memcpy(plane.origin, origin, sizeof origin);
  memcpy(plane.row, row, sizeof row);
  memcpy(plane.column, column, sizeof column);
  plane.columns = 6, plane.rows = 20;
  CStoreImage oblique;
  ASSERT_TRUE(CMprVolume::BuildObliqueImage(stack, plane, &oblique));
  CStoreImage* sagittal = mpr->GetSeriesAt(2)->GetImageAt(3);
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 6; ++j) ASSERT_EQ(At(&oblique, j, i), At(sagittal, j, i));
  EXPECT_EQ(Info(&oblique)->m_strImagePositionPatient, Info(sagittal)->m_strImagePositionPatient);
  EXPECT_EQ(Info(&oblique)->m_strImageOrientationPatient, Info(sagittal)->m_strImageOrientationPatient);
  EXPECT_DOUBLE_EQ(Info(&oblique)->m_dPixelSpacing[0], 0.5);
  // A stack with slices of another size is not a volume.
  SyntheticStack uneven(4, 4, {{0}, {1, 5, 4}}, kVolume);
  EXPECT_EQ(volume.Load(uneven.series), 0);
  EXPECT_EQ(volume.GetSlices(), 0);
}

}  // namespace

namespace {

TEST(MprOld, OnePassBuilderMakesEveryPlaneAtOnce) {
  SyntheticStack source(8, 6, {{0}, {5}, {10}}, kVolume);
  std::unique_ptr<CStoreStudy> now(CStoreManager::BuildStudyMPROld(source.series, 1));
  ASSERT_TRUE(now);
  ASSERT_EQ(now->GetSeriesCount(), 3);
  EXPECT_EQ(now->GetSeriesAt(0)->GetAxisName(), "Z");
  EXPECT_EQ(now->GetSeriesAt(1)->GetAxisName(), "Y");
  EXPECT_EQ(now->GetSeriesAt(2)->GetAxisName(), "X");
  ASSERT_EQ(now->GetSeriesAt(0)->GetImageCount(), 20);
  ASSERT_EQ(now->GetSeriesAt(1)->GetImageCount(), 6);
  ASSERT_EQ(now->GetSeriesAt(2)->GetImageCount(), 8);
  // XZ image 2: row 2 of every stack image in stack order; ZY image 3: column 3, the last first.
  CStoreImage* xz = now->GetSeriesAt(1)->GetImageAt(2);
  CStoreImage* stackFirst = now->GetSeriesAt(0)->GetImageAt(0);
  CStoreImage* stackLast = now->GetSeriesAt(0)->GetImageAt(19);
  EXPECT_EQ(At(xz, 5, 0), At(stackFirst, 5, 2));
  EXPECT_EQ(At(xz, 5, 19), At(stackLast, 5, 2));
  CStoreImage* zy = now->GetSeriesAt(2)->GetImageAt(3);
  EXPECT_EQ(At(zy, 4, 0), At(stackLast, 3, 4));
  EXPECT_EQ(At(zy, 4, 19), At(stackFirst, 3, 4));
  EXPECT_EQ(Info(xz)->m_strSeriesNumber, "1002");
  EXPECT_EQ(Info(zy)->m_strSeriesNumber, "1003");
  // The running slice position starts after the stack and falls by the spacing per image.
  EXPECT_DOUBLE_EQ(now->GetSeriesAt(1)->GetImageAt(0)->GetSP(), 10);
  EXPECT_DOUBLE_EQ(now->GetSeriesAt(2)->GetImageAt(0)->GetSP(), 10 - 6 * 0.5);
  // Placeholders otherwise; first and last slices at one position are refused.
  std::unique_ptr<CStoreStudy> later(CStoreManager::BuildStudyMPROld(source.series, 0));
  ASSERT_TRUE(later);
  EXPECT_EQ(later->GetSeriesAt(2)->GetImageCount(), 8);
  EXPECT_NE(later->GetSeriesAt(2)->GetVqBuildImage(), nullptr);
  SyntheticStack flat(4, 4, {{3}, {3}}, kVolume);
  EXPECT_EQ(CStoreManager::BuildStudyMPROld(flat.series, 1), nullptr);
}

}  // namespace
