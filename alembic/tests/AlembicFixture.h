// What the conversion object's tests share: the module loaded and registered in a registry of the
// test's own, the object created by its ProgID, and the files the tests hand it.
#pragma once

#include <alembic/IDicom.h>
#include <com/Server.h>

#include <testing/Command.h>
#include <testing/ControlLibrary.h>
#include <testing/DicomWriter.h>
#include <testing/Files.h>
#include <testing/Jpeg.h>
#include <testing/TempFolder.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace alembictest {

// A text as the object's callers pass it (GBK in, BSTR out), freed with the statement.
inline _bstr_t Text(const std::string& text) { return _bstr_t(text.c_str()); }

// The object's texts in the system's code page.
inline std::string Taken(BSTR text) {
  const std::string ansi = com::BstrToAnsi(text).GetString();
  SysFreeString(text);
  return ansi;
}

// A grey ramp of columns x rows, 16 bits, windowed over its whole range.
inline suitetest::DicomSpec Ramp(uint16_t columns, uint16_t rows) {
  suitetest::DicomSpec spec;
  spec.columns = columns;
  spec.rows = rows;
  spec.windowCenter = 2048;
  spec.windowWidth = 4096;
  spec.values.resize(size_t(columns) * rows);
  for (size_t i = 0; i < spec.values.size(); ++i) spec.values[i] = int((i % columns) * 4095 / columns);
  return spec;
}

// A flat black image: whatever is bright on its picture was drawn over it.
inline suitetest::DicomSpec Black(uint16_t columns, uint16_t rows) {
  suitetest::DicomSpec spec = Ramp(columns, rows);
  for (int& v : spec.values) v = 0;
  return spec;
}

// The picture of a JPEG file; a failed expectation when it is none.
inline suitetest::JpegPicture Picture(const std::string& path) {
  suitetest::JpegPicture picture;
  EXPECT_TRUE(suitetest::DecodeJpeg(suitetest::ReadFile(path), picture)) << path;
  return picture;
}

// A shell word in single quotes.
inline std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class AlembicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library's folders go below this test's folder, which goes with the test.
    const char* tmp = getenv("TMPDIR");
    m_savedTmpdir = tmp ? tmp : "";
    m_hadTmpdir = tmp != nullptr;
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    LoadAndRegisterControl(m_folder.path(), ALEMBIC_LIBRARY);
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"Alembic.Dicom", &clsid));
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDicom, (void**)&m_dicom));
  }
  void TearDown() override {
    if (m_dicom) {
      EXPECT_EQ(0u, m_dicom->Release());
    }
    CoUninitialize();
    if (m_hadTmpdir)
      setenv("TMPDIR", m_savedTmpdir.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

  std::string Path(const std::string& name) const { return m_folder / name; }
  std::string LastError() {
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, m_dicom->get_LastError(&text));
    return Taken(text);
  }
  long ToJpeg2(const std::string& dicom, const std::string& jpeg, long width, long info,
               const std::string& jpeg2 = "", long width2 = 0, long info2 = 0) {
    LONG value = 99;
    EXPECT_EQ(S_OK, m_dicom->get_ToJpeg2(Text(dicom).GetBSTR(), Text(jpeg).GetBSTR(), width, info,
                                         Text(jpeg2).GetBSTR(), width2, info2, &value));
    return value;
  }
  long DoUnZip(const std::string& zip, const std::string& folder) {
    LONG value = 99;
    EXPECT_EQ(S_OK, m_dicom->get_DoUnZip(Text(zip).GetBSTR(), Text(folder).GetBSTR(), &value));
    return value;
  }
  std::string FileMD5(const std::string& file) {
    BSTR digest = nullptr;
    EXPECT_EQ(S_OK, m_dicom->get_FileMD5(Text(file).GetBSTR(), &digest));
    return Taken(digest);
  }

  // `count` small images in `folder` (below the test's folder), each with an instance UID of its
  // own, changed with the dcmodify options `changes`.
  std::vector<std::string> WriteImages(const std::string& folder, int count,
                                       const std::string& changes = "") {
    std::filesystem::create_directories(Path(folder));
    std::vector<std::string> files;
    std::string list;
    for (int i = 0; i < count; ++i) {
      files.push_back(Path(folder + "/im" + std::to_string(i) + ".dcm"));
      suitetest::WriteDicom(files.back(), Ramp(16, 8));
      list += " " + Quoted(files.back());
    }
    int status = -1;
    suitetest::CommandOutput("dcmodify -nb -gin " + changes + list + " 2>&1", &status);
    EXPECT_EQ(0, status);
    return files;
  }

  // The DICOM tasks: an answer, the status, and the status once it no longer says Running="1"
  // (polled for at most 30 s).
  std::string DicomSCU(const std::string& xml) {
    BSTR answer = nullptr;
    EXPECT_EQ(S_OK, m_dicom->get_DicomSCU(Text(xml).GetBSTR(), &answer));
    return Taken(answer);
  }
  std::string Status() {
    BSTR answer = nullptr;
    EXPECT_EQ(S_OK, m_dicom->get_DicomSCUStatus(&answer));
    return Taken(answer);
  }
  std::string StatusWhenDone() {
    std::string status = Status();
    for (int i = 0; i < 3000 && status.find("Running=\"1\"") != std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      status = Status();
    }
    return status;
  }

  std::string m_savedTmpdir;
  bool m_hadTmpdir = false;
  suitetest::TempFolder m_folder{"alembic"};
  IDicom* m_dicom = nullptr;
};

}  // namespace alembictest
