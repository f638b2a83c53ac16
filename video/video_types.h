// Video capture: the build's video mode, the capture layer's interfaces (device iterator, device,
// input, frame, input callback) and the per-device frame callback. Nothing of this lives in
// NPdata; video keeps its own globals.
#pragma once

#include <stdint.h>

#include <atomic>

#include "core/constants.h"

// The build passes QARO_VIDEO_MODE_ID; a translation unit built without it gets 720p60.
#ifndef QARO_VIDEO_MODE_ID
#define QARO_VIDEO_MODE_ID 1
#endif

enum {
  kNPvideoMode720p60 = 1,
  kNPvideoMode1080p60 = 2,
  kNPvideoMode1080p5994 = 3,
  kNPvideoMode720p5994 = 4
};

// Display modes are four-character codes: 'hp60', 'Hp60', 'Hp59', 'hp59'. The frame rate is
// kNPvideoRateNum / kNPvideoRateDen frames a second.
#if QARO_VIDEO_MODE_ID == 1
#define kNPvideoModeName "720p60"
enum { kNPvideoDisplayMode = 0x68703630, kNPvideoWidth = 1280, kNPvideoHeight = 720 };
enum { kNPvideoRateNum = 60, kNPvideoRateDen = 1 };
#elif QARO_VIDEO_MODE_ID == 2
#define kNPvideoModeName "1080p60"
enum { kNPvideoDisplayMode = 0x48703630, kNPvideoWidth = 1920, kNPvideoHeight = 1080 };
enum { kNPvideoRateNum = 60, kNPvideoRateDen = 1 };
#elif QARO_VIDEO_MODE_ID == 3
#define kNPvideoModeName "1080p59.94"
enum { kNPvideoDisplayMode = 0x48703539, kNPvideoWidth = 1920, kNPvideoHeight = 1080 };
enum { kNPvideoRateNum = 60000, kNPvideoRateDen = 1001 };
#elif QARO_VIDEO_MODE_ID == 4
#define kNPvideoModeName "720p59.94"
enum { kNPvideoDisplayMode = 0x68703539, kNPvideoWidth = 1280, kNPvideoHeight = 720 };
enum { kNPvideoRateNum = 60000, kNPvideoRateDen = 1001 };
#else
#error "QARO_VIDEO_MODE_ID must be 1 to 4"
#endif

// The window title of this build, e.g. "Qaro+Vu - 720p60".
#define kNPvideoWindowTitle kNPappName " - " kNPvideoModeName

enum {
  kNPvideoFrameBytes = kNPvideoWidth * kNPvideoHeight * 2,  // one UYVY frame
  kNPvideoYUVWidth = kNPvideoWidth / 2,  // the raw frame uploads as half-width BGRA texels
  kNPvideoPixelFormat = 0x32767579,      // '2vuy', 8-bit 4:2:2 YUV
  kNPvideoInputFlags = 0
};

// Sizes of the per-device tables; device i uses entry i of each, so kNPvideoDeviceMax are served.
enum {
  kNPvideoCallbackMax = 32,
  kNPvideoDeckLinkMax = 8,
  kNPvideoInputMax = 32,
  kNPvideoTextureMax = 32,
  kNPvideoDeviceMax = 4  // framebuffers
};

// Results of the capture layer's operations (COM's values: success is 0 or 1, failures are
// negative).
typedef int32_t NPvideoResult;
enum : int32_t {
  kNPvideoOK = 0,
  kNPvideoFalse = 1,                         // done, but not as asked
  kNPvideoNoInterface = (int32_t)0x80004002,  // the object offers no such interface
  kNPvideoFail = (int32_t)0x80004005
};
inline bool npVideoSucceeded(NPvideoResult r) { return r >= 0; }

enum { kNPvideoNoDrivers = 3704 };  // npInitVideoCapture: no capture driver installed

// Interface ids, as the capture driver's objects are asked for them.
struct NPvideoIID {
  uint32_t data1;
  uint16_t data2, data3;
  uint8_t data4[8];
};
inline bool operator==(const NPvideoIID& a, const NPvideoIID& b) {
  if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
  for (int i = 0; i < 8; i++)
    if (a.data4[i] != b.data4[i]) return false;
  return true;
}
// {50FB36CD-3063-4B73-BDBB-958087F2D8BA} and {AF22762B-DFAC-4846-AA79-FA8883560995}
constexpr NPvideoIID kNPvideoIID_Iterator = {
    0x50FB36CD, 0x3063, 0x4B73, {0xBD, 0xBB, 0x95, 0x80, 0x87, 0xF2, 0xD8, 0xBA}};
