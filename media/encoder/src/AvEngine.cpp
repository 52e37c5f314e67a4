// [SECTION] profile files
// [SECTION] inputs and coders
// [SECTION] outputs: the archive and the broadcast
// [SECTION] the engine
#include <beacon/AvEngine.h>
#include <beacon/MediaEncoder.h>

#include <camlet/CaptureDevices.h>

#include <base/Path.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/base64.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace beacon {

// ============================================================================================
// [SECTION] profile files
// ============================================================================================

bool ReadProfileFile(const CString& path, EncoderProfile& profile) {
  // Parses "key=value" lines into a local copy that starts from the EncoderProfile defaults, so a
  // key missing from the file keeps its default. The caller's profile is assigned only after the
  // checks at the end pass; on a false return it is unchanged.
  if (path.IsEmpty()) return false;
  std::ifstream in(base::MapPath(path));
  if (!in) return false;
  EncoderProfile read;
  bool named = false;
  std::string line;
  int lines = 0;
  // At most 999 lines are parsed; the rest of a longer file is ignored without an error.
  while (std::getline(in, line) && ++lines < 1000) {
    // getline removes only the newline, so a file with CRLF endings would otherwise leave a '\r'
    // at the end of a name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t equals = line.find('=');
    // Nothing is trimmed: '#' counts only in the first column, and "width = 640" gives the key
    // "width " with a space, which matches none of the keys below.
    if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
    // atol gives 0 for text that is no number. For the numeric keys 0 lies below each lower limit
    // checked later, so a garbled value rejects the profile.
    const long number = std::atol(value.c_str());
    if (key == "name") {
      read.name = value.c_str();
      // The last name line decides: an empty "name=" after a good one makes the profile unnamed
      // again.
      named = !value.empty();
    } else if (key == "video_bitrate") {
      read.videoBitRate = number;
    } else if (key == "width") {
      read.width = (int)number;
    } else if (key == "height") {
      read.height = (int)number;
    } else if (key == "frame_rate") {
      read.frameRate = (int)number;
    } else if (key == "audio_rate") {
      read.audioRate = (int)number;
    } else if (key == "audio_bitrate") {
      read.audioBitRate = number;
    }
  }
  // Width and height must be even because the picture is coded as YUV 4:2:0, whose chroma planes
  // have half the width and height: 640 passes, 641 fails. The limits also cover values that
  // stayed at their defaults.
  const bool sane = read.videoBitRate >= 10000 && read.videoBitRate <= 20000000 && read.width >= 16 &&
                    read.width <= 4096 && read.height >= 16 && read.height <= 4096 && read.width % 2 == 0 &&
                    read.height % 2 == 0 && read.frameRate >= 1 && read.frameRate <= 60 &&
                    read.audioRate >= 8000 && read.audioRate <= 48000 && read.audioBitRate >= 8000 &&
                    read.audioBitRate <= 320000;
  if (!named || !sane) return false;
  profile = read;
  return true;
}

namespace {

// Viewers of the broadcast at one time; more are turned away.
constexpr size_t kMaxViewers = 64;

// ============================================================================================
// [SECTION] inputs and coders
// ============================================================================================

struct Input {
  // An opened capture device with the decoder for its chosen stream. Both are owned here, and
  // stream is -1 while nothing is open. The two free calls reset their pointers to null, so Close
  // can run again, or after an OpenInput that failed halfway.
  AVFormatContext* format = nullptr;
  AVCodecContext* decoder = nullptr;
  int stream = -1;
  void Close() {
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    stream = -1;
  }
  ~Input() { Close(); }
};

// Opens an input of libavdevice and the decoder of its first stream of that type.
bool OpenInput(Input& input, const char* formatName, const std::string& url, AVDictionary** options,
               AVMediaType type) {
  // Each early return leaves behind what was opened so far; the owner of the Input releases it
  // with Close.
  const AVInputFormat* format = av_find_input_format(formatName);
  if (!format) return false;
  // avformat_open_input removes the options it used from the dictionary and leaves the rest, so
  // the caller still has to free it.
  if (avformat_open_input(&input.format, url.c_str(), format, options) < 0) return false;
  if (avformat_find_stream_info(input.format, nullptr) < 0) return false;
  const AVCodec* codec = nullptr;
  // Also returns the matching decoder; a stream for which none exists is treated as a failure.
  input.stream = av_find_best_stream(input.format, type, -1, -1, &codec, 0);
  if (input.stream < 0 || !codec) return false;
  input.decoder = avcodec_alloc_context3(codec);
  if (!input.decoder) return false;
  avcodec_parameters_to_context(input.decoder, input.format->streams[input.stream]->codecpar);
  return avcodec_open2(input.decoder, codec, nullptr) >= 0;
}

// The capture device of a "Device://NAME" source; "Default_*_Device" is the first one.
bool FindDevice(const CString& source, bool video, camlet::CaptureDevice& found) {
  // The prefix and the default names are compared without regard to case, while a real device name
  // must match exactly. With no device listed, even the default name gives false and found stays
  // as it was.
  const CString prefix = "Device://";
  if (source.Left(prefix.GetLength()).CompareNoCase(prefix) != 0) return false;
  const CString name = source.Mid(prefix.GetLength());
  const std::vector<camlet::CaptureDevice> devices =
      video ? camlet::ListVideoCaptureDevices() : camlet::ListAudioCaptureDevices();
  const bool wantDefault = name.CompareNoCase(video ? "Default_Video_Device" : "Default_Audio_Device") == 0;
  for (const camlet::CaptureDevice& device : devices) {
    if (wantDefault || device.name == name) {
      found = device;
      return true;
    }
  }
  return false;
}

// ============================================================================================
// [SECTION] outputs: the archive and the broadcast
// ============================================================================================

struct Output {
  // One muxer with its byte sink. The sink is either customIo, for the broadcast, or a pb opened
  // by avio, for a file or URL; the two are closed in different ways. Stream indexes stay -1 for a
  // medium that has no encoder.
  AVFormatContext* format = nullptr;
  AVIOContext* customIo = nullptr;
  int videoStream = -1, audioStream = -1;
  bool headerWritten = false;
  void Close() {
    if (format) {
      // The trailer is written through pb, so it has to come before the sink is closed. It is
      // skipped when no header was written, which WritePacket uses to close a lost connection
      // without a trailer.
      if (headerWritten) av_write_trailer(format);
      if (customIo) {
        // avio_context_free does not free the buffer, so that goes first. It is taken from the
        // context because libavformat may have replaced the one given at creation.
        av_freep(&customIo->buffer);
        avio_context_free(&customIo);
        format->pb = nullptr;
      } else if (format->pb) {
        avio_closep(&format->pb);
      }
      avformat_free_context(format);
      format = nullptr;
    }
    headerWritten = false;
  }
  ~Output() { Close(); }
};

// Captures, encodes and distributes one session. The setters only record choices; PrepareToEncode
// opens devices, encoders and outputs, and Start launches one thread for each encoder plus one
// that accepts viewers. Both coding threads meet in WritePacket, which feeds the archive,
// broadcast and push outputs under m_muxLock. Stop joins the threads, closes the outputs, finishes
// the archive and tears down, so a new session needs PrepareToEncode again. The listener, sources
// and profile outlive a session.
class CAvEngine : public IEncoderEngine {
 public:
  // Stop joins the threads first: destroying a joinable std::thread ends the process, and
  // AcceptLoop still polls the listener until it is joined.
  ~CAvEngine() override {
    Stop();
    CloseListener();
  }

