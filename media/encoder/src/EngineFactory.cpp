/*
 * Chooses the engine at run time: SUITE_BEACON_ENCODER set to "record" gives the recording engine,
 * anything else the AV engine.
 */
#include <beacon/AvEngine.h>
#include <beacon/EncoderEngine.h>
#include <beacon/RecordingEngine.h>

#include <cstdlib>
#include <cstring>

namespace beacon {

std::unique_ptr<IEncoderEngine> CreateEncoderEngine() {
  const char* choice = std::getenv("SUITE_BEACON_ENCODER");
  if (choice && std::strcmp(choice, "record") == 0) return CRecordingEngine::FromEnvironment();
  return CreateAvEngine();
}

}  // namespace beacon
