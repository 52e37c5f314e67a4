// The capture devices of the machine, as the engine's capture and the broadcast control list them:
// cameras are the V4L2 video capture devices (/dev/video*) by their card names, in device number
// order; microphones are the capture devices of ALSA's device list by their descriptions (on a
// desktop with a sound server, ALSA's "default" device is the server's). With SUITE_MEDIA_TEST_DEVICES=1 in
// the environment a test camera (ffmpeg's test source, 320 x 240 at 15 frames per second) and a test
// microphone (a 440 Hz sine at 8000 Hz) join the ends of the lists. Names are in the ANSI code page.
#pragma once

#include <camlet/CamletApi.h>

#include <base/CString.h>

#include <string>
#include <vector>

namespace camlet {

struct CaptureDevice {
  CString name;        // what the user sees and the capture binds by
  std::string format;  // libavdevice's input format: "v4l2", "alsa", "lavfi"
  std::string url;     // what that input opens
};

extern CAMLET_API const char* const kTestCameraName;      // "Test Camera"
extern CAMLET_API const char* const kTestMicrophoneName;  // "Test Microphone"

CAMLET_API std::vector<CaptureDevice> ListVideoCaptureDevices();
CAMLET_API std::vector<CaptureDevice> ListAudioCaptureDevices();

}  // namespace camlet
