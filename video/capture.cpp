// Capture devices: enumeration and start through the backend, the frame callbacks, shutdown.
#include "video/capture.h"

#include <SDL_stdinc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/msg.h"
#include "platform/os.h"
#include "video/synthetic.h"
#include "video/v4l2.h"

// Built before main runs, so a driver can never see a callback that is not there yet.
DeckLinkInput gVideoCallback[kNPvideoCallbackMax];
IDeckLinkIterator* gDeckLinkIterator = nullptr;
IDeckLink* gDeckLink[kNPvideoDeckLinkMax];
IDeckLinkInput* gVideoInput[kNPvideoInputMax];
int gVideoDeviceCount = 0;

// ---- The frame callback ----

NPvideoResult DeckLinkInput::QueryInterface(const NPvideoIID&, void**) {
  return kNPvideoNoInterface;
}

// The callbacks are static objects: nothing to count.
uint32_t DeckLinkInput::AddRef() { return 1; }
uint32_t DeckLinkInput::Release() { return 1; }

NPvideoResult DeckLinkInput::VideoInputFormatChanged(uint32_t, NPvideoDisplayModeInfo*, uint32_t) {
  return kNPvideoOK;
}

NPvideoResult DeckLinkInput::VideoInputFrameArrived(IDeckLinkVideoFrame* frame,
                                                    NPvideoAudioPacket*) {
  // One writer at a time: a frame that arrives while another is being copied is dropped.
  if (busy_.test_and_set(std::memory_order_acquire)) return kNPvideoOK;
  NPvideoResult result = kNPvideoOK;
  if (!block_) {
    block_ = (unsigned char*)malloc((size_t)3 * kNPvideoFrameBytes);
    if (!block_) {
      npPrintf("err 3700 - out of memory\n");
      result = kNPvideoFalse;  // the next frame tries again
    }
  }
  if (block_ && frame) {
    void* bytes = nullptr;
    if (!npVideoSucceeded(frame->GetBytes(&bytes)) || !bytes) {
      result = kNPvideoFalse;
    } else {
      SDL_memcpy(block_ + (size_t)writing_ * kNPvideoFrameBytes, bytes, kNPvideoFrameBytes);
      writing_ = spare_.exchange(writing_ | kFresh, std::memory_order_acq_rel) & 3u;
      frameCount.fetch_add(1, std::memory_order_relaxed);
      if (!frameBuffer.load(std::memory_order_relaxed))
        frameBuffer.store(block_, std::memory_order_release);
    }
  }
  busy_.clear(std::memory_order_release);
  return result;
}

const unsigned char* DeckLinkInput::takeFrame() {
  unsigned char* block = frameBuffer.load(std::memory_order_acquire);
  if (!block || !(spare_.load(std::memory_order_acquire) & kFresh)) return nullptr;
  // only this side clears kFresh, so the buffer taken is the newest whole frame
  reading_ = spare_.exchange(reading_, std::memory_order_acq_rel) & 3u;
  return block + (size_t)reading_ * kNPvideoFrameBytes;
}

// ---- Backends ----

namespace {

const NPvideoBackend* gBackendOverride = nullptr;

}  // namespace

void npVideoSetBackend(const NPvideoBackend* backend) { gBackendOverride = backend; }

const NPvideoBackend* npVideoBackend(void) {
  if (gBackendOverride) return gBackendOverride;
  const char* name = getenv("QARO_CAPTURE");
  if (!name || !*name || strcmp(name, "v4l2") == 0) return npVideoV4L2Backend();
  if (strcmp(name, "synthetic") == 0) return npVideoSyntheticBackend();
  npPrintf("QARO_CAPTURE: no capture backend named \"%.64s\" (v4l2 or synthetic)\n", name);
  return nullptr;
}

// ---- Start and stop ----