  bool Create() override {
    // The registration of libavdevice is process-wide, so it is done once however many engines are
    // created.
    static std::once_flag once;
    std::call_once(once, [] { avdevice_register_all(); });
    return true;
  }
  bool ConnectEvents(IEncoderEvents* events) override {
    m_events = events;
    return true;
  }
  void DisconnectEvents() override { m_events = nullptr; }
  // One group per engine: a second call is refused even with the same name. It has to come before
  // AddSource, which needs a group.
  bool AddSourceGroup(const CString& name) override {
    if (!m_group.IsEmpty()) return false;
    m_group = name;
    return true;
  }
  int SourceCount(SourceType type) override { return Slot(type).added ? 1 : 0; }
  bool AddSource(SourceType type) override {
    if (m_group.IsEmpty() || Slot(type).added) return false;
    Slot(type) = Source{true, CString()};
    return true;
  }
  // There is at most one source of a type, so 0 is the only valid index. Resetting the slot also
  // forgets its input.
  bool RemoveSource(SourceType type, int index) override {
    if (index != 0 || !Slot(type).added) return false;
    Slot(type) = Source{};
    if (type == kVideoSource) m_wholeScreen = false;
    return true;
  }
  bool SetSourceInput(SourceType type, const CString& input) override {
    Source& source = Slot(type);
    if (!source.added) return false;
    if (type == kVideoSource && input.CompareNoCase(kScreenSource) != 0 && input.Left(9) != "Device://")
      return false;
    if (type == kAudioSource && input.Left(9) != "Device://") return false;
    if (type == kScriptSource && input != "UserScript://") return false;
    source.input = input;
    return true;
  }
  bool SetVideoProperty(const CString& name, bool value) override {
    if (!Slot(kVideoSource).added || name != "Screen") return false;
    m_wholeScreen = value;
    return true;
  }

  // Replaces the whole profile, including values set by SetAudienceVideo. If the file is refused,
  // the profile in use stays.
  bool LoadProfileFile(const CString& path) override {
    if (!ReadProfileFile(path, m_profile)) return false;
    m_profileLoaded = true;
    return true;
  }
  bool LoadNamedProfile(const CString& name) override {
    if (name.CompareNoCase(kFallbackProfileName) != 0) return false;
    m_profile = EncoderProfile();
    m_profile.name = kFallbackProfileName;
    m_profileLoaded = true;
    return true;
  }
  int AudienceCount() override { return 1; }
  // Overrides part of the current profile, so it belongs after a profile has been loaded: both
  // loaders overwrite these values, and ApplyProfile loads the fallback if nothing was loaded
  // before.
  bool SetAudienceVideo(int audience, int stream, long bitRate, int width, int height) override {
    if (audience != 0 || stream != 0 || bitRate <= 0 || width < 16 || height < 16) return false;
    m_profile.videoBitRate = bitRate;
    // Clearing the lowest bit rounds down to the even size that 4:2:0 needs: 641 becomes 640.
    m_profile.width = width & ~1;
    m_profile.height = height & ~1;
    return true;
  }
  // Without a loaded profile the fallback is used. PrepareToEncode refuses to run until this has
  // been called once.
  bool ApplyProfile() override {
    if (!m_profileLoaded) LoadNamedProfile(kFallbackProfileName);
    m_profileApplied = true;
    return true;
  }

  bool SetArchiveFile(const CString& path) override {
    if (path.IsEmpty()) return false;
    // A path that is not empty is what makes PrepareToEncode record an archive.
    m_archive = base::MapPath(path);
    return true;
  }

  // Binds and listens at once, so a port in use is reported here and not at Start. Port 0 lets the
  // system choose one, or keeps the listener that already exists. After a failed change of port
  // there is no listener, since the old one is closed first.
  bool SetBroadcastPort(int port) override {
    if (port < 0 || port > 65535) return false;
    if (m_listener >= 0 && (port == 0 || port == m_port)) return true;
    CloseListener();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int on = 1;
    // Lets the port be bound again while connections of an earlier run still linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons((uint16_t)port);
    socklen_t length = sizeof address;
    if (bind(fd, (sockaddr*)&address, sizeof address) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, (sockaddr*)&address, &length) != 0) {
      close(fd);
      return false;
    }
    m_listener = fd;
    // getsockname has filled in the real port, so after a request for port 0 GetBroadcastPort
    // reports the number the system chose.
    m_port = ntohs(address.sin_port);
    return true;
  }
  // Needs a listener, so SetBroadcastPort has to succeed first; otherwise this also leaves
  // broadcasting switched off.
  bool EnableBroadcast() override {
    m_broadcast = m_listener >= 0;
    return m_broadcast;
  }
  int GetBroadcastPort() override { return m_listener >= 0 ? m_port : 0; }

