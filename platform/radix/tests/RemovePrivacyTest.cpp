// De-identification against the profile's table, read back with DCMTK's dcmdump.
#include <radix/CDicomInfo.h>
#include <radix/Confidentiality.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <regex>
#include <set>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcvrobow.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <testing/SmallDisk.h>
#include <testing/SyntheticStudies.h>

#include <filesystem>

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
    if (item) {
      item->putAndInsertString(DCM_ReferencedSOPInstanceUID, "1.2.999.3.3");
      item->putAndInsertString(DCM_PersonName, "IDENTIFYING");
    }
    return;
  }
  if (vr == EVR_OB || vr == EVR_OW || vr == EVR_UN || vr == EVR_UNKNOWN) {
    // Binary values, and attributes DCMTK's dictionary does not know (written as UN, as a
    // program that knows them no better does): an identifying UID as bytes.
    static const char bytes[] = "1.2.999.1.1";
    auto* element = new DcmOtherByteOtherWord(DcmTag(g, e, vr == EVR_UNKNOWN ? EVR_UN : vr));
    element->putUint8Array(reinterpret_cast<const Uint8*>(bytes), 12);
    ds.insert(element, true);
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
           vr == EVR_FL || vr == EVR_FD || vr == EVR_OF || vr == EVR_OD || vr == EVR_OL || vr == EVR_OV ||
           vr == EVR_SV || vr == EVR_UV)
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

// Every element of an item and of the items below it, by tag: its value as text.
void Collect(DcmItem& item, std::multimap<uint32_t, std::string>& out) {
  for (unsigned long i = 0; i < item.card(); ++i) {
    DcmElement* e = item.getElement(i);
    const uint32_t key = uint32_t(e->getTag().getGroup()) << 16 | e->getTag().getElement();
    if (e->ident() == EVR_SQ) {
      auto* seq = static_cast<DcmSequenceOfItems*>(e);
      out.emplace(key, "items " + std::to_string(seq->card()));
      for (unsigned long k = 0; k < seq->card(); ++k) Collect(*seq->getItem(k), out);
      continue;
    }
    OFString v;
    if (e->getVR() == EVR_OB || e->getVR() == EVR_UN || e->getVR() == EVR_OW) {
      Uint8* bytes = nullptr;
      if (e->getUint8Array(bytes).good() && bytes)
        v = OFString(reinterpret_cast<const char*>(bytes), e->getLength());
    } else {
      e->getOFStringArray(v);
    }
    out.emplace(key, v.c_str());
  }
}

std::multimap<uint32_t, std::string> Elements(const std::string& path) {
  DcmFileFormat file;
  std::multimap<uint32_t, std::string> out;
  if (file.loadFile(path.c_str()).good()) Collect(*file.getDataset(), out);
  return out;
}

// Attributes that identify and that must not stay, with what is left of them: nothing, an
// empty value or a dummy one.
struct MustGo {
  uint16_t group, element;
  char left;  // 'X' absent, 'Z' empty, 'D' another value
};
const MustGo kMustGo[] = {
    {0x0008, 0x0012, 'X'},  // Instance Creation Date
    {0x0008, 0x0013, 'X'},  // Instance Creation Time
    {0x0008, 0x0015, 'X'},  // Instance Coercion Date Time
    {0x0008, 0x0054, 'X'},  // Retrieve AE Title
    {0x0008, 0x0055, 'X'},  // Station AE Title
    {0x0016, 0x0070, 'X'},  // GPS Version ID
    {0x0016, 0x0072, 'X'},  // GPS Latitude
    {0x0016, 0x0074, 'X'},  // GPS Longitude
    {0x0016, 0x0076, 'X'},  // GPS Altitude
    {0x0016, 0x008D, 'X'},  // GPS Date Stamp
    {0x0016, 0x004D, 'X'},  // Camera Owner Name
    {0x0016, 0x0051, 'X'},  // Lens Serial Number
    {0x0018, 0x1009, 'X'},  // Unique Device Identifier
    {0x0010, 0x2155, 'X'},  // Patient Telecom Information
    {0x0018, 0x9516, 'X'},  // Start Acquisition Date Time
    {0x0018, 0x9517, 'X'},  // End Acquisition Date Time
    {0x0018, 0x1012, 'X'},  // Date of Secondary Capture
    {0x0018, 0x1014, 'X'},  // Time of Secondary Capture
    {0x300A, 0x0002, 'D'},  // RT Plan Label
    {0x3006, 0x0002, 'D'},  // Structure Set Label
    {0x3006, 0x0004, 'X'},  // Structure Set Name
    {0x3006, 0x0008, 'Z'},  // Structure Set Date
    {0x3006, 0x0026, 'Z'},  // ROI Name
};

