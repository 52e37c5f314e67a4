// The store client against real DICOM servers on 127.0.0.1: DCMTK's storescp and Orthanc.
// Every file received is compared with the one sent through dcmdump.
#include <radix/CDicomImage.h>
#include <radix/CStoreSCU.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <radix/PixelCore.h>

#include <testing/DicomPeers.h>
#include <testing/Files.h>
#include <testing/LoopbackServer.h>
#include <testing/SyntheticStudies.h>

using namespace radix_test;
using suitetest::DumpDataset;
using suitetest::DumpedInstanceUid;

namespace {

// Drives CStoreSCU from the calling thread, one file after another, and judges each send by what
// the receiver wrote to disk. TestSeries builds the shared input once, Send runs a whole
// association and gathers the outcome for each file, and Received and ExpectSameDataSets pair both
// sides by SOP Instance UID, because names and order at the receiver need not match. The JPEG 2000
// tests compare decoded samples instead, since decompression changes the data set. The decode
// switch is static and so shared by the tests: one that turns it on turns it off again right after
// its send.
struct Series {
  std::string dir;
  std::vector<std::string> files;  // four native slices, one JPEG-LS, one RLE
  std::string jpegls;
};

// Built on the first call and kept for the rest of the process, so tests may read these files but
// must not change or remove them.
const Series& TestSeries() {
  static const Series s = [] {
    Series out;
    out.dir = NewFolder("store-series");
    std::vector<std::string> natives;
    std::string study, series;
    for (int i = 0; i < 6; ++i) {
      ImageSpec spec = MrSlice(i);
      spec.rows = spec.columns = 48;
      spec.studyUid = study;
      spec.seriesUid = series;
      const std::string path = out.dir + "/mr" + std::to_string(i) + ".dcm";
      WriteNative(path, spec);
      // The UIDs that spec holds after WriteNative are carried into the next slice, which keeps
      // the series in one study.
      study = spec.studyUid, series = spec.seriesUid;
      natives.push_back(path);
    }
    out.files.assign(natives.begin(), natives.begin() + 4);
    // Slices 4 and 5 travel compressed only (instances of their own).
    std::string why;
    out.jpegls = out.dir + "/mr4-jpegls.dcm";
    // EXPECT and not ASSERT: a fatal assertion returns void, which does not compile in a lambda
    // that returns a Series.
    EXPECT_TRUE(Convert(natives[4], out.jpegls, "jpegls", why)) << why;
    const std::string rle = out.dir + "/mr5-rle.dcm";
    EXPECT_TRUE(Convert(natives[5], rle, "rle", why)) << why;
    std::filesystem::remove(natives[4]);
    std::filesystem::remove(natives[5]);
    out.files.push_back(out.jpegls);
    out.files.push_back(rle);
    return out;
  }();
  return s;
}

// Received files by their SOP Instance UID, as dumped.
std::map<std::string, std::string> Received(const std::vector<std::string>& files) {
  std::map<std::string, std::string> out;
  for (const std::string& f : files) {
    const std::string dump = DumpDataset(f);
    // A UID seen before replaces the earlier entry, so the size of the map counts distinct
    // instances, not files: six files of which two share a UID give 5.
    out[DumpedInstanceUid(dump)] = dump;
  }
  return out;
}

// Looks at the top level only and in no fixed order; a folder that does not exist throws.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) out.push_back(e.path().string());
  return out;
}

// There is one entry in each for every SendNext call, and none when the association did not come
// about. The error is that of the last failure; a later success does not clear it.
struct Sent {
  int stored = 0;
  std::vector<bool> each;
  CString error;
};

// Runs one association from setup to release, with the file list filled before SetInit. When
// SetInit fails it returns at once, with stored 0 and each empty; a file that fails later is only
// noted and the loop goes on.
Sent Send(uint16_t port, const char* calledAe, const char* ourAe, const std::vector<std::string>& files,
          Debug* log = nullptr) {
  CStoreSCU scu;
  scu.SetRemoteHost(DicomHost{"127.0.0.1", calledAe, port, 0});
  // The number comes back as the prefix [4321] of the log lines that the caller looks for.
  if (log) scu.SetDebug(log, log, 4321, 3);
  scu.SetOurAeTitle(ourAe);
  scu.SetTimeout(10);
  for (const std::string& f : files) scu.AddFileNameStore(f.c_str());
  Sent out;
  if (!scu.SetInit()) {
    out.error = scu.GetErrorText();
    return out;
  }
  // This ends only because SendNext moves on to the next file after a failure too.
  while (!scu.GetIsEof()) {
    const bool ok = scu.SendNext();
    out.each.push_back(ok);
    out.stored += ok;
    if (!ok) out.error = scu.GetErrorText();
  }
  scu.SetEnd();
  return out;
}