  bool SetPushAutoRemove(bool autoRemove) override {
    m_pushAutoRemove = autoRemove;
    return true;
  }
  bool SetPushServerName(const CString& server, bool secure) override {
    // The name is pasted unescaped into the URL that OpenPush builds. These characters would end
    // or shift its host part, or break the request line.
    if (server.IsEmpty() || server.FindOneOf("/@?#\\ \t\r\n") >= 0) return false;
    // A server name that is not empty is what makes PrepareToEncode open the push output.
    m_pushServer = server;
    m_pushSecure = secure;
    return true;
  }
  bool SetPushPort(int port) override {
    if (port < 1 || port > 65535) return false;
    m_pushPort = port;
    return true;
  }
  bool SetPushPoint(const CString& point) override {
    // A path on the server, nothing that would change the request.
    if (point.IsEmpty() || point.GetLength() > 200) return false;
    // The loop stops before the terminator, which matters because strchr would also find '\0'. The
    // cast is needed because isalnum is undefined for negative char values.
    for (const char* p = point.GetString(); *p; ++p)
      if (!isalnum((unsigned char)*p) && !std::strchr("-_./", *p)) return false;
    m_pushPoint = point;
    return true;
  }
  bool SetPushTemplate(const CString& templateName) override {
    // Stored unchecked: OpenPush leaves out a template that contains a line break.
    m_pushTemplate = templateName;
    return true;
  }

  // The handle is only tested for null in this class: any other value makes KeepPreview store
  // pictures, which the caller fetches with PreviewPicture.
  bool SetPreview(HWND window) override {
    if (!Slot(kVideoSource).added) return false;
    m_preview = window;
    return true;
  }

  // Copies the latest picture under the lock, since the video thread replaces it while encoding.
  // The pixels are packed BGRA with width * 4 bytes to a row. False until the first picture is
  // kept, and again after Teardown has cleared it.
  bool PreviewPicture(std::vector<uint8_t>& bgra, int& width, int& height) override {
    std::lock_guard<std::mutex> lock(m_previewLock);
    if (!m_preview || m_previewPicture.empty()) return false;
    bgra = m_previewPicture;
    width = m_previewWidth;
    height = m_previewHeight;
    return true;
  }
  bool PrepareToEncode() override;
  bool Start() override;
  bool Stop() override;
  bool SendScript(int stream, const CString& type, const CString& text) override;
  std::vector<EncoderResource> DeviceResources(const CString& scheme) override;

 private:
  struct Source {
    bool added = false;
    CString input;
  };
  // The script source is pinned to index 3 and other types use their enum value, which therefore
  // has to stay below 5 and must not be 3.
  Source& Slot(SourceType type) { return m_sources[type == kScriptSource ? 3 : (int)type]; }

  bool OpenVideo();
  bool OpenAudio();
  bool OpenEncoders();
  enum OutputKind { kArchiveOutput, kBroadcastOutput, kPushOutput };
  bool OpenOutput(Output& output, const std::string& path, OutputKind kind, AVDictionary** options = nullptr);
  bool OpenPush();
  void WritePacket(AVPacket* packet, bool video);
  void VideoLoop();
  // The picture for the preview: a quarter of the coded size, every third frame.
  void KeepPreview(const AVFrame* frame);
  void AudioLoop();
  void AcceptLoop();
  void Broadcast(const uint8_t* data, int size);
  static int BroadcastWrite(void* opaque, uint8_t* data, int size);
  void CloseListener() {
    if (m_listener >= 0) close(m_listener);
    m_listener = -1;
  }
  void Teardown();
  bool FinishArchive();

  // Not owned. It is used in OpenPush to ask for credentials, so it has to stay valid until
  // DisconnectEvents or the end of PrepareToEncode.
  IEncoderEvents* m_events = nullptr;
  CString m_group;
  Source m_sources[5];
  bool m_wholeScreen = false;
  EncoderProfile m_profile;
  bool m_profileLoaded = false, m_profileApplied = false;
  std::string m_archive;
  int m_listener = -1;
  int m_port = 0;
  bool m_broadcast = false;
  bool m_pushAutoRemove = true, m_pushSecure = false;
  CString m_pushServer, m_pushPoint, m_pushTemplate;
  int m_pushPort = 80;
  HWND m_preview = nullptr;

  // While prepared and running.
  bool m_prepared = false, m_running = false;
  Input m_videoIn, m_audioIn;
  AVCodecContext* m_videoEncoder = nullptr;
  AVCodecContext* m_audioEncoder = nullptr;
  SwsContext* m_scaler = nullptr;
  SwsContext* m_previewScaler = nullptr;
  std::mutex m_previewLock;
  std::vector<uint8_t> m_previewPicture;
  int m_previewWidth = 0, m_previewHeight = 0;
  SwrContext* m_resampler = nullptr;
  AVAudioFifo* m_fifo = nullptr;
  Output m_archiveOut, m_broadcastOut, m_pushOut;
  // The file being recorded. PrepareToEncode sets it and FinishArchive clears it, taking an empty
  // name to mean that nothing was recorded.
  std::string m_archivePart;
  std::mutex m_muxLock;  // the outputs, the scripts and the clients
  std::vector<int> m_clients;
  // The ASF header bytes, captured once while the broadcast output is opened and sent to each
  // viewer ahead of the live packets.
  std::string m_streamHeader;
  // Switches Broadcast from collecting the header to sending to viewers.
  bool m_headerDone = false;
  // Polled by the three loops and set by Stop; atomic because the threads read it without a lock.
  std::atomic<bool> m_stop{false};
  std::thread m_videoThread, m_audioThread, m_acceptThread;
  // Time zero of the session on the monotonic clock. Start sets it before any thread exists; video
  // timestamps and script markers are measured from it.
  int64_t m_startUs = 0;
  int64_t m_lastVideoPts = -1;
  // Samples per channel sent to the encoder so far, which is also the next audio timestamp in
  // units of 1/audioRate.
  int64_t m_audioSamples = 0;
  struct Marker {
    int64_t ms;
    std::string text;
  };
  std::vector<Marker> m_markers;
};