// A file holding every attribute of the table and the ones above, at the top and again inside
// an item of a kept sequence: no identifying value is left of any of them.
TEST(RemovePrivacy, NoIdentifyingValueIsLeftOfAFileThatHadThemAll) {
  const std::string dir = NewFolder("privacy-all");
  ImageSpec ct = CtSlice(0, 16);
  WriteNative(dir + "/plain.dcm", ct);
  DcmFileFormat file;
  ASSERT_TRUE(file.loadFile((dir + "/plain.dcm").c_str()).good());
  DcmDataset* ds = file.getDataset();
  std::set<uint32_t> planted;
  auto plant = [&](DcmItem& item, uint16_t g, uint16_t e) {
    if (g <= 0x0004 || g >= 0xFFFA) return;
    const DcmTagKey key(g, e);
    if (key == DCM_SOPInstanceUID || key == DCM_StudyInstanceUID || key == DCM_SeriesInstanceUID ||
        key == DCM_FrameOfReferenceUID)
      return;  // the writer's own, with values of their own
    Plant(item, g, e);
    planted.insert(uint32_t(g) << 16 | e);
  };
  size_t count = 0;
  const radix::ConfidentialityRule* rules = radix::ConfidentialityRules(count);
  for (size_t i = 0; i < count; ++i) plant(*ds, rules[i].group, rules[i].element);
  for (const MustGo& m : kMustGo) plant(*ds, m.group, m.element);
  DcmItem* nested = nullptr;
  ASSERT_TRUE(ds->findOrCreateSequenceItem(DCM_DerivationCodeSequence, nested, -2).good());
  nested->putAndInsertString(DCM_CodeValue, "113076");
  for (const MustGo& m : kMustGo) Plant(*nested, m.group, m.element);
  ASSERT_TRUE(file.saveFile((dir + "/all.dcm").c_str(), EXS_LittleEndianExplicit).good());
  const auto before = Elements(dir + "/all.dcm");
  for (const MustGo& m : kMustGo)
    ASSERT_EQ(2u, before.count(uint32_t(m.group) << 16 | m.element))
        << std::hex << m.group << "," << m.element;

  ASSERT_EQ(1, CDicomInfo::RemovePrivacy((dir + "/all.dcm").c_str(), (dir + "/out.dcm").c_str()));
  const auto after = Elements(dir + "/out.dcm");
  ASSERT_FALSE(after.empty());
  for (const MustGo& m : kMustGo) {
    const uint32_t key = uint32_t(m.group) << 16 | m.element;
    const auto range = after.equal_range(key);
    char tag[16];
    std::snprintf(tag, sizeof tag, "(%04X,%04X)", m.group, m.element);
    if (m.left == 'X') {
      EXPECT_EQ(range.first, range.second) << tag << " is left: " << range.first->second;
      continue;
    }
    EXPECT_EQ(2, std::distance(range.first, range.second)) << tag << " should stay";
    for (auto it = range.first; it != range.second; ++it) {
      if (m.left == 'Z') {
        EXPECT_EQ("", it->second) << tag;
      } else {
        EXPECT_NE("", it->second) << tag;
        EXPECT_EQ(std::string::npos, it->second.find("IDENTIFYING")) << tag;
      }
    }
  }
  // Of what was planted, no value is left where it was.
  for (const uint32_t key : planted) {
    const auto was = before.equal_range(key);
    const auto range = after.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
      for (auto old = was.first; old != was.second; ++old)
        if (!old->second.empty() && old->second.rfind("items ", 0) != 0) {
          EXPECT_NE(old->second, it->second) << std::hex << key << " kept its value";
        }
  }
  const std::string dump = CommandOutput("dcmdump '" + dir + "/out.dcm'");
  for (const char* text : {"IDENTIFYING", "1.2.999", "19800101"})
    EXPECT_EQ(std::string::npos, dump.find(text)) << text << " is left:\n" << dump;
  // The file meta information names the new instance, and the data set is still an image.
  DcmFileFormat out;
  ASSERT_TRUE(out.loadFile((dir + "/out.dcm").c_str()).good());
  OFString media, sop;
  out.getMetaInfo()->findAndGetOFString(DCM_MediaStorageSOPInstanceUID, media);
  out.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, sop);
  EXPECT_FALSE(sop.empty());
  EXPECT_EQ(sop, media);
  CDicomInfo info;
  CString error;
  EXPECT_TRUE(info.Open((dir + "/out.dcm").c_str(), error)) << error.GetString();
}

