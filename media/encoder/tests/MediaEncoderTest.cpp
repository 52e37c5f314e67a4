// The wrapper's calls on the recording engine: their order and values, and what each failure
// leaves.
#include <beacon/MediaEncoder.h>
#include <beacon/RecordingEngine.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using beacon::CMediaEncoder;
using beacon::CRecordingEngine;
using Lines = std::vector<std::string>;

// Gives the wrapper recording engines in place of real ones. The factory's lambda writes to this
// fixture, so an encoder must not outlive it.
class MediaEncoderTest : public ::testing::Test {
 protected:
  // Each engine the wrapper makes is recorded here; `failing` holds for all of them.
  std::function<std::unique_ptr<beacon::IEncoderEngine>()> Factory() {
    return [this] {
      auto engine = std::make_unique<CRecordingEngine>();
      // The engine gets the set as it stands now, so a test has to fill `failing` before the
      // wrapper makes its engine.
      engine->m_failing = failing;
      engine->m_keptRecord = &kept;
      // "Both" carries both flags and so belongs in the video list and in the audio list.
      engine->m_devices = {{"Cam A", beacon::kMediaVideo},
                           {"Mic A", beacon::kMediaAudio},
                           {"Both", beacon::kMediaAudio | beacon::kMediaVideo}};
      // The wrapper owns the engine once it is returned. This plain pointer is good only as long
      // as the wrapper keeps that engine, while `kept` belongs to the fixture and can be read
      // afterwards.
      engines.push_back(engine.get());
      return engine;
    };
  }
  std::set<std::string> failing;
  Lines kept;  // every engine's calls, in order
  std::vector<CRecordingEngine*> engines;
};

TEST_F(MediaEncoderTest, FullSetUpMakesTheCallsInOrder) {
  CMediaEncoder encoder(Factory());
  ASSERT_EQ(1, encoder.Init());
  // The second Init succeeds without touching the engine: the record below holds a single Create.
  ASSERT_EQ(1, encoder.Init());  // once
  // Kind 0 is the screen, which is why the video step below sets the ScreenCap source and the
  // Screen property.
  encoder.m_nVideoKind = 0;
  EXPECT_EQ(1, encoder.ApplyVideoSource());
  EXPECT_EQ(1, encoder.ApplyAudioSource());
  EXPECT_EQ(1, encoder.ApplyScriptSource());
  // Port 0 leaves the choice to the engine, so the port in use has to be asked for afterwards.
  EXPECT_EQ(1, encoder.SetBroadcastPort(0));
  EXPECT_EQ(CRecordingEngine::kChosenPort, encoder.GetBroadcastPort());
  EXPECT_EQ(1, encoder.SendScript("TEXT", "hello"));
  EXPECT_EQ(1, encoder.Start());
  EXPECT_EQ(1, encoder.Stop());
  ASSERT_EQ(1u, engines.size());
  // Comparing the whole list catches an extra or a moved call as well as a missing one. Video and
  // audio ask for the source count before adding, and the single Start call yields both
  // PrepareToEncode and Start.
  EXPECT_EQ(engines[0]->m_record,
            (Lines{"Create", "ConnectEvents", "AddSourceGroup SG_1", "SourceCount 2", "AddSource 2",
                   "SetSourceInput 2 ScreenCap://ScreenCapture1", "SetVideoProperty Screen true",
                   "SourceCount 1", "AddSource 1", "SetSourceInput 1 Device://Default_Audio_Device",
                   "AddSource 4", "SetSourceInput 4 UserScript://", "SetBroadcastPort 0", "EnableBroadcast",
                   "GetBroadcastPort", "SendScript 0 TEXT hello", "PrepareToEncode", "Start", "Stop"}));
  encoder.Release();
  // Read from `kept`, since the engine may be gone after Release.
  EXPECT_EQ(kept.back(), "DisconnectEvents");
  EXPECT_EQ(0, encoder.m_bInitialized);
}