bool CAvEngine::OpenVideo() {
  const Source& source = Slot(kVideoSource);
  // No video source is not an error: an audio-only session goes on, and OpenEncoders refuses one
  // that has neither.
  if (!source.added) return true;
  AVDictionary* options = nullptr;
  bool opened = false;
  if (source.input.CompareNoCase(kScreenSource) == 0) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    av_dict_set_int(&options, "framerate", m_profile.frameRate, 0);
    av_dict_set(&options, "draw_mouse", "0", 0);
    opened = OpenInput(m_videoIn, "x11grab", display, &options, AVMEDIA_TYPE_VIDEO);
  } else {
    camlet::CaptureDevice device;
    if (!FindDevice(source.input, true, device)) return false;
    // Only v4l2 is asked for a frame rate; other devices deliver at their own pace and VideoLoop
    // fits the frames to the profile.
    if (device.format == "v4l2") av_dict_set_int(&options, "framerate", m_profile.frameRate, 0);
    opened = OpenInput(m_videoIn, device.format.c_str(), device.url, &options, AVMEDIA_TYPE_VIDEO);
  }
  // Needed whether or not the opening worked, as unused options stay in the dictionary.
  av_dict_free(&options);
  if (!opened) return false;
  const AVCodecContext* in = m_videoIn.decoder;
  // Scales from the size the device delivers to the profile's size without keeping the aspect
  // ratio: 1920x1080 into 320x240 is squeezed sideways.
  m_scaler = sws_getContext(in->width, in->height, in->pix_fmt, m_profile.width, m_profile.height,
                            AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  return m_scaler != nullptr;
}

// Opens only the device. The resampler also depends on the audio encoder and is made in
// OpenEncoders, which is why this has to run first.
bool CAvEngine::OpenAudio() {
  const Source& source = Slot(kAudioSource);
  if (!source.added) return true;
  camlet::CaptureDevice device;
  if (!FindDevice(source.input, false, device)) return false;
  if (!OpenInput(m_audioIn, device.format.c_str(), device.url, nullptr, AVMEDIA_TYPE_AUDIO)) return false;
  return true;
}

bool CAvEngine::OpenEncoders() {
  if (Slot(kVideoSource).added) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMV2);
    if (!codec || !(m_videoEncoder = avcodec_alloc_context3(codec))) return false;
    m_videoEncoder->width = m_profile.width;
    m_videoEncoder->height = m_profile.height;
    m_videoEncoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, so timestamps are frame numbers; VideoLoop computes them in this
    // unit.
    m_videoEncoder->time_base = AVRational{1, m_profile.frameRate};
    m_videoEncoder->framerate = AVRational{m_profile.frameRate, 1};
    m_videoEncoder->bit_rate = m_profile.videoBitRate;
    m_videoEncoder->gop_size = m_profile.frameRate;  // a viewer that joins waits at most a second
    // Puts the codec's setup data into the encoder context instead of the packets. OpenOutput
    // copies it into the stream header, so the encoders have to be open before the outputs.
    m_videoEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(m_videoEncoder, codec, nullptr) < 0) return false;
  }
  if (Slot(kAudioSource).added) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (!codec || !(m_audioEncoder = avcodec_alloc_context3(codec))) return false;
    m_audioEncoder->sample_rate = m_profile.audioRate;
    // Coding is fixed at two channels of planar float whatever the device delivers. The FIFO below
    // and the left and right buffers of AudioLoop rely on this.
    av_channel_layout_default(&m_audioEncoder->ch_layout, 2);
    m_audioEncoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_audioEncoder->bit_rate = m_profile.audioBitRate;
    m_audioEncoder->time_base = AVRational{1, m_profile.audioRate};
    m_audioEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(m_audioEncoder, codec, nullptr) < 0) return false;
    AVCodecContext* in = m_audioIn.decoder;
    if (swr_alloc_set_opts2(&m_resampler, &m_audioEncoder->ch_layout, m_audioEncoder->sample_fmt,
                            m_audioEncoder->sample_rate, &in->ch_layout, in->sample_fmt, in->sample_rate, 0,
                            nullptr) < 0 ||
        swr_init(m_resampler) < 0)
      return false;
    // Room for four encoder frames to begin with; the FIFO grows when more is written.
    m_fifo = av_audio_fifo_alloc(m_audioEncoder->sample_fmt, 2, m_audioEncoder->frame_size * 4);
    if (!m_fifo) return false;
  }
  // At least one encoder has to exist, so a session with nothing but a script source cannot be
  // prepared.
  return m_videoEncoder || m_audioEncoder;
}

// Reports the full size even when viewers were dropped, so trouble with a viewer never reaches the
// muxer as a write error.
int CAvEngine::BroadcastWrite(void* opaque, uint8_t* data, int size) {
  static_cast<CAvEngine*>(opaque)->Broadcast(data, size);
  return size;
}

// Called with the mux lock held: before the header is done the bytes are the stream's header.
void CAvEngine::Broadcast(const uint8_t* data, int size) {
  if (!m_headerDone) {
    m_streamHeader.append((const char*)data, (size_t)size);
    return;
  }
  // The index advances only when the viewer is kept, because erase moves the next one into the
  // same place.
  for (size_t i = 0; i < m_clients.size();) {
    // A viewer that cannot take the packet at once is dropped: the coding never waits for one.
    const ssize_t sent = send(m_clients[i], data, (size_t)size, MSG_NOSIGNAL | MSG_DONTWAIT);
    // A partial send counts as a failure too: after 1000 of 3200 bytes the viewer's stream would
    // be cut inside a packet. MSG_NOSIGNAL turns a closed connection into an error return instead
    // of a SIGPIPE that could end the process.
    if (sent != size) {
      close(m_clients[i]);
      m_clients.erase(m_clients.begin() + (long)i);
    } else {
      ++i;
    }
  }
}

