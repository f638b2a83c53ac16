// Video capture: the build's video mode, the capture layer's operations and the per-device
// frame hand-over. Nothing of this lives in NPdata; video keeps its own globals.
#pragma once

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

// Display modes are four-character codes: 'hp60', 'Hp60', 'Hp59', 'hp59'.
#if QARO_VIDEO_MODE_ID == 1
#define kNPvideoModeName "720p60"
enum { kNPvideoDisplayMode = 0x68703630, kNPvideoWidth = 1280, kNPvideoHeight = 720 };
#elif QARO_VIDEO_MODE_ID == 2
#define kNPvideoModeName "1080p60"
enum { kNPvideoDisplayMode = 0x48703630, kNPvideoWidth = 1920, kNPvideoHeight = 1080 };
#elif QARO_VIDEO_MODE_ID == 3
#define kNPvideoModeName "1080p59.94"
enum { kNPvideoDisplayMode = 0x48703539, kNPvideoWidth = 1920, kNPvideoHeight = 1080 };
#elif QARO_VIDEO_MODE_ID == 4
#define kNPvideoModeName "720p59.94"
enum { kNPvideoDisplayMode = 0x68703539, kNPvideoWidth = 1280, kNPvideoHeight = 720 };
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

// Results of the capture layer's operations and of the frame callback.
enum {
  kNPvideoOK = 0,
  kNPvideoFalse = 1,         // the operation did not succeed
  kNPvideoNoDrivers = 3704   // npInitVideoCapture: no capture driver installed
};

// One device's frame callback. The capture thread copies each frame into frameBuffer, which is
// allocated on the first frame and then kept; the main thread uploads from it. frameBuffer
// changes once, from NULL; frameCount lets the main thread tell a new frame from an old one.
struct DeckLinkInput {
  std::atomic<unsigned char*> frameBuffer;  // kNPvideoFrameBytes
  std::atomic<unsigned int> frameCount;     // frames copied so far
};

// The capture layer: the device, input and callback operations the video code needs. Devices are
// numbered from 0 in the order next() yields them. The default backend finds no devices; tests
// install one that delivers frames.
struct NPvideoBackend {
  const char* name;
  int (*open)(void);              // kNPvideoOK, or kNPvideoNoDrivers
  int (*next)(int* device);       // 1 and the next device while devices remain, else 0
  int (*openInput)(int device);   // kNPvideoOK or kNPvideoFalse
  int (*enableVideoInput)(int device, int displayMode, int pixelFormat, int flags);
  int (*setCallback)(int device, DeckLinkInput* callback);
  int (*startStreams)(int device);
  int (*stopStreams)(int device);
  int (*disableVideoInput)(int device);
  void (*close)(void);
};