// Files other programs wrote (python3-pydicom's samples: a structure set, a plan, a CT slice):
// every attribute of the table they hold loses its value, and the meta information names the
// new instance.
TEST(RemovePrivacy, SampleFilesOfOtherPrograms) {
  const std::string folder = "/usr/lib/python3/dist-packages/pydicom/data/test_files";
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) GTEST_SKIP() << folder << " is not there (python3-pydicom)";
  std::map<uint32_t, char> actions;
  size_t count = 0;
  const radix::ConfidentialityRule* rules = radix::ConfidentialityRules(count);
  for (size_t i = 0; i < count; ++i)
    actions[uint32_t(rules[i].group) << 16 | rules[i].element] = rules[i].action;
  const std::string dir = NewFolder("privacy-samples");
  for (const char* name : {"rtstruct.dcm", "rtplan.dcm", "CT_small.dcm", "MR_small_implicit.dcm"}) {
    SCOPED_TRACE(name);
    const std::string in = folder + "/" + name, out = dir + "/" + name;
    ASSERT_EQ(1, CDicomInfo::RemovePrivacy(in.c_str(), out.c_str()));
    const auto before = Elements(in), after = Elements(out);
    size_t seen = 0;
    for (const auto& [key, value] : before) {
      const auto action = actions.find(key);
      if (action == actions.end() || value.empty() || value.rfind("items ", 0) == 0) continue;
      ++seen;
      const auto range = after.equal_range(key);
      if (action->second == 'X') {
        EXPECT_EQ(range.first, range.second) << std::hex << key;
      }
      for (auto it = range.first; it != range.second; ++it)
        EXPECT_NE(value, it->second) << std::hex << key << " kept its value";
    }
    EXPECT_GT(seen, 5u);
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(out.c_str()).good());
    OFString media, sop;
    file.getMetaInfo()->findAndGetOFString(DCM_MediaStorageSOPInstanceUID, media);
    file.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, sop);
    EXPECT_FALSE(sop.empty());
    EXPECT_EQ(sop, media);
  }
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