// Builds an ASF muxer with a stream for each open encoder, attaches the sink and writes the
// header. The format is chosen by name, so the ".part" ending does not matter. On failure the
// output is left half built for the caller's Teardown to close.
bool CAvEngine::OpenOutput(Output& output, const std::string& path, OutputKind kind, AVDictionary** options) {
  const bool broadcast = kind == kBroadcastOutput;
  if (avformat_alloc_output_context2(&output.format, nullptr, "asf",
                                     kind == kArchiveOutput ? path.c_str() : nullptr) < 0)
    return false;
  auto addStream = [&](AVCodecContext* encoder, int& index) {
    // A medium that is not encoded succeeds without a stream and its index stays -1.
    if (!encoder) return true;
    AVStream* stream = avformat_new_stream(output.format, nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, encoder) < 0) return false;
    // Only a wish: avformat_write_header may choose another time base, so WritePacket reads it
    // back from the stream.
    stream->time_base = encoder->time_base;
    index = stream->index;
    return true;
  };
  if (!addStream(m_videoEncoder, output.videoStream) || !addStream(m_audioEncoder, output.audioStream))
    return false;
  if (broadcast) {
    const int size = 3200;
    auto* buffer = (unsigned char*)av_malloc(size);
    output.customIo = avio_alloc_context(buffer, size, 1, this, nullptr, &CAvEngine::BroadcastWrite, nullptr);
    if (!output.customIo) {
      // The buffer belongs to the context only once that exists, so here it is freed by hand.
      av_free(buffer);
      return false;
    }
    // Tells the muxer that it cannot go back and patch the header, which viewers have already
    // received.
    output.customIo->seekable = 0;
    output.format->pb = output.customIo;
    output.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  } else if (avio_open2(&output.format->pb, path.c_str(), AVIO_FLAG_WRITE, nullptr, options) < 0) {
    return false;
  }
  if (avformat_write_header(output.format, nullptr) < 0) return false;
  // Pushes the header out of the buffer now. For the broadcast it has to reach m_streamHeader
  // before PrepareToEncode sets m_headerDone.
  avio_flush(output.format->pb);
  output.headerWritten = true;
  return true;
}

// The publishing point: the stream PUT to "server:port/point" (the server's answer to the head
// is awaited, so that a refused password fails here), with the credentials the owner gives for
// that server and the point's template and auto-remove switch as headers.
bool CAvEngine::OpenPush() {
  CString user, password;
  // Without a listener for events both strings stay empty and no Authorization header is sent.
  if (m_events) m_events->OnAcquireCredentials(CString(), m_pushServer, user, password);
  std::string headers;
  if (!user.IsEmpty() || !password.IsEmpty()) {
    const std::string pair = std::string(user.GetString()) + ":" + password.GetString();
    // The macro counts the terminating zero: a pair of 10 characters needs 16 for the text plus 1,
    // so 17.
    std::vector<char> encoded(AV_BASE64_SIZE(pair.size()));
    av_base64_encode(encoded.data(), (int)encoded.size(), (const uint8_t*)pair.data(), (int)pair.size());
    headers += "Authorization: Basic " + std::string(encoded.data()) + "\r\n";
  }
  headers += std::string("X-Publishing-Point-Auto-Remove: ") + (m_pushAutoRemove ? "1" : "0") + "\r\n";
  // A line break in the template would start a header of its own, so such a template is left out.
  if (!m_pushTemplate.IsEmpty() && m_pushTemplate.FindOneOf("\r\n") < 0)
    headers += std::string("X-Publishing-Point-Template: ") + m_pushTemplate.GetString() + "\r\n";
  CString point = m_pushPoint;
  // The URL below adds its own slash: "/live/a" and "live/a" lead to the same address.
  point.TrimLeft('/');
  const std::string url = std::string(m_pushSecure ? "https://" : "http://") + m_pushServer.GetString() +
                          ":" + std::to_string(m_pushPort) + "/" + point.GetString();
  AVDictionary* options = nullptr;
  av_dict_set(&options, "method", "PUT", 0);
  av_dict_set(&options, "content_type", "video/x-ms-asf", 0);
  // Sends the stream as a plain body without chunk framing around the data.
  av_dict_set(&options, "chunked_post", "0", 0);
  av_dict_set(&options, "send_expect_100", "1", 0);
  av_dict_set(&options, "headers", headers.c_str(), 0);
  // In microseconds, so ten seconds.
  av_dict_set(&options, "timeout", "10000000", 0);
  const bool opened = OpenOutput(m_pushOut, url, kPushOutput, &options);
  av_dict_free(&options);
  return opened;
}

// Opens in the order of dependence: inputs, then encoders, which need the input's sample format,
// then outputs, which copy the encoders' parameters. A failure on the way releases what was
// opened. Refused while running, since Teardown would free what the threads use.
bool CAvEngine::PrepareToEncode() {
  if (m_running) return false;
  // Drops what an earlier call prepared but never started.
  Teardown();
  if (!m_profileApplied) return false;
  if (!OpenVideo() || !OpenAudio() || !OpenEncoders()) {
    Teardown();
    return false;
  }
  // No thread of the engine runs yet: the outputs are opened without the mux lock.
  if (!m_archive.empty()) {
    // Recorded beside the archive and remuxed at the end, when the markers are known.
    m_archivePart = m_archive + ".part";
    if (!OpenOutput(m_archiveOut, m_archivePart, kArchiveOutput)) {
      Teardown();
      return false;
    }
  }
  if (m_broadcast) {
    // OpenOutput writes the header through Broadcast, which collects it as long as m_headerDone is
    // false. An old header has to be cleared first, or the new one would be appended to it.
    m_streamHeader.clear();
    m_headerDone = false;
    if (!OpenOutput(m_broadcastOut, std::string(), kBroadcastOutput)) {
      Teardown();
      return false;
    }
    m_headerDone = true;
  }
  if (!m_pushServer.IsEmpty() && !OpenPush()) {
    Teardown();
    return false;
  }
  m_prepared = true;
  return true;
}

