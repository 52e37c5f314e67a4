// A PulseAudio server of the test's own: "pulseaudio" on a socket in a private folder, with the
// null sinks the test names (each sink's monitor is a source a program can record), started and
// stopped by the test with bounded waits. ALSA's pulse plugin and libpulse reach it through
// PULSE_SERVER; PULSE_SINK and PULSE_SOURCE choose a program's speaker and microphone.
#pragma once

#include <testing/TempFolder.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace suitetest {

class PulseServer {
 public:
  PulseServer() : m_folder("suite-pulse") {}
  ~PulseServer() { Stop(); }
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // Starts the server with one null sink per name (mono, 8000 Hz); false with Error() telling why.
  bool Start(const std::vector<std::string>& sinks);
  void Stop();
  // "unix:<socket>", for PULSE_SERVER.
  std::string Address() const { return "unix:" + m_folder / "native"; }
  const std::string& Error() const { return m_error; }
  // Sets PULSE_SERVER (and the private runtime folders) in this process, for ALSA and libpulse.
  void UseInThisProcess() const;
  // The environment ("NAME=value") a child process needs to reach the server.
  std::vector<std::string> Environment() const;

  // Plays a WAVE file into a sink (paplay), waiting until it has played: true when it did.
  bool Play(const std::string& sink, const std::string& wavePath) const;
  // Starts recording a source (a sink's monitor is "<sink>.monitor") as 8000 Hz mono signed 16-bit
  // raw sound into a file (parec); the recorder's id, -1 when it did not start. End it with
  // suitetest::EndChild.
  pid_t Record(const std::string& source, const std::string& rawPath) const;
  // Runs a PulseAudio command (pactl) with the server's environment: its exit status.
  int Control(const std::string& arguments) const;

 private:
  std::string EnvironmentPrefix() const;
  TempFolder m_folder;
  pid_t m_pid = -1;
  std::string m_error;
};

// Writes a sine tone of `hz` lasting `seconds` as an 8000 Hz mono 16-bit WAVE file at half the
// full scale (sox): true when it did.
bool WriteTone(const std::string& path, int hz, double seconds);
// The frequency of a tone in `count` samples at `rate`, from its rising zero crossings (with a
// little hysteresis against noise); 0 when fewer than two crossings are found.
double ToneFrequency(const int16_t* samples, size_t count, int rate);
// The first sample from `from` on whose magnitude reaches `level`; `count` when none does.
size_t FirstLoud(const int16_t* samples, size_t count, int level, size_t from = 0);

}  // namespace suitetest