TEST_F(MediaEncoderTest, ProfileFallsBackToTheNamedProfileWithTheWrapperValues) {
  // The file fails to load, so the wrapper turns to the named profile and writes its own bit rate
  // and size, 500000 and 800x600, into the audience before applying it.
  failing = {"LoadProfileFile"};
  CMediaEncoder encoder(Factory());
  ASSERT_EQ(1, encoder.Init());
  encoder.m_strProfilePath = "/nowhere/profile.prx";
  EXPECT_EQ(1, encoder.SetProfile());
  const Lines& r = engines[0]->m_record;
  EXPECT_EQ(Lines(r.end() - 5, r.end()),
            (Lines{"LoadProfileFile /nowhere/profile.prx",
                   "LoadNamedProfile Windows Media 8 Best Quality based VBR for Broadband.", "AudienceCount",
                   "SetAudienceVideo 0 0 500000 800x600", "ApplyProfile"}));
  // Without a profile of that name the step fails.
  failing = {"LoadProfileFile", "LoadNamedProfile"};
  CMediaEncoder second(Factory());
  ASSERT_EQ(1, second.Init());
  second.m_strProfilePath = "/nowhere/profile.prx";
  EXPECT_EQ(0, second.SetProfile());
  // An empty profile path gives the group the profile unchanged.
  CMediaEncoder third(Factory());
  // Both loaders still fail for this engine, so success shows that an empty path loads nothing.
  // The record is the three calls of Init and then ApplyProfile, 4 in all.
  ASSERT_EQ(1, third.Init());
  EXPECT_EQ(1, third.SetProfile());
  EXPECT_EQ(engines.back()->m_record.back(), "ApplyProfile");
  EXPECT_EQ(engines.back()->m_record.size(), 4u);
}

TEST_F(MediaEncoderTest, EachInitCallThatFailsFailsInit) {
  // The three calls are made in this order, so Init is broken off at each of its stages, and none
  // may leave the wrapper marked as initialized.
  for (const char* call : {"Create", "ConnectEvents", "AddSourceGroup"}) {
    failing = {call};
    CMediaEncoder encoder(Factory());
    EXPECT_EQ(0, encoder.Init()) << call;
    EXPECT_EQ(0, encoder.m_bInitialized) << call;
  }
}

TEST_F(MediaEncoderTest, PushServerNeedsFourValuesAndIsSplitAtStart) {
  CMediaEncoder encoder(Factory());
  // This works before Init because the values are only stored here, and SetPublishPoint hands them
  // to the engine later. The template is empty and the call still succeeds, so it is not one of
  // the four needed values.
  EXPECT_EQ(1, encoder.SetPushServer("HTTP://Media.example:8081", "live", "u", "p", "", 1));
  EXPECT_EQ(0, encoder.SetPushServer("other", "point2", "u2", "", "t", 0));  // no password: kept
  EXPECT_EQ(1, encoder.m_bPublish);
  EXPECT_EQ(std::string(encoder.m_strPushServer), "HTTP://Media.example:8081");
  EXPECT_EQ(std::string(encoder.m_strPushPoint), "live");
  ASSERT_EQ(1, encoder.Init());
  EXPECT_EQ(1, encoder.SetPublishPoint());
  const Lines& r = engines[0]->m_record;
  EXPECT_EQ(Lines(r.end() - 4, r.end()),
            (Lines{"SetPushAutoRemove true", "SetPushServerName Media.example http", "SetPushPort 8081",
                   "SetPushPoint live"}));

  struct Case {
    const char* text;
    const char* name;
    int port;
    bool secure;
  } cases[] = {{"http://host:8080", "host", 8080, false},
               {"host", "host", 80, false},
               {"https://host", "host", 443, true},
               {"10.0.0.5:99", "10.0.0.5", 99, false}};
  // A port in the text wins. Without one, https gives 443 and anything else here 80, and a missing
  // scheme counts as plain http. The outputs start at 0 and false so that the expected ports must
  // come from the call.
  for (const Case& c : cases) {
    CString name;
    int port = 0;
    bool secure = false;
    CMediaEncoder::SplitServer(c.text, name, port, secure);
    EXPECT_EQ(std::string(name), c.name) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
    EXPECT_EQ(secure, c.secure) << c.text;
  }
}