// Called from both coding threads; the lock keeps the muxers and the viewer list consistent. Each
// output gets its own clone, because the stream index and timestamps differ by output and the
// muxer takes over the packet's reference.
void CAvEngine::WritePacket(AVPacket* packet, bool video) {
  std::lock_guard<std::mutex> lock(m_muxLock);
  AVCodecContext* encoder = video ? m_videoEncoder : m_audioEncoder;
  for (Output* output : {&m_archiveOut, &m_broadcastOut, &m_pushOut}) {
    if (!output->headerWritten) continue;
    const int index = video ? output->videoStream : output->audioStream;
    AVPacket* copy = av_packet_clone(packet);
    if (!copy) continue;
    copy->stream_index = index;
    // For example, frame 30 at 15 frames a second becomes 2000 in a stream counting milliseconds.
    av_packet_rescale_ts(copy, encoder->time_base, output->format->streams[index]->time_base);
    const int written = av_interleaved_write_frame(output->format, copy);
    av_packet_free(&copy);
    // A publishing server that went away ends the publishing, not the recording.
    if (written < 0 && output == &m_pushOut) {
      // Cleared first so that Close does not write a trailer to the lost connection. From then on
      // the check at the top of the loop skips this output.
      output->headerWritten = false;
      output->Close();
      continue;
    }
    // Whole ASF packets leave now, so that a viewer joining next starts at a packet.
    avio_flush(output->format->pb);
  }
}

// Turns captured frames into encoded packets until Stop is called or the device fails. A read
// error ends only this loop; the audio and viewer threads go on. The buffers are local to the
// thread, and the scaler and encoder stay untouched by others until Stop has joined it.
void CAvEngine::VideoLoop() {
  AVPacket* in = av_packet_alloc();
  AVPacket* out = av_packet_alloc();
  AVFrame* decoded = av_frame_alloc();
  AVFrame* scaled = av_frame_alloc();
  scaled->format = AV_PIX_FMT_YUV420P;
  scaled->width = m_profile.width;
  scaled->height = m_profile.height;
  av_frame_get_buffer(scaled, 0);
  auto drain = [&] {
    while (avcodec_receive_packet(m_videoEncoder, out) == 0) {
      WritePacket(out, true);
      av_packet_unref(out);
    }
  };
  while (!m_stop && av_read_frame(m_videoIn.format, in) >= 0) {
    if (in->stream_index == m_videoIn.stream && avcodec_send_packet(m_videoIn.decoder, in) >= 0) {
      while (avcodec_receive_frame(m_videoIn.decoder, decoded) == 0) {
        // The frame number comes from the clock, not from counting: at 15 frames a second,
        // 2,040,000 us give 30.6, so number 30. Video thus keeps real time even if the device runs
        // slow or fast.
        const int64_t pts = (av_gettime_relative() - m_startUs) * m_profile.frameRate / 1000000;
        // A frame in a slot already used is dropped: one arriving at 2,060,000 us would also be
        // number 30. A slow device leaves gaps instead. The encoder may still hold the last
        // picture, so the buffer is made writable, by copying if needed, before it is drawn over.
        if (pts > m_lastVideoPts && av_frame_make_writable(scaled) >= 0) {
          sws_scale(m_scaler, decoded->data, decoded->linesize, 0, decoded->height, scaled->data,
                    scaled->linesize);
          scaled->pts = m_lastVideoPts = pts;
          KeepPreview(scaled);
          if (avcodec_send_frame(m_videoEncoder, scaled) >= 0) drain();
        }
        av_frame_unref(decoded);
      }
    }
    av_packet_unref(in);
  }
  // A null frame tells the encoder that the input has ended; drain then fetches the packets it
  // still held. The outputs are still open, as Stop closes them after the join.
  avcodec_send_frame(m_videoEncoder, nullptr);
  drain();
  av_frame_free(&scaled);
  av_frame_free(&decoded);
  av_packet_free(&out);
  av_packet_free(&in);
}

