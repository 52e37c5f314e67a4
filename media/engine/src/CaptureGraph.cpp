/*
 * Reads live pictures and sound through FFmpeg and hands them to callbacks. A CaptureFilter opens
 * the device, a SampleGrabber turns its packets into what the engine takes, and the CaptureGraph
 * pumps packets from one to the other on a thread per stream. The order is SetFormat,
 * RenderStream, then Run. Pausing and stopping change a shared state while the threads go on
 * reading. The graph holds plain pointers, so filters and grabbers must outlive it.
 */
#include "CaptureGraph.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <mutex>

namespace camlet {

namespace {

void RegisterDevices() {
  static std::once_flag once;
  std::call_once(once, [] { avdevice_register_all(); });
}

// Rows are padded to a multiple of 4 bytes: width 176 gives 528, width 177 needs 531 and gives
// 532.
int Stride24(int width) { return (width * 24 + 31) / 32 * 4; }

}  // namespace

// ---- capture filters ----

CaptureFilter::~CaptureFilter() { avformat_close_input(&m_context); }

// FFmpeg polls this during blocking calls and gives up when it returns 1, which lets the graph's
// destructor end a read that is waiting for a device.
int CaptureFilter::OnInterrupt(void* self) {
  return static_cast<CaptureFilter*>(self)->m_interrupted ? 1 : 0;
}

bool CaptureFilter::SetFormat(const CaptureFormat& format) {
  avformat_close_input(&m_context);
  RegisterDevices();
  const AVInputFormat* input = av_find_input_format(m_device.format.c_str());
  if (!input) return false;
  m_context = avformat_alloc_context();
  if (!m_context) return false;
  // Set before opening, so that an open that hangs can be interrupted too; that is why the context
  // is allocated here and not left to avformat_open_input.
  m_context->interrupt_callback = AVIOInterruptCB{&CaptureFilter::OnInterrupt, this};
  AVDictionary* options = nullptr;
  if (m_device.format == "v4l2") {
    // A hint: a camera that cannot give this size gives its nearest, which the grabber scales.
    av_dict_set(&options, "video_size",
                (std::to_string(format.width) + "x" + std::to_string(format.height)).c_str(), 0);
  } else if (m_device.format == "alsa") {
    av_dict_set_int(&options, "sample_rate", format.samplesPerSecond, 0);
    av_dict_set_int(&options, "channels", format.channels, 0);
  }
  const int opened = avformat_open_input(&m_context, m_device.url.c_str(), input, &options);
  // Opening leaves the options it did not use in the dictionary, so it is freed on success and on
  // failure.
  av_dict_free(&options);
  if (opened < 0) {
    m_context = nullptr;  // freed by avformat_open_input
    return false;
  }
  m_stream = av_find_best_stream(m_context, format.video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO, -1, -1,
                                 nullptr, 0);
  if (m_stream < 0) {
    avformat_close_input(&m_context);
    return false;
  }
  return true;
}

// ---- sample grabbers ----

SampleGrabber::~SampleGrabber() {
  avcodec_free_context(&m_decoder);
  av_frame_free(&m_frame);
  sws_freeContext(m_scaler);
}

// Sound is passed through unchanged and must match the wanted format exactly. Pictures may differ
// in size and coding, since Deliver decodes and scales them; here the decoder is opened and the
// picture buffer laid out.
bool SampleGrabber::Connect(CaptureFilter* filter, const CaptureFormat& wanted) {
  if (!filter || !filter->Context() || filter->StreamIndex() < 0) return false;
  const AVCodecParameters* par = filter->Context()->streams[filter->StreamIndex()]->codecpar;
  if (m_audio) {
    // The engine codes 16-bit PCM of the rate and channels it asked for; the device must give them.
    const bool pcm16 = par->codec_id == AV_CODEC_ID_PCM_S16LE && wanted.bitsPerSample == 16;
    if (!pcm16 || par->sample_rate != wanted.samplesPerSecond ||
        par->ch_layout.nb_channels != wanted.channels)
      return false;
    m_wave.wFormatTag = WAVE_FORMAT_PCM;
    m_wave.nChannels = (WORD)wanted.channels;
    m_wave.nSamplesPerSec = (DWORD)wanted.samplesPerSecond;
    m_wave.wBitsPerSample = (WORD)wanted.bitsPerSample;
    m_wave.nBlockAlign = (WORD)(wanted.channels * wanted.bitsPerSample / 8);
    m_wave.nAvgBytesPerSec = m_wave.nBlockAlign * m_wave.nSamplesPerSec;
    m_wave.cbSize = 0;
    return true;
  }
  if (wanted.width <= 0 || wanted.height <= 0) return false;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  m_decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
  m_frame = av_frame_alloc();
  if (!m_decoder || !m_frame || avcodec_parameters_to_context(m_decoder, par) < 0) return false;
  // Decoding frames on several threads would hold pictures back by some frames. The count has to
  // be set before the decoder is opened.
  m_decoder->thread_count = 1;
  if (avcodec_open2(m_decoder, codec, nullptr) < 0) return false;
  m_header = BITMAPINFOHEADER{};
  m_header.biSize = sizeof(BITMAPINFOHEADER);
  m_header.biWidth = wanted.width;
  m_header.biHeight = wanted.height;
  m_header.biPlanes = 1;
  m_header.biBitCount = 24;
  // For 320x240 this is 960 x 240 = 230400 bytes. The one buffer is reused for every picture.
  m_header.biSizeImage = (DWORD)(Stride24(wanted.width) * wanted.height);
  m_picture.assign(m_header.biSizeImage, 0);
  return true;
}

// Runs on the stream's pump thread. The callback's data is valid during the call alone: a sound
// packet is released afterwards, and the next picture overwrites this one.
void SampleGrabber::Deliver(AVPacket* packet, double sampleTime) {
  if (m_audio) {
    if (GrabberCallback* callback = m_callback.load())
      callback->BufferCB(sampleTime, packet->data, packet->size);
    return;
  }
  if (!m_decoder || avcodec_send_packet(m_decoder, packet) < 0) return;
  // A packet may yield no picture yet or more than one; those from one packet share its sample
  // time.
  while (avcodec_receive_frame(m_decoder, m_frame) >= 0) {
    const int width = m_header.biWidth, height = m_header.biHeight;
    // The scaler is kept while size and pixel format stay the same and rebuilt when the device
    // changes them.
    m_scaler = sws_getCachedContext(m_scaler, m_frame->width, m_frame->height, (AVPixelFormat)m_frame->format,
                                    width, height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (m_scaler) {
      // Written from the last row up, so that the picture is bottom-up as the engine draws it.
      const int stride = Stride24(width);
      // Starts at the last row and steps back: for 320x240 the first row of the source goes to
      // offset 239 x 960 = 229440, the last to offset 0.
      uint8_t* rows[4] = {m_picture.data() + (size_t)(height - 1) * stride, nullptr, nullptr, nullptr};
      int strides[4] = {-stride, 0, 0, 0};
      sws_scale(m_scaler, m_frame->data, m_frame->linesize, 0, m_frame->height, rows, strides);
      if (GrabberCallback* callback = m_callback.load())
        callback->BufferCB(sampleTime, m_picture.data(), (long)m_picture.size());
    }
    av_frame_unref(m_frame);
  }
}

// ---- the graph ----

CaptureGraph::~CaptureGraph() {
  // Set before the interrupts, so a pump whose read is cut short finds its loop at an end. Every
  // filter is interrupted before the first join, so no thread is waited for while another still
  // blocks.
  m_ending = true;
  for (auto& s : m_streams) s->filter->Interrupt();
  for (auto& s : m_streams)
    if (s->thread.joinable()) s->thread.join();
}

bool CaptureGraph::RenderStream(CaptureFilter* filter, SampleGrabber* grabber, const CaptureFormat& wanted) {
  if (!filter || !grabber || !grabber->Connect(filter, wanted)) return false;
  // Each stream is allocated separately, so the pointer given to its thread stays good when the
  // vector grows. Add streams before the first Run, which alone starts threads.
  m_streams.push_back(std::unique_ptr<Stream>(new Stream{filter, grabber, std::thread()}));
  return true;
}

int CaptureGraph::Run() {
  if (m_streams.empty()) return 0;
  // Set before the threads start, so that the first packets are not thrown away. Later calls just
  // switch the state back to running.
  m_state = kRunning;
  if (!m_threadsStarted) {
    m_threadsStarted = true;
    for (auto& s : m_streams) s->thread = std::thread(&CaptureGraph::Pump, this, s.get());
  }
  return 1;
}

int CaptureGraph::Pause() {
  if (m_streams.empty()) return 0;
  m_state = kPaused;
  return 1;
}

int CaptureGraph::Stop() {
  // The threads keep running and the device stays open; Run resumes delivery.
  m_state = kStopped;
  return 1;
}

void CaptureGraph::Pump(Stream* stream) {
  AVFormatContext* context = stream->filter->Context();
  const int index = stream->filter->StreamIndex();
  const AVRational timeBase = context->streams[index]->time_base;
  AVPacket* packet = av_packet_alloc();
  int64_t firstPts = AV_NOPTS_VALUE;
  while (packet && !m_ending) {
    const int got = av_read_frame(context, packet);
    // Nothing is ready yet; the short sleep keeps the loop from spinning.
    if (got == AVERROR(EAGAIN)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    if (got < 0) break;  // the device went away or the read was interrupted
    // Packets read while paused or stopped are dropped, not left waiting, so a resumed stream does
    // not begin with old sound or pictures.
    if (packet->stream_index == index && m_state == kRunning) {
      // Times count from the first stamped packet delivered, and that origin survives a pause.
      // With a time base of 1/1000, a first stamp of 5000 and a packet at 5040 give 0.04 seconds;
      // a packet without a stamp gets 0.
      if (firstPts == AV_NOPTS_VALUE && packet->pts != AV_NOPTS_VALUE) firstPts = packet->pts;
      const double time = packet->pts != AV_NOPTS_VALUE && firstPts != AV_NOPTS_VALUE
                              ? (packet->pts - firstPts) * av_q2d(timeBase)
                              : 0;
      stream->grabber->Deliver(packet, time);
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
}

}  // namespace camlet