// Checks one direction only: a received file that was never sent goes unnoticed, so callers
// compare the count as well. A failed ASSERT leaves this helper, not the test that called it.
void ExpectSameDataSets(const std::vector<std::string>& sent,
                        const std::map<std::string, std::string>& received) {
  for (const std::string& f : sent) {
    const std::string dump = DumpDataset(f);
    const std::string uid = DumpedInstanceUid(dump);
    SCOPED_TRACE(f);
    ASSERT_FALSE(uid.empty());
    auto it = received.find(uid);
    ASSERT_NE(received.end(), it);
    EXPECT_EQ(dump, it->second);
  }
}

}  // namespace

TEST(StoreScu, SeriesToStorescpArrivesAsSent) {
  const Series& series = TestSeries();
  const std::string out = NewFolder("storescp-all");
  suitetest::StoreScpServer peer(out, {"--accept-all"});
  // The log lies beside the receiving folder, not in it, where FilesIn would take it for a
  // received file.
  const std::string logPath = out + "/../store.log";
  Debug log;
  log.m_strEnable = "1";
  ASSERT_TRUE(log.On(logPath.c_str()));
  std::vector<std::string> files = series.files;
  // The path without a file goes last, so six files are stored, each[6] is false and the error
  // left at the end is the one for this path.
  files.push_back(series.dir + "/missing.dcm");
  const Sent sent = Send(peer.Port(), "STORESCP", "SUITESCU", files, &log);
  EXPECT_EQ(6, sent.stored) << sent.error.GetString();
  ASSERT_EQ(7u, sent.each.size());
  EXPECT_FALSE(sent.each[6]);
  EXPECT_NE(-1, sent.error.Find("not a DICOM file"));
  log.Off();
  const auto received = Received(FilesIn(out));
  EXPECT_EQ(6u, received.size());
  ExpectSameDataSets(series.files, received);
  const std::string text = suitetest::ReadFile(logPath);
  EXPECT_NE(std::string::npos, text.find("[4321] association with 127.0.0.1:" + std::to_string(peer.Port()) +
                                         " (STORESCP) accepted"));
  EXPECT_NE(std::string::npos, text.find("[4321] sent " + series.files[0]));
  EXPECT_NE(std::string::npos, text.find("[4321] not sent " + series.dir + "/missing.dcm: not a DICOM file"));
  EXPECT_NE(std::string::npos, text.find("association released"));
}

TEST(StoreScu, CompressedFilesAreDecompressedOnlyWithTheSwitch) {
  const Series& series = TestSeries();
  // Without --accept-all storescp takes the uncompressed syntaxes only.
  const std::string out = NewFolder("storescp-plain");
  suitetest::StoreScpServer peer(out, {});
  // Set explicitly, because the switch is static and would otherwise keep whatever ran before.
  CStoreSCU::SetDecode(0);
  // The file that is refused goes first, so the one stored file also shows that a refusal does not
  // end the association.
  Sent sent = Send(peer.Port(), "STORESCP", "SUITESCU", {series.jpegls, series.files[2]});
  EXPECT_EQ(1, sent.stored);
  ASSERT_EQ(2u, sent.each.size());
  EXPECT_FALSE(sent.each[0]);
  EXPECT_NE(-1, sent.error.Find("the peer does not accept"));
  CStoreSCU::SetDecode(1);
  sent = Send(peer.Port(), "STORESCP", "SUITESCU", {series.jpegls});
  CStoreSCU::SetDecode(0);
  EXPECT_EQ(1, sent.stored) << sent.error.GetString();
  // Received decompressed: the same pixels in explicit little endian.
  const std::string uid = DumpedInstanceUid(DumpDataset(series.jpegls));
  // The folder still holds the native slice from the first send, so the decompressed file is found
  // by its UID, which has to survive decompression.
  std::string got;
  for (const std::string& f : FilesIn(out))
    if (DumpedInstanceUid(DumpDataset(f)) == uid) got = f;
  ASSERT_FALSE(got.empty());
  CDicomImage a, b;
  ASSERT_TRUE(a.OpenFile(series.jpegls.c_str()));
  ASSERT_TRUE(b.OpenFile(got.c_str()));
  EXPECT_EQ("1.2.840.10008.1.2.1", b.GetDicomInfo()->m_strTransferSyntax);
  ASSERT_EQ(a.GetColumns(), b.GetColumns());
  // Differences are counted and checked once, so a bad decode gives one failure with a number
  // instead of up to 48 x 48 = 2304 messages.
  int different = 0;
  for (int y = 0; y < a.GetRows(); ++y)
    for (int x = 0; x < a.GetColumns(); ++x) different += a.GetPixelValue(x, y) != b.GetPixelValue(x, y);
  EXPECT_EQ(0, different);
}

