// De-identification against the profile's table, read back with DCMTK's dcmdump.
#include <radix/CDicomInfo.h>
#include <radix/Confidentiality.h>

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <testing/SyntheticStudies.h>

using namespace radix_test;

namespace {

// Top-level attributes of a dcmdump listing: "(gggg,eeee)" to the rest of the line.
std::map<std::string, std::string> TopLevel(const std::string& dump) {
  std::map<std::string, std::string> out;
  std::istringstream lines(dump);
  std::string line;
  while (std::getline(lines, line))
    if (line.size() > 11 && line[0] == '(') out[line.substr(1, 9)] = line.substr(12);
  return out;
}

std::string Key(uint16_t g, uint16_t e) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04x,%04x", g, e);
  return buf;
}

// A value of the attribute's dictionary type that identifies someone.
void Plant(DcmItem& ds, uint16_t g, uint16_t e) {
  DcmTag tag(g, e);
  const DcmEVR vr = tag.getEVR();
  if (vr == EVR_SQ) {
    DcmItem* item = nullptr;
    ds.findOrCreateSequenceItem(tag, item, -2);
    if (item) item->putAndInsertString(DCM_CodeMeaning, "Identifying text");
    return;
  }
  const char* v = "IDENTIFYING";
  if (vr == EVR_DA)
    v = "19800101";
  else if (vr == EVR_TM)
    v = "120000";
  else if (vr == EVR_DT)
    v = "19800101120000";
  else if (vr == EVR_UI)
    v = "1.2.999.1.1";
  else if (vr == EVR_AS)
    v = "045Y";
  else if (vr == EVR_IS || vr == EVR_DS || vr == EVR_US || vr == EVR_SS || vr == EVR_UL || vr == EVR_SL ||
           vr == EVR_FL || vr == EVR_FD)
    v = "42";
  else if (vr == EVR_AT)
    v = "(0010,0010)";
  ds.putAndInsertString(tag, v);
}

