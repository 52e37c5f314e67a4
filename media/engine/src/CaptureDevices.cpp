/*
 * Lists the cameras and microphones that can be opened, each as a display name, an FFmpeg input
 * format and the address to open with it. Cameras are found by asking the /dev/video nodes for
 * their capabilities, sound sources by asking FFmpeg's ALSA device. Names are converted from UTF-8
 * to the ANSI code page. With SUITE_MEDIA_TEST_DEVICES set to 1, a generated source is added at
 * the end of each list.
 */
#include <camlet/CaptureDevices.h>

#include <base/CodePage.h>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace camlet {

const char* const kTestCameraName = "Test Camera";
const char* const kTestMicrophoneName = "Test Microphone";

namespace {

bool TestDevicesWanted() {
  const char* v = std::getenv("SUITE_MEDIA_TEST_DEVICES");
  return v && std::strcmp(v, "1") == 0;
}

void RegisterDevices() {
  static std::once_flag once;
  std::call_once(once, [] { avdevice_register_all(); });
}

// The numbers of /dev/videoN in ascending order.
std::vector<int> VideoNodeNumbers() {
  std::vector<int> numbers;
  if (DIR* dir = opendir("/dev")) {
    while (const dirent* entry = readdir(dir)) {
      const char* name = entry->d_name;
      if (std::strncmp(name, "video", 5) != 0 || !name[5]) continue;
      char* end = nullptr;
      const long n = std::strtol(name + 5, &end, 10);
      // The whole rest of the name must be a number: "video10" gives 10, "video1a" is skipped.
      if (end && !*end && n >= 0 && n < 1000) numbers.push_back((int)n);
    }
    closedir(dir);
  }
  // Directory order is arbitrary. Sorting as numbers puts 2 before 10, which sorting by name would
  // not.
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

}  // namespace

std::vector<CaptureDevice> ListVideoCaptureDevices() {
  std::vector<CaptureDevice> devices;
  for (int n : VideoNodeNumbers()) {
    const std::string path = "/dev/video" + std::to_string(n);
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    v4l2_capability cap;
    std::memset(&cap, 0, sizeof(cap));
    if (ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
      // One camera can have several nodes. device_caps describes this node, capabilities the whole
      // device, so a metadata node would pass for a camera if the latter were used.
      const unsigned caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
      if (caps & V4L2_CAP_VIDEO_CAPTURE) {
        // The length is bounded by the field, so a name that fills it without a closing zero is
        // not read past its end.
        const std::string card((const char*)cap.card, strnlen((const char*)cap.card, sizeof(cap.card)));
        devices.push_back({base::Utf8ToAnsi(card), "v4l2", path});
      }
    }
    close(fd);
  }
  if (TestDevicesWanted())
    devices.push_back({kTestCameraName, "lavfi", "testsrc=size=320x240:rate=15,realtime"});
  return devices;
}

std::vector<CaptureDevice> ListAudioCaptureDevices() {
  std::vector<CaptureDevice> devices;
  RegisterDevices();
  if (const AVInputFormat* alsa = av_find_input_format("alsa")) {
    AVDeviceInfoList* list = nullptr;
    if (avdevice_list_input_sources(alsa, nullptr, nullptr, &list) >= 0 && list) {
      for (int i = 0; i < list->nb_devices; ++i) {
        const AVDeviceInfo* d = list->devices[i];
        // ALSA's "null" discards sound and records silence, so it is no microphone.
        if (!d->device_name || std::strcmp(d->device_name, "null") == 0) continue;
        std::string description = d->device_description ? d->device_description : d->device_name;
        std::replace(description.begin(), description.end(), '\n', ' ');
        devices.push_back({base::Utf8ToAnsi(description), "alsa", d->device_name});
      }
    }
    avdevice_free_list_devices(&list);
  }
  if (TestDevicesWanted())
    devices.push_back({kTestMicrophoneName, "lavfi",
                       "sine=frequency=440:sample_rate=8000:samples_per_frame=160,arealtime"});
  return devices;
}

}  // namespace camlet