namespace {

// Every frame of a file as the core decodes it; empty with the reason in `why` when it does not.
std::vector<radix::DecodedFrame> DecodeAll(const std::string& path, radix::ImageAttributes& a, std::string& why) {
  std::vector<radix::DecodedFrame> frames;
  DcmFileFormat ff;
  if (ff.loadFile(path.c_str()).bad()) return why = "not read", frames;
  if (!radix::ReadImageAttributes(*ff.getDataset(), 0, a, why)) return frames;
  for (uint32_t f = 0; f < a.frames; ++f) {
    radix::DecodedFrame d;
    // Drops the frames decoded so far: when the last of three fails, the caller gets none rather
    // than two, and cannot take part of a file for the whole.
    if (!radix::DecodeFrame(*ff.getDataset(), a, f, d, why)) return {};
    frames.push_back(std::move(d));
  }
  return frames;
}

// Gives "?" for a file that cannot be read and an empty text for a tag that is not found. Group
// 0002 tags such as the transfer syntax are kept in the meta information, so they need meta set.
std::string Attribute(const std::string& path, const DcmTagKey& tag, bool meta = false) {
  DcmFileFormat ff;
  OFString v;
  if (ff.loadFile(path.c_str()).bad()) return "?";
  DcmItem* item = meta ? static_cast<DcmItem*>(ff.getMetaInfo()) : ff.getDataset();
  return item->findAndGetOFStringArray(tag, v).good() ? v.c_str() : "";
}

}  // namespace

// The same three files go twice to a peer without --accept-all: with the switch off none is
// stored, with it on all are. Sources and received files are then decoded by the same core and
// compared, so even the lossy clip must match sample for sample; the native originals play no part
// in that.
TEST(StoreScu, Jpeg2000IsDecompressedByTheCoreForAPlainPeer) {
  // Grey 12 of 16 bits, signed CT, and a lossy RGB clip of three frames, all JPEG 2000.
  const std::string dir = NewFolder("store-j2k");
  struct Case {
    const char* name;
    ImageSpec spec;
    const char* how;
  } cases[] = {{"mr", MrSlice(0), "j2k"}, {"ct", CtSlice(1, 40), "j2k"}, {"us", UltrasoundClip(3, 40, 48), "j2k-lossy"}};
  std::vector<std::string> sources;
  for (Case& c : cases) {
    if (c.spec.rows > 48) c.spec.rows = c.spec.columns = 48;
    const std::string native = dir + "/" + c.name + ".dcm", j2k = dir + "/" + c.name + "-j2k.dcm";
    WriteNative(native, c.spec);
    std::string why;
    ASSERT_TRUE(Convert(native, j2k, c.how, why)) << why;
    sources.push_back(j2k);
  }
  const std::string out = NewFolder("storescp-j2k");
  suitetest::StoreScpServer peer(out, {});
  CStoreSCU::SetDecode(0);
  Sent sent = Send(peer.Port(), "STORESCP", "SUITESCU", sources);
  EXPECT_EQ(0, sent.stored);
  EXPECT_NE(-1, sent.error.Find("the peer does not accept")) << sent.error.GetString();
  CStoreSCU::SetDecode(1);
  sent = Send(peer.Port(), "STORESCP", "SUITESCU", sources);
  CStoreSCU::SetDecode(0);
  EXPECT_EQ(3, sent.stored) << sent.error.GetString();
  std::map<std::string, std::string> byUid;
  // Holds paths, not dumps as Received does, because the files are decoded again below.
  for (const std::string& f : FilesIn(out)) byUid[DumpedInstanceUid(DumpDataset(f))] = f;
  ASSERT_EQ(3u, byUid.size());
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    const std::string uid = DumpedInstanceUid(DumpDataset(source));
    ASSERT_TRUE(byUid.count(uid));
    const std::string got = byUid[uid];
    EXPECT_EQ("1.2.840.10008.1.2.1", Attribute(got, DCM_TransferSyntaxUID, true));
    radix::ImageAttributes a, b;
    std::string why;
    const auto want = DecodeAll(source, a, why);
    ASSERT_FALSE(want.empty()) << why;
    const auto have = DecodeAll(got, b, why);
    ASSERT_EQ(want.size(), have.size()) << why;
    EXPECT_FALSE(b.encapsulated);
    EXPECT_EQ(a.bitsStored, b.bitsStored);
    // The stored bits must sit at the low end of the word: 12 bits stored give high bit 11.
    EXPECT_EQ(b.bitsStored - 1, b.highBit);
    EXPECT_EQ(a.isSigned, b.isSigned);
    for (size_t f = 0; f < want.size(); ++f) {
      EXPECT_EQ(want[f].samples, have[f].samples) << "frame " << f;
      EXPECT_EQ(want[f].minValue, have[f].minValue);
      EXPECT_EQ(want[f].maxValue, have[f].maxValue);
    }
    if (a.samples == 3) {
      // Compared with a fixed name, not with the source as in the grey branch, because a JPEG 2000
      // file may name another colour form than its decompressed copy. Planar 0 means the samples
      // are interleaved by pixel.
      EXPECT_EQ("RGB", b.photometric);
      EXPECT_EQ(0u, b.planar);
      EXPECT_EQ("3", Attribute(got, DCM_NumberOfFrames));
      // Unpacking does not bring back what lossy compression removed, so the mark has to stay.
      EXPECT_EQ("01", Attribute(got, DCM_LossyImageCompression));
    } else {
      EXPECT_EQ(a.photometric, b.photometric);
    }
  }
}