constexpr NPvideoIID kNPvideoIID_Input = {
    0xAF22762B, 0xDFAC, 0x4846, {0xAA, 0x79, 0xFA, 0x88, 0x83, 0x56, 0x09, 0x95}};

// What the driver passes beside a frame or a format change; the program reads neither.
struct NPvideoAudioPacket;
struct NPvideoDisplayModeInfo;

// One captured frame, valid for the duration of the callback that receives it.
class IDeckLinkVideoFrame {
 public:
  // The frame's kNPvideoFrameBytes bytes of UYVY.
  virtual NPvideoResult GetBytes(void** buffer) = 0;

 protected:
  ~IDeckLinkVideoFrame() = default;
};

// What a device's input calls, on the backend's capture thread, for each frame.
class IDeckLinkInputCallback {
 public:
  virtual NPvideoResult QueryInterface(const NPvideoIID& iid, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual NPvideoResult VideoInputFormatChanged(uint32_t events, NPvideoDisplayModeInfo* mode,
                                                uint32_t flags) = 0;
  virtual NPvideoResult VideoInputFrameArrived(IDeckLinkVideoFrame* frame,
                                               NPvideoAudioPacket* audio) = 0;

 protected:
  ~IDeckLinkInputCallback() = default;
};

// A device's capture input. StopStreams returns once no callback runs any more; both it and
// DisableVideoInput may be called again. Release frees the object.
class IDeckLinkInput {
 public:
  virtual NPvideoResult EnableVideoInput(uint32_t displayMode, uint32_t pixelFormat,
                                         uint32_t flags) = 0;
  virtual NPvideoResult SetCallback(IDeckLinkInputCallback* callback) = 0;
  virtual NPvideoResult StartStreams() = 0;
  virtual NPvideoResult StopStreams() = 0;
  virtual NPvideoResult DisableVideoInput() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IDeckLinkInput() = default;
};

// One capture device; asked for kNPvideoIID_Input it gives a new IDeckLinkInput.
class IDeckLink {
 public:
  virtual NPvideoResult QueryInterface(const NPvideoIID& iid, void** object) = 0;
  // The same text for the same device in every enumeration (a Video4Linux2 node's path), so a
  // later start can tell the devices it already serves from new ones.
  virtual const char* DeviceName() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IDeckLink() = default;
};

// The devices of a backend, one per Next until none remain (then a failure result).
class IDeckLinkIterator {
 public:
  virtual NPvideoResult Next(IDeckLink** device) = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IDeckLinkIterator() = default;
};

// A capture backend: makes the device iterator, or gives NULL when its driver is missing.
struct NPvideoBackend {
  const char* name;
  IDeckLinkIterator* (*createIterator)(void);
};

// One device's frame callback. The capture thread copies each frame into one of three buffers
// and hands it over with an atomic swap; the main thread takes the newest whole frame, so an
// upload never sees parts of two frames. frameBuffer (3 * kNPvideoFrameBytes) is allocated on
// the first frame, published once that frame is whole, and then kept for the whole run.
class DeckLinkInput : public IDeckLinkInputCallback {
 public:
  constexpr DeckLinkInput() = default;

  NPvideoResult QueryInterface(const NPvideoIID& iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  NPvideoResult VideoInputFormatChanged(uint32_t events, NPvideoDisplayModeInfo* mode,
                                        uint32_t flags) override;
  NPvideoResult VideoInputFrameArrived(IDeckLinkVideoFrame* frame,
                                       NPvideoAudioPacket* audio) override;

  // Main thread: the newest frame not taken yet, or NULL when none has arrived since the last
  // call. The bytes stay unchanged until the next call.
  const unsigned char* takeFrame();

  std::atomic<unsigned char*> frameBuffer{nullptr};
  std::atomic<unsigned int> frameCount{0};  // frames copied so far

 private:
  enum : unsigned { kFresh = 4u };
  std::atomic<unsigned> spare_{1};  // the buffer between writer and reader, kFresh when new
  unsigned writing_ = 0;            // the capture thread's buffer
  unsigned reading_ = 2;            // the main thread's buffer
  std::atomic_flag busy_ = ATOMIC_FLAG_INIT;  // a second driver thread skips, never shares
  unsigned char* block_ = nullptr;           // the three buffers, owned by the capture thread
};
