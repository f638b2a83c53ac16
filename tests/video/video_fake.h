// A capture backend scripted by the test: devices that fail at a chosen step of their start,
// a record of what the capture layer asked of each, and frames handed to a device's callback
// on the test's own thread, as a driver would hand them on its.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "video/video_types.h"

struct FakeVideoDevice {
  enum Step { kNone, kQuery, kEnable, kCallback, kStart };
  Step failAt = kNone;
  std::string name;      // what the device answers to DeviceName
  bool plugged = true;   // the iterator passes over a device that is not plugged in

  // what the layer asked, in order: "enable", "callback", "start", "stop", "disable", ...
  std::vector<std::string> calls;
  uint32_t mode = 0, format = 0, flags = 0xffffffffu;
  IDeckLinkInputCallback* callback = nullptr;
  bool streaming = false;
  int inputsMade = 0;

  // Hands one frame of kNPvideoFrameBytes to the callback set; kNPvideoFail without one.
  NPvideoResult deliver(const unsigned char* bytes);
  int count(const std::string& call) const;
};

// Installed as the layer's backend while it lives.
class FakeVideoBackend {
 public:
  explicit FakeVideoBackend(int devices = 1, bool drivers = true);
  ~FakeVideoBackend();
  FakeVideoDevice& device(int i) { return devices_[i]; }
  // A device plugged in after the backend was made; enumerations from now on find it.
  FakeVideoDevice& plug();

  bool drivers;
  int iteratorsMade = 0;
  int iteratorsReleased = 0;

 private:
  friend struct FakeIterator;
  std::deque<FakeVideoDevice> devices_;  // stable addresses
};

// A frame whose every pixel pair is U, Y0, V, Y1.
std::vector<unsigned char> npTestUniformFrame(unsigned char u, unsigned char y0, unsigned char v,
                                              unsigned char y1);

// Puts the capture layer back as a fresh process has it: devices closed, no backend set, no frame
// in any callback, no texture, framebuffer or program names, and no state record left by an
// earlier case. Runs before every case.
void npTestResetVideo();