TEST(StoreScu, HostileJpeg2000IsNotSent) {
  // A codestream cut short fails in the decoder: that file is reported, the next one goes.
  const std::string dir = NewFolder("store-j2k-bad");
  ImageSpec spec = MrSlice(2);
  spec.rows = spec.columns = 32;
  const std::string native = dir + "/mr.dcm", j2k = dir + "/mr-j2k.dcm", cut = dir + "/mr-cut.dcm";
  WriteNative(native, spec);
  std::string why;
  ASSERT_TRUE(Convert(native, j2k, "j2k", why)) << why;
  {
    DcmFileFormat ff;
    ASSERT_TRUE(ff.loadFile(j2k.c_str()).good());
    DcmElement* e = nullptr;
    ASSERT_TRUE(ff.getDataset()->findAndGetElement(DCM_PixelData, e).good());
    auto* px = static_cast<DcmPixelData*>(e);
    DcmPixelSequence* seq = nullptr;
    ASSERT_TRUE(px->getEncapsulatedRepresentation(EXS_JPEG2000LosslessOnly, nullptr, seq).good());
    DcmPixelItem* item = nullptr;
    // Item 0 of an encapsulated pixel sequence is the offset table; the codestream starts in item
    // 1.
    ASSERT_TRUE(seq->getItem(item, 1).good());
    Uint8* bytes = nullptr;
    item->getUint8Array(bytes);
    // Copied out first, because bytes points into the item's own buffer, which putUint8Array
    // replaces.
    std::vector<Uint8> head(bytes, bytes + 64);
    item->putUint8Array(head.data(), Uint32(head.size()));
    // Without a UID of its own the cut file would be the same instance as the whole one sent after
    // it.
    ff.getDataset()->putAndInsertString(DCM_SOPInstanceUID, "1.2.3.4.5.6.7.8.9");
    ASSERT_TRUE(ff.saveFile(cut.c_str(), EXS_JPEG2000LosslessOnly).good());
  }
  const std::string out = NewFolder("storescp-j2k-bad");
  suitetest::StoreScpServer peer(out, {});
  CStoreSCU::SetDecode(1);
  const Sent sent = Send(peer.Port(), "STORESCP", "SUITESCU", {cut, j2k});
  CStoreSCU::SetDecode(0);
  ASSERT_EQ(2u, sent.each.size());
  EXPECT_FALSE(sent.each[0]);
  EXPECT_TRUE(sent.each[1]);
  EXPECT_NE(-1, sent.error.Find("not decompressed")) << sent.error.GetString();
  // One file on disk means that the cut image left nothing behind at the peer.
  EXPECT_EQ(1u, FilesIn(out).size());
}