TEST(RemovePrivacy, EveryAttributeOfTheTableGetsItsAction) {
  const std::string dir = NewFolder("privacy");
  ImageSpec ct = CtSlice(0, 32);
  WriteNative(dir + "/plain.dcm", ct);
  DcmFileFormat file;
  ASSERT_TRUE(file.loadFile((dir + "/plain.dcm").c_str()).good());
  DcmDataset* ds = file.getDataset();
  size_t count = 0;
  const radix::ConfidentialityRule* rules = radix::ConfidentialityRules(count);
  ASSERT_GT(count, 200u);
  std::set<std::string> planted;
  for (size_t i = 0; i < count; ++i) {
    const auto& r = rules[i];
    // Groups the data set does not hold: file meta, command and padding ones.
    if (r.group <= 0x0004 || r.group >= 0xFFFA) continue;
    if (ds->tagExists(DcmTagKey(r.group, r.element)) && r.action != 'U') continue;
    Plant(*ds, r.group, r.element);
    planted.insert(Key(r.group, r.element));
  }
  // Private attributes at the top and inside a kept sequence, overlay and curve data.
  ds->putAndInsertString(DcmTag(0x0009, 0x0010, EVR_LO), "Maker");
  ds->putAndInsertString(DcmTag(0x0009, 0x1001, EVR_LO), "secret");
  DcmItem* ref = nullptr;
  ASSERT_TRUE(ds->findOrCreateSequenceItem(DCM_SourceImageSequence, ref, -2).good());
  ref->putAndInsertString(DCM_ReferencedSOPInstanceUID, "1.2.999.7");
  ref->putAndInsertString(DCM_ReferencedSOPClassUID, UID_CTImageStorage);
  ref->putAndInsertString(DcmTag(0x0011, 0x0010, EVR_LO), "Maker");
  ds->putAndInsertString(DcmTag(0x6000, 0x4000, EVR_LT), "overlay note");
  ds->putAndInsertString(DCM_ImageType, "ORIGINAL\\PRIMARY\\AXIAL");
  ASSERT_TRUE(file.saveFile((dir + "/a.dcm").c_str(), EXS_LittleEndianExplicit).good());
  // A second file of the same study and series, another instance.
  ds->putAndInsertString(DCM_SOPInstanceUID, "1.2.999.2.2");
  ASSERT_TRUE(file.saveFile((dir + "/b.dcm").c_str(), EXS_LittleEndianExplicit).good());

  const std::map<std::string, std::string> before = TopLevel(CommandOutput("dcmdump '" + dir + "/a.dcm'"));
  CDicomInfo::ResetPrivacyUids();
  ASSERT_EQ(1, CDicomInfo::RemovePrivacy((dir + "/a.dcm").c_str(), (dir + "/a_out.dcm").c_str()));
  ASSERT_EQ(1, CDicomInfo::RemovePrivacy((dir + "/b.dcm").c_str(), (dir + "/b_out.dcm").c_str()));
  int status = 0;
  const std::string dumpA = CommandOutput("dcmdump '" + dir + "/a_out.dcm'", &status);
  ASSERT_EQ(0, status);
  const std::map<std::string, std::string> a = TopLevel(dumpA);
  const std::map<std::string, std::string> b = TopLevel(CommandOutput("dcmdump '" + dir + "/b_out.dcm'"));

  for (size_t i = 0; i < count; ++i) {
    const auto& r = rules[i];
    const std::string key = Key(r.group, r.element);
    if (!planted.count(key) && !before.count(key)) continue;
    const auto it = a.find(key);
    switch (r.action) {
      case 'X':
        EXPECT_EQ(a.end(), it) << r.name << " should be removed";
        break;
      case 'Z':
        ASSERT_NE(a.end(), it) << r.name << " should stay, empty";
        EXPECT_TRUE(it->second.find("(no value available)") != std::string::npos ||
                    it->second.find("(Sequence with explicit length #=0)") != std::string::npos)
            << r.name << ": " << it->second;
        break;
      case 'D':
        ASSERT_NE(a.end(), it) << r.name << " should get a dummy";
        EXPECT_EQ(std::string::npos, it->second.find("IDENTIFYING")) << r.name;
        break;
      case 'U': {
        ASSERT_NE(a.end(), it) << r.name << " should get a new UID";
        EXPECT_EQ(std::string::npos, it->second.find("1.2.999")) << r.name << ": " << it->second;
        const auto old = before.find(key);
        if (old != before.end()) {
          EXPECT_NE(old->second, it->second) << r.name;
        }
        break;
      }
      default:
        break;
    }
  }
  // The same old UID gives the same new one across the set; another instance another one.
  EXPECT_EQ(a.at("0020,000d"), b.at("0020,000d"));
  EXPECT_EQ(a.at("0020,000e"), b.at("0020,000e"));
  EXPECT_NE(a.at("0008,0018"), b.at("0008,0018"));
  // The file meta information names the new instance.
  const std::string sop = a.at("0008,0018");
  const std::string uid = sop.substr(sop.find('[') + 1, sop.find(']') - sop.find('[') - 1);
  EXPECT_NE(std::string::npos, a.at("0002,0003").find(uid)) << a.at("0002,0003");
  // Private attributes are gone everywhere; the referenced instance inside the kept sequence
  // is replaced as every instance UID is.
  EXPECT_EQ(std::string::npos, dumpA.find("(0009,")) << dumpA;
  EXPECT_EQ(std::string::npos, dumpA.find("(0011,"));
  EXPECT_EQ(std::string::npos, dumpA.find("secret"));
  EXPECT_EQ(std::string::npos, dumpA.find("1.2.999.7"));
  EXPECT_EQ(a.end(), a.find("6000,4000"));
  EXPECT_NE(std::string::npos, dumpA.find("(0008,1150) UI =CTImageStorage"));
  // Kept: what the image needs and what is not identifying.
  EXPECT_NE(std::string::npos, a.at("0008,0008").find("ORIGINAL\\PRIMARY\\AXIAL"));
  EXPECT_NE(a.end(), a.find("7fe0,0010"));
  EXPECT_NE(a.end(), a.find("0028,1052"));
  // The record of what was done.
  EXPECT_NE(std::string::npos, a.at("0012,0062").find("[YES]"));
  EXPECT_NE(std::string::npos, a.at("0012,0063").find(radix::kDeidentificationMethod));
  EXPECT_NE(std::string::npos, dumpA.find("(0008,0100) SH [113100]"));
  // The patient's name stays (empty), as it must be present.
  EXPECT_NE(std::string::npos, a.at("0010,0010").find("(no value available)"));
}

TEST(RemovePrivacy, RefusesWhatIsNotDicomAndKeepsPixelsOfCompressedFiles) {
  const std::string dir = NewFolder("privacy2");
  WriteBytes(dir + "/junk.dcm", std::vector<uint8_t>(500, 7));
  EXPECT_EQ(0, CDicomInfo::RemovePrivacy((dir + "/junk.dcm").c_str(), (dir + "/out.dcm").c_str()));
  EXPECT_EQ(0, CDicomInfo::RemovePrivacy((dir + "/none.dcm").c_str(), (dir + "/out.dcm").c_str()));
  ImageSpec ct = CtSlice(0, 64);
  WriteNative(dir + "/ct.dcm", ct);
  std::string why;
  ASSERT_TRUE(Convert(dir + "/ct.dcm", dir + "/ls.dcm", "jpegls", why)) << why;
  ASSERT_EQ(1, CDicomInfo::RemovePrivacy((dir + "/ls.dcm").c_str(), (dir + "/ls_out.dcm").c_str()));
  const std::string dump = CommandOutput("dcmdump '" + dir + "/ls_out.dcm'");
  EXPECT_NE(std::string::npos, dump.find("JPEGLSLossless")) << dump;
  EXPECT_EQ(1, CDicomInfo::RemovePrivacy((dir + "/ls_out.dcm").c_str(), (dir + "/ls_twice.dcm").c_str()));
}

}  // namespace