TEST_F(MediaEncoderTest, CredentialsGoOnlyToTheNamedServerOverASafeWay) {
  struct Case {
    const char* server;
    const char* asking;
    bool answered;
  } cases[] = {{"http://127.0.0.1:8000", "127.0.0.1", true},
               {"http://127.0.0.1:8000", "10.1.1.1", false},
               {"https://media.example", "media.example", true},
               {"http://media.example", "media.example", false}};
  // The asking host must be the configured one, and the way must be https or stay on loopback. The
  // last case has the right host but plain http to another machine, so it gets nothing.
  for (const Case& c : cases) {
    CMediaEncoder encoder(Factory());
    encoder.SetPushServer(c.server, "live", "user", "secret", "", 1);
    ASSERT_EQ(1, encoder.Init());
    ASSERT_EQ(1, encoder.SetPublishPoint());
    CString user, password;
    // The question comes in through the event sink that Init connected, as a server's demand
    // would. Strings left empty mean that no credentials were given.
    engines.back()->m_events->OnAcquireCredentials("realm", c.asking, user, password);
    EXPECT_EQ(std::string(password), c.answered ? "secret" : "") << c.server << " " << c.asking;
    EXPECT_EQ(std::string(user), c.answered ? "user" : "") << c.server << " " << c.asking;
  }
}

TEST_F(MediaEncoderTest, DeviceListsStartWithTheScreenAndSelectByName) {
  CMediaEncoder encoder(Factory());
  encoder.ListDevices(0);
  encoder.ListDeviceControls(0);
  // The screen comes first, then "Cam A" and "Both", which makes 3. The audio list has no such
  // extra entry, so "Mic A" and "Both" make 2.
  ASSERT_EQ(encoder.m_videoDevices.size(), 3u);
  EXPECT_EQ(std::string(encoder.m_videoDevices[0].strName), beacon::kScreenDisplayName);
  EXPECT_EQ(std::string(encoder.m_videoDevices[0].strSource), "ScreenCap://ScreenCapture1");
  EXPECT_EQ(encoder.m_videoDevices[0].nKind, 0);
  EXPECT_EQ(std::string(encoder.m_videoDevices[1].strSource), "Device://Cam A");
  EXPECT_EQ(encoder.m_videoDevices[1].nKind, 1);
  ASSERT_EQ(encoder.m_audioDevices.size(), 2u);
  EXPECT_EQ(std::string(encoder.m_audioDevices[1].strSource), "Device://Both");
  const size_t made = engines.size();
  encoder.ListDevices(0);  // kept
  // The second listing is answered from the lists already held, which shows in no further engine
  // being made.
  EXPECT_EQ(engines.size(), made);

  // Selecting looks the name up in the list and takes over that entry's source, and for video its
  // kind too. A name that is not listed, or an empty one, gives 0.
  EXPECT_EQ(1, encoder.SelectVideoDevice(beacon::kScreenDisplayName));
  EXPECT_EQ(encoder.m_nVideoKind, 0);
  EXPECT_EQ(std::string(encoder.m_strVideoSource), "ScreenCap://ScreenCapture1");
  EXPECT_EQ(1, encoder.SelectAudioDevice("Mic A"));
  EXPECT_EQ(std::string(encoder.m_strAudioSource), "Device://Mic A");
  EXPECT_EQ(0, encoder.SelectVideoDevice("No Such"));
  EXPECT_EQ(0, encoder.SelectVideoDevice(""));
}

TEST_F(MediaEncoderTest, DisabledSourcesAreRemovedAndScriptsNeedTheScriptSource) {
  CMediaEncoder encoder(Factory());
  ASSERT_EQ(1, encoder.Init());
  // Init alone adds no script source, so there is nothing yet to send the text through.
  EXPECT_EQ(0, encoder.SendScript("TEXT", "x"));
  encoder.m_bVideoEnabled = encoder.m_bAudioEnabled = encoder.m_bScriptEnabled = 0;
  // A disabled source is no failure: the step returns 1, and Start can go on without it.
  EXPECT_EQ(1, encoder.ApplyVideoSource());
  EXPECT_EQ(1, encoder.ApplyAudioSource());
  EXPECT_EQ(1, encoder.ApplyScriptSource());
  EXPECT_EQ(0, encoder.SetPreview(nullptr));  // no video source
  encoder.m_bVideoEnabled = 1;
  // Only 0 and 1 occur as kinds in the device list. Another value must fail even with video
  // enabled, not be taken for a device.
  encoder.m_nVideoKind = 7;
  EXPECT_EQ(0, encoder.ApplyVideoSource());
}

}  // namespace