void CAvEngine::KeepPreview(const AVFrame* frame) {
  // Goes by frame number, so dropped or skipped numbers can make the gap longer than three.
  if (!m_preview || frame->pts % 3 != 0) return;
  // Half of each side, but at least 16: 640x480 gives 320x240.
  const int width = std::max(16, m_profile.width / 2), height = std::max(16, m_profile.height / 2);
  // Made on first use and kept until Teardown; the sizes cannot go stale because each session gets
  // a new one.
  if (!m_previewScaler)
    m_previewScaler = sws_getContext(frame->width, frame->height, AV_PIX_FMT_YUV420P, width, height,
                                     AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!m_previewScaler) return;
  std::vector<uint8_t> picture((size_t)width * height * 4);
  uint8_t* planes[1] = {picture.data()};
  const int strides[1] = {width * 4};
  sws_scale(m_previewScaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
  // The conversion above runs without the lock, which covers only the swap, so a reader hardly
  // holds up the coding.
  std::lock_guard<std::mutex> lock(m_previewLock);
  m_previewPicture.swap(picture);
  m_previewWidth = width;
  m_previewHeight = height;
}

// Resamples what the device delivers, regroups it through the FIFO into the frame size the encoder
// wants, and writes the packets. At the end the remainder of the FIFO goes first, then the encoder
// is drained.
void CAvEngine::AudioLoop() {
  AVPacket* in = av_packet_alloc();
  AVPacket* out = av_packet_alloc();
  AVFrame* decoded = av_frame_alloc();
  AVFrame* frame = av_frame_alloc();
  // A frame size of 0 means that the encoder takes any size; 2048 is used then.
  const int frameSize = m_audioEncoder->frame_size > 0 ? m_audioEncoder->frame_size : 2048;
  frame->nb_samples = frameSize;
  frame->format = m_audioEncoder->sample_fmt;
  frame->sample_rate = m_audioEncoder->sample_rate;
  av_channel_layout_copy(&frame->ch_layout, &m_audioEncoder->ch_layout);
  av_frame_get_buffer(frame, 0);
  std::vector<uint8_t*> planes(2);
  std::vector<float> left, right;
  auto drain = [&] {
    while (avcodec_receive_packet(m_audioEncoder, out) == 0) {
      WritePacket(out, false);
      av_packet_unref(out);
    }
  };
  // Encodes as many full frames as the FIFO holds and leaves the rest for the next call. With
  // flush the rest is encoded too, as a last frame filled up with silence.
  auto encodeWhole = [&](bool flush) {
    while (av_audio_fifo_size(m_fifo) >= frameSize || (flush && av_audio_fifo_size(m_fifo) > 0)) {
      if (av_frame_make_writable(frame) < 0) return;
      const int got = av_audio_fifo_read(m_fifo, (void**)frame->data, frameSize);
      // With 500 samples left and a frame of 2048, the other 1548 of each channel are zeroed;
      // otherwise they would repeat older sound.
      for (int c = 0; c < 2 && got < frameSize; ++c)
        std::memset(frame->data[c] + got * sizeof(float), 0, (frameSize - got) * sizeof(float));
      // Audio time counts samples, not the clock: at 44100 Hz the timestamp 44100 is one second,
      // however unevenly the device delivers.
      frame->pts = m_audioSamples;
      m_audioSamples += frameSize;
      if (avcodec_send_frame(m_audioEncoder, frame) >= 0) drain();
    }
  };
  while (!m_stop && av_read_frame(m_audioIn.format, in) >= 0) {
    if (in->stream_index == m_audioIn.stream && avcodec_send_packet(m_audioIn.decoder, in) >= 0) {
      while (avcodec_receive_frame(m_audioIn.decoder, decoded) == 0) {
        // An upper limit that includes samples the resampler still holds from earlier calls; the
        // real count is what swr_convert returns.
        const int room = swr_get_out_samples(m_resampler, decoded->nb_samples);
        left.resize((size_t)room);
        right.resize((size_t)room);
        planes[0] = (uint8_t*)left.data();
        planes[1] = (uint8_t*)right.data();
        const int converted = swr_convert(m_resampler, planes.data(), room,
                                          (const uint8_t**)decoded->extended_data, decoded->nb_samples);
        if (converted > 0) av_audio_fifo_write(m_fifo, (void**)planes.data(), converted);
        encodeWhole(false);
        av_frame_unref(decoded);
      }
    }
    av_packet_unref(in);
  }
  encodeWhole(true);
  avcodec_send_frame(m_audioEncoder, nullptr);
  drain();
  av_frame_free(&frame);
  av_frame_free(&decoded);
  av_packet_free(&out);
  av_packet_free(&in);
}

// Serves one request at a time, then hands the connection to m_clients, where Broadcast feeds it.
// The requested path is not looked at: a GET for any path gets the stream.
void CAvEngine::AcceptLoop() {
  while (!m_stop) {
    pollfd waiting{m_listener, POLLIN, 0};
    // The 100 ms limit lets the loop notice m_stop when nobody connects.
    if (poll(&waiting, 1, 100) <= 0) continue;
    const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // The request's head: read within two seconds and 8 KiB, else the viewer is dropped.
    timeval timeout{2, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // Limits the blocking sends below. The final answer goes out while m_muxLock is held, so a
    // viewer that does not read would otherwise hold up the coding threads.
    setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::string head;
    char chunk[1024];
    while (head.size() < 8192 && head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = recv(client, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      head.append(chunk, (size_t)got);
    }
    // rfind with position 0 tests only the beginning, so this means "starts with GET".
    if (head.find("\r\n\r\n") == std::string::npos || head.rfind("GET ", 0) != 0) {
      const char refused[] = "HTTP/1.0 400 Bad Request\r\nConnection: close\r\n\r\n";
      send(client, refused, sizeof refused - 1, MSG_NOSIGNAL);
      close(client);
      continue;
    }
    const int buffer = 1 << 20;  // about eight seconds of the stream
    // Broadcast drops a viewer whose socket cannot take a packet at once; the larger buffer
    // carries it over short stalls.
    setsockopt(client, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    // Held from here until the viewer is in the list, so no packet is written between the stream
    // header and the viewer's first packet.
    std::lock_guard<std::mutex> lock(m_muxLock);
    if (m_clients.size() >= kMaxViewers) {
      const char busy[] = "HTTP/1.0 503 Service Unavailable\r\nConnection: close\r\n\r\n";
      send(client, busy, sizeof busy - 1, MSG_NOSIGNAL);
      close(client);
      continue;
    }
    // No length is given, so the body lasts until the connection is closed.
    const std::string answer =
        "HTTP/1.0 200 OK\r\nContent-Type: video/x-ms-asf\r\nCache-Control: no-cache\r\nConnection: "
        "close\r\n\r\n" +
        m_streamHeader;
    // From here m_clients owns the socket, and Broadcast or Stop closes it. A header sent only in
    // part would be useless, so that viewer is closed at once.
    if (send(client, answer.data(), answer.size(), MSG_NOSIGNAL) == (ssize_t)answer.size())
      m_clients.push_back(client);
    else
      close(client);
  }
}

// Needs a fresh PrepareToEncode each time, as Stop ends in Teardown, which clears m_prepared. The
// shared counters and the time origin are set before the threads start, because the loops use them
// without a lock.
bool CAvEngine::Start() {
  if (!m_prepared || m_running) return false;
  m_stop = false;
  m_startUs = av_gettime_relative();
  m_lastVideoPts = -1;
  m_audioSamples = 0;
  m_markers.clear();
  if (m_videoEncoder) m_videoThread = std::thread(&CAvEngine::VideoLoop, this);
  if (m_audioEncoder) m_audioThread = std::thread(&CAvEngine::AudioLoop, this);
  if (m_broadcast) m_acceptThread = std::thread(&CAvEngine::AcceptLoop, this);
  m_running = true;
  return true;
}

// Only notes the text with its time, for example 12500 for 12.5 seconds after Start; FinishArchive
// turns it into a chapter of the archive. A type is put in front as "type:text". Viewers of the
// broadcast are not sent it.
bool CAvEngine::SendScript(int stream, const CString& type, const CString& text) {
  if (stream != 0 || !m_running || !Slot(kScriptSource).added) return false;
  std::lock_guard<std::mutex> lock(m_muxLock);
  const int64_t ms = (av_gettime_relative() - m_startUs) / 1000;
  m_markers.push_back({ms, type.IsEmpty() ? std::string(text.GetString())
                                          : std::string(type.GetString()) + ":" + text.GetString()});
  return true;
}

// The recorded part copied into the archive with the script markers as its chapters.
bool CAvEngine::FinishArchive() {
  if (m_archivePart.empty()) return true;
  AVFormatContext* in = nullptr;
  bool ok = avformat_open_input(&in, m_archivePart.c_str(), nullptr, nullptr) >= 0 &&
            avformat_find_stream_info(in, nullptr) >= 0;
  AVFormatContext* out = nullptr;
  // ASF is forced here as well, so the archive's extension does not choose the format.
  ok = ok && avformat_alloc_output_context2(&out, nullptr, "asf", m_archive.c_str()) >= 0;
  for (unsigned i = 0; ok && i < in->nb_streams; ++i) {
    AVStream* stream = avformat_new_stream(out, nullptr);
    ok = stream && avcodec_parameters_copy(stream->codecpar, in->streams[i]->codecpar) >= 0;
    if (ok) {
      stream->time_base = in->streams[i]->time_base;
      // Zero lets the muxer pick the tag itself instead of taking over the one read from the part.
      stream->codecpar->codec_tag = 0;
    }
  }
  for (size_t i = 0; ok && i < m_markers.size(); ++i) {
    auto** grown = (AVChapter**)av_realloc_array(out->chapters, out->nb_chapters + 1, sizeof(AVChapter*));
    AVChapter* chapter = (AVChapter*)av_mallocz(sizeof(AVChapter));
    if (!grown || !chapter) {
      // The reallocation may have moved the array and freed the old one, so the new pointer is
      // stored even when the chapter itself could not be allocated.
      if (grown) out->chapters = grown;
      av_free(chapter);
      ok = false;
      break;
    }
    out->chapters = grown;
    chapter->id = (int64_t)i;
    chapter->time_base = AVRational{1, 1000};
    // A marker is a point in time, so start and end are equal.
    chapter->start = chapter->end = m_markers[i].ms;
    av_dict_set(&chapter->metadata, "title", m_markers[i].text.c_str(), 0);
    out->chapters[out->nb_chapters++] = chapter;
  }
  // Comes after the loop above because the chapters have to be attached when the header is
  // written.
  ok = ok && avio_open(&out->pb, m_archive.c_str(), AVIO_FLAG_WRITE) >= 0 &&
       avformat_write_header(out, nullptr) >= 0;
  if (ok) {
    AVPacket* packet = av_packet_alloc();
    while (packet && av_read_frame(in, packet) >= 0) {
      const AVRational from = in->streams[packet->stream_index]->time_base;
      av_packet_rescale_ts(packet, from, out->streams[packet->stream_index]->time_base);
      // The byte position belongs to the part file and means nothing in the new one.
      packet->pos = -1;
      av_interleaved_write_frame(out, packet);
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
    ok = av_write_trailer(out) >= 0;
  }
  if (out) {
    if (out->pb) avio_closep(&out->pb);
    avformat_free_context(out);
  }
  avformat_close_input(&in);
  // The recording is removed only after a successful copy; if something failed, the ".part" file
  // stays on disk.
  if (ok) unlink(m_archivePart.c_str());
  m_archivePart.clear();
  return ok;
}

// Returns whether the archive was completed. When not running it just releases anything prepared
// and reports success, which lets the destructor call it at any time.
bool CAvEngine::Stop() {
  if (!m_running) {
    Teardown();
    return true;
  }
  m_stop = true;
  // Joined without holding m_muxLock: the coding threads still write their last packets through
  // WritePacket and would wait for it forever.
  for (std::thread* thread : {&m_videoThread, &m_audioThread, &m_acceptThread})
    if (thread->joinable()) thread->join();
  m_running = false;
  {
    std::lock_guard<std::mutex> lock(m_muxLock);
    m_archiveOut.Close();
    // Closed before the viewers' sockets, so the last buffered packets and the trailer still go
    // out to them.
    m_broadcastOut.Close();
    m_pushOut.Close();
    for (int client : m_clients) close(client);
    m_clients.clear();
  }
  // Needs m_archiveOut closed, since the part is complete only with its trailer. The lock has been
  // released, so the copying does not hold it.
  const bool finished = FinishArchive();
  Teardown();
  return finished;
}

// Frees what belongs to a session and can run repeatedly, as each pointer ends up null. The
// threads have to be joined before. The listener, profile, sources and archive path are kept for
// the next session.
void CAvEngine::Teardown() {
  std::lock_guard<std::mutex> lock(m_muxLock);
  m_archiveOut.Close();
  m_broadcastOut.Close();
  m_pushOut.Close();
  avcodec_free_context(&m_videoEncoder);
  avcodec_free_context(&m_audioEncoder);
  sws_freeContext(m_scaler);
  // sws_freeContext takes the pointer by value, so it is cleared by hand; a second call would
  // otherwise free it twice.
  m_scaler = nullptr;
  sws_freeContext(m_previewScaler);
  m_previewScaler = nullptr;
  {
    // The only place that takes both locks: m_muxLock first, then m_previewLock. New code that
    // needs both has to keep this order.
    std::lock_guard<std::mutex> preview(m_previewLock);
    m_previewPicture.clear();
  }
  swr_free(&m_resampler);
  if (m_fifo) av_audio_fifo_free(m_fifo);
  m_fifo = nullptr;
  m_videoIn.Close();
  m_audioIn.Close();
  m_prepared = false;
}

// Lists audio devices first, then video; a scheme other than "DEVICE" gives an empty list. The
// devices are listed anew on each call.
std::vector<EncoderResource> CAvEngine::DeviceResources(const CString& scheme) {
  std::vector<EncoderResource> resources;
  if (scheme.CompareNoCase("DEVICE") != 0) return resources;
  for (const camlet::CaptureDevice& device : camlet::ListAudioCaptureDevices())
    resources.push_back({device.name, kMediaAudio});
  for (const camlet::CaptureDevice& device : camlet::ListVideoCaptureDevices())
    resources.push_back({device.name, kMediaVideo});
  return resources;
}

}  // namespace

// The only way to the class from outside, as it lives in an unnamed namespace. The caller owns the
// engine, and destroying it stops a running session.
std::unique_ptr<IEncoderEngine> CreateAvEngine() { return std::make_unique<CAvEngine>(); }

}  // namespace beacon