namespace {

// Stops every stream; the end of the run calls it before it joins the threads.
void stopStreams(NPdata*) {
  for (int i = 0; i < gVideoDeviceCount; i++)
    if (gVideoInput[i]) gVideoInput[i]->StopStreams();
}

// Per device: whether its start got as far as streaming, and its name, by which a later start
// knows it again.
bool gVideoStreaming[kNPvideoDeviceMax];
char gVideoDeviceName[kNPvideoDeviceMax][64];

const char kStreaming[] = "Input Streaming\n";

// Stops, disables and releases device n's input and the device itself.
void releaseDevice(int n) {
  if (gVideoInput[n]) {
    gVideoInput[n]->StopStreams();
    gVideoInput[n]->DisableVideoInput();
    gVideoInput[n]->Release();
    gVideoInput[n] = nullptr;
  }
  if (gDeckLink[n]) {
    gDeckLink[n]->Release();
    gDeckLink[n] = nullptr;
  }
  gVideoStreaming[n] = false;
  gVideoDeviceName[n][0] = '\0';
}

void releaseIterator(void) {
  if (gDeckLinkIterator) {
    gDeckLinkIterator->Release();
    gDeckLinkIterator = nullptr;
  }
}

// Releases every device and the iterator.
void releaseDevices(void) {
  for (int i = 0; i < gVideoDeviceCount; i++) releaseDevice(i);
  gVideoDeviceCount = 0;
  releaseIterator();
}

// Opens device n's input and starts it; the outcome as its line reads.
const char* startDevice(int n) {
  void* input = nullptr;
  if (!npVideoSucceeded(gDeckLink[n]->QueryInterface(kNPvideoIID_Input, &input)) || !input)
    return "failed to open input\n";
  IDeckLinkInput* in = (IDeckLinkInput*)input;
  gVideoInput[n] = in;
  if (!npVideoSucceeded(
          in->EnableVideoInput(kNPvideoDisplayMode, kNPvideoPixelFormat, kNPvideoInputFlags)))
    return "input format failed\n";
  if (!npVideoSucceeded(in->SetCallback(&gVideoCallback[n]))) return "callback fail\n";
  if (!npVideoSucceeded(in->StartStreams())) return "start stream failed\n";
  return kStreaming;
}

// The index of the device served under this name, or -1.
int knownDevice(const char* name) {
  if (!name || !name[0]) return -1;  // a device without a name is new every time
  for (int i = 0; i < gVideoDeviceCount; i++)
    if (strncmp(gVideoDeviceName[i], name, sizeof gVideoDeviceName[i]) == 0) return i;
  return -1;
}

}  // namespace

int npInitVideoCapture(void) {
  // Every start looks for devices again. A device that streams stays as it is (opening it again
  // would restart its stream); one whose start failed is tried again under its own index, so it
  // keeps its texture; a new one takes the next index.
  releaseIterator();
  const NPvideoBackend* backend = npVideoBackend();
  if (backend && backend->createIterator) gDeckLinkIterator = backend->createIterator();
  if (!gDeckLinkIterator) {
    npPrintf("video capture drivers not installed\n");
    return kNPvideoNoDrivers;
  }

  int unused = 0;
  IDeckLink* device = nullptr;
  while (gDeckLinkIterator->Next(&device) == kNPvideoOK && device) {
    const char* name = device->DeviceName();
    int n = knownDevice(name);
    if (n >= 0 && gVideoStreaming[n]) {
      device->Release();  // served already
    } else if (n < 0 && gVideoDeviceCount >= kNPvideoDeviceMax) {
      // there are framebuffers for kNPvideoDeviceMax devices
      npPrintf("Video Device: %d - not used, at most %d devices are served\n",
               gVideoDeviceCount + unused++, kNPvideoDeviceMax);
      device->Release();
    } else {
      if (n >= 0)
        releaseDevice(n);  // what its failed start left open
      else
        n = gVideoDeviceCount++;  // counted whatever the outcome, so device i keeps index i
      gDeckLink[n] = device;
      gVideoInput[n] = nullptr;
      snprintf(gVideoDeviceName[n], sizeof gVideoDeviceName[n], "%s", name ? name : "");
      const char* outcome = startDevice(n);
      gVideoStreaming[n] = outcome == kStreaming;
      // one whole line, so no other thread's output lands inside it
      npPrintf("Video Device: %d - %s", n, outcome);
    }
    device = nullptr;
  }

  if (gVideoDeviceCount == 0)
    npPrintf("DeckLink device not found\n");
  else
    npAddThreadStop(stopStreams);
  return 0;
}

void npCloseVideoCapture(void) {
  releaseDevices();
  npCloseVideoShader();
}