// A copy of an opened image with the patient texts given, de-identified first or not, read back
// with DCMTK's dcmdump.
TEST(ModifyPatLocalIdInFile, WritesTheGivenTextsIntoACopyAndNeverOverTheFile) {
  const std::string dir = NewFolder("local-id");
  ImageSpec ct = CtSlice(0, 32);
  WriteNative(dir + "/ct.dcm", ct);
  CDicomInfo info;
  CString error;
  ASSERT_TRUE(info.Open((dir + "/ct.dcm").c_str(), error)) << error.GetString();
  EXPECT_EQ(info.GetModality(), "CT");
  EXPECT_EQ(info.GetSeriesNo(), "3");
  EXPECT_EQ(info.GetImgNo(), "1");

  ASSERT_EQ(1, info.ModifyPatLocalIdInFile("", "", (dir + "/blank.dcm").c_str(), "", TRUE));
  std::map<std::string, std::string> blank = TopLevel(CommandOutput("dcmdump '" + dir + "/blank.dcm'"));
  EXPECT_NE(blank["0010,0010"].find("(no value available)"), std::string::npos) << blank["0010,0010"];
  EXPECT_NE(blank["0010,0020"].find("(no value available)"), std::string::npos) << blank["0010,0020"];
  EXPECT_NE(blank["0012,0062"].find("YES"), std::string::npos);
  // The birth date is emptied by the profile.
  EXPECT_NE(blank["0010,0030"].find("(no value available)"), std::string::npos) << blank["0010,0030"];

  ASSERT_EQ(1, info.ModifyPatLocalIdInFile("Teach^One", "T-7", (dir + "/named.dcm").c_str(), "A9", FALSE));
  std::map<std::string, std::string> named = TopLevel(CommandOutput("dcmdump '" + dir + "/named.dcm'"));
  EXPECT_NE(named["0010,0010"].find("[Teach^One]"), std::string::npos) << named["0010,0010"];
  EXPECT_NE(named["0010,0020"].find("[T-7]"), std::string::npos);
  EXPECT_NE(named["0008,0050"].find("[A9]"), std::string::npos);
  // Without the profile the rest stays as it was.
  EXPECT_EQ(named["0020,000d"], TopLevel(CommandOutput("dcmdump '" + dir + "/ct.dcm'"))["0020,000d"]);

  const std::vector<uint8_t> original = ReadBytes(dir + "/ct.dcm");
  EXPECT_EQ(0, info.ModifyPatLocalIdInFile("", "", (dir + "/ct.dcm").c_str(), "", TRUE));
  EXPECT_EQ(0, info.ModifyPatLocalIdInFile("", "", "", "", TRUE));
  EXPECT_EQ(original, ReadBytes(dir + "/ct.dcm"));
  CDicomInfo none;
  EXPECT_EQ(0, none.ModifyPatLocalIdInFile("", "", (dir + "/none.dcm").c_str(), "", TRUE));
}

TEST(RemovePrivacy, AFileAnonymisedOntoItselfKeepsItsPixels) {
  const std::string dir = NewFolder("privacy3");
  ImageSpec ct = CtSlice(0, 128);
  WriteNative(dir + "/ct.dcm", ct);
  ASSERT_EQ(1, CDicomInfo::RemovePrivacy((dir + "/ct.dcm").c_str(), (dir + "/ct.dcm").c_str()));
  DcmFileFormat file;
  ASSERT_TRUE(file.loadFile((dir + "/ct.dcm").c_str()).good());
  const Uint16* pixels = nullptr;
  unsigned long count = 0;
  ASSERT_TRUE(file.getDataset()->findAndGetUint16Array(DCM_PixelData, pixels, &count).good());
  ASSERT_EQ(size_t(128 * 128), count);
  for (size_t i = 0; i < count; ++i) ASSERT_EQ(uint16_t(ct.values[i]), pixels[i]) << i;
  OFString name;
  file.getDataset()->findAndGetOFString(DCM_PatientName, name);
  EXPECT_STRNE("Test^Patient", name.c_str());
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(1,
            std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
}

TEST(RemovePrivacy, ACopyThatDoesNotFitTheDiskLeavesNothingAndTheOldTargetStays) {
  SUITE_RUN_WITH_PRIVATE_MOUNTS();
  const std::string dir = NewFolder("privacy4");
  ImageSpec ct = CtSlice(0, 256);
  WriteNative(dir + "/ct.dcm", ct);
  const std::string full = dir + "/full";
  suitetest::SmallDisk disk(full, 96 * 1024);
  ASSERT_TRUE(disk.Mounted()) << disk.Reason();
  WriteBytes(full + "/old.dcm", std::vector<uint8_t>(1000, 1));
  disk.Fill();
  auto names = [&] {
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(full)) out.insert(entry.path().filename());
    return out;
  };
  const std::set<std::string> before = names();
  EXPECT_EQ(0, CDicomInfo::RemovePrivacy((dir + "/ct.dcm").c_str(), (full + "/old.dcm").c_str()));
  EXPECT_EQ(std::vector<uint8_t>(1000, 1), ReadBytes(full + "/old.dcm"));
  EXPECT_EQ(before, names());
}

}  // namespace