TEST(StoreScu, RefusedAssociationAndPeerKilledMidSeries) {
  const Series& series = TestSeries();
  {
    suitetest::StoreScpServer refusing(NewFolder("storescp-refuse"), {"--refuse"});
    const Sent sent = Send(refusing.Port(), "STORESCP", "SUITESCU", series.files);
    EXPECT_EQ(0, sent.stored);
    // The refusal shows in SetInit, so SendNext is never reached and no file has an outcome.
    EXPECT_TRUE(sent.each.empty());
    EXPECT_NE(-1, sent.error.Find("refused or failed")) << sent.error.GetString();
  }
  {
    // Nobody listens.
    const Sent sent = Send(suitetest::FreeLoopbackPort(), "STORESCP", "SUITESCU", series.files);
    EXPECT_EQ(0, sent.stored);
    EXPECT_NE(-1, sent.error.Find("refused or failed"));
  }
  const std::string out = NewFolder("storescp-killed");
  suitetest::StoreScpServer peer(out, {"--accept-all"});
  const std::string logPath = out + "/../killed.log";
  Debug log;
  log.m_strEnable = "1";
  ASSERT_TRUE(log.On(logPath.c_str()));
  // Done by hand instead of through Send, because the peer has to be killed between the first file
  // and the second.
  CStoreSCU scu;
  scu.SetRemoteHost(DicomHost{"127.0.0.1", "STORESCP", peer.Port(), 0});
  scu.SetDebug(&log, &log, 77, 3);
  scu.SetTimeout(5);
  for (const std::string& f : series.files) scu.AddFileNameStore(f.c_str());
  ASSERT_TRUE(scu.SetInit());
  EXPECT_TRUE(scu.SendNext());
  peer.KillSessions();
  // Both start at 1 for the file sent above; the five left over are tried and fail, which gives 6
  // tried and 1 stored.
  int stored = 1, tried = 1;
  while (!scu.GetIsEof()) stored += scu.SendNext(), ++tried;
  scu.SetEnd();
  EXPECT_EQ(1, stored);
  EXPECT_EQ(6, tried);
  log.Off();
  const std::string text = suitetest::ReadFile(logPath);
  // The log tells the loss apart from what follows it: one line says that the association was
  // lost, while the last file is turned down for having none.
  EXPECT_NE(std::string::npos, text.find("[77] not sent " + series.files[1])) << text;
  EXPECT_NE(std::string::npos, text.find("(association lost)")) << text;
  EXPECT_NE(std::string::npos, text.find("[77] not sent " + series.files[5] + ": no association")) << text;
}

TEST(StoreScu, SeriesToOrthancArrivesAsSent) {
  // An empty text means that the server can run; otherwise it is the reason, and the test is
  // skipped, not failed.
  const std::string why = suitetest::OrthancServer::Unavailable();
  if (!why.empty()) GTEST_SKIP() << "Orthanc runs in a network namespace of the test's own: " << why;
  const Series& series = TestSeries();
  const std::string dir = NewFolder("orthanc");
  suitetest::OrthancServer pacs(dir, "PACS", "SUITESCU");
  ASSERT_TRUE(pacs.Started());
  // It listens on every interface of its namespace only: from here its port is closed.
  EXPECT_FALSE(suitetest::LoopbackListening(pacs.Port()));
  // Filled by reference from inside the lambda and checked only after RunInside has returned.
  Sent refusedName, refusedCaller, sent;
  ASSERT_TRUE(pacs.RunInside([&] {
    // Called by another name, or calling as an unknown title, it refuses.
    refusedName = Send(pacs.Port(), "OTHER", "SUITESCU", series.files);
    refusedCaller = Send(pacs.Port(), "PACS", "STRANGER", series.files);
    sent = Send(pacs.Port(), "PACS", "SUITESCU", series.files);
  }));
  EXPECT_EQ(0, refusedName.stored);
  EXPECT_NE(-1, refusedName.error.Find("refused or failed")) << refusedName.error.GetString();
  EXPECT_EQ(0, refusedCaller.stored);
  EXPECT_EQ(6, sent.stored) << sent.error.GetString();
  const auto received = Received(pacs.StoredFiles());
  EXPECT_EQ(6u, received.size());
  ExpectSameDataSets(series.files, received);
}
