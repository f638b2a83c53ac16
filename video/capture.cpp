// Capture devices: enumeration and start through the backend, the frame callbacks, shutdown.
#include "video/capture.h"

#include <SDL_stdinc.h>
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

static const NPvideoBackend* gBackendOverride = nullptr;

// -- the frame callback --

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

// -- backends --

void npVideoSetBackend(const NPvideoBackend* backend) { gBackendOverride = backend; }

const NPvideoBackend* npVideoBackend(void) {
  if (gBackendOverride) return gBackendOverride;
  const char* name = getenv("QARO_CAPTURE");
  if (!name || !*name || strcmp(name, "v4l2") == 0) return npVideoV4L2Backend();
  if (strcmp(name, "synthetic") == 0) return npVideoSyntheticBackend();
  npPrintf("QARO_CAPTURE: no capture backend named \"%.64s\" (v4l2 or synthetic)\n", name);
  return nullptr;
}

// -- start and stop --

// Stops every stream; the end of the run calls it before it joins the threads.
static void npVideoStopStreams(NPdata*) {
  for (int i = 0; i < gVideoDeviceCount; i++)
    if (gVideoInput[i]) gVideoInput[i]->StopStreams();
}

// Releases the devices and the iterator of the last start.
static void npVideoReleaseDevices(void) {
  npVideoStopStreams(nullptr);
  for (int i = 0; i < gVideoDeviceCount; i++) {
    if (gVideoInput[i]) {
      gVideoInput[i]->DisableVideoInput();
      gVideoInput[i]->Release();
      gVideoInput[i] = nullptr;
    }
    if (gDeckLink[i]) {
      gDeckLink[i]->Release();
      gDeckLink[i] = nullptr;
    }
  }
  gVideoDeviceCount = 0;
  if (gDeckLinkIterator) {
    gDeckLinkIterator->Release();
    gDeckLinkIterator = nullptr;
  }
}

// Opens device n's input and starts it; the outcome as its line reads.
static const char* npVideoStartDevice(int n) {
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
  return "Input Streaming\n";
}

int npInitVideoCapture(void) {
  // Running devices stay as they are: opening them again would restart their streams and
  // leave the first inputs enabled.
  if (gVideoDeviceCount > 0) return 0;
  npVideoReleaseDevices();

  const NPvideoBackend* backend = npVideoBackend();
  if (backend && backend->createIterator) gDeckLinkIterator = backend->createIterator();
  if (!gDeckLinkIterator) {
    npPrintf("video capture drivers not installed\n");
    return kNPvideoNoDrivers;
  }

  int seen = 0;
  IDeckLink* device = nullptr;
  while (gDeckLinkIterator->Next(&device) == kNPvideoOK && device) {
    int n = gVideoDeviceCount;
    if (n >= kNPvideoDeviceMax) {
      // there are framebuffers for kNPvideoDeviceMax devices
      npPrintf("Video Device: %d - not used, at most %d devices are served\n", seen,
               kNPvideoDeviceMax);
      device->Release();
    } else {
      gDeckLink[n] = device;
      gVideoInput[n] = nullptr;
      // one whole line, so no other thread's output lands inside it
      npPrintf("Video Device: %d - %s", n, npVideoStartDevice(n));
      gVideoDeviceCount++;  // counted whatever the outcome, so device i keeps index i
    }
    seen++;
    device = nullptr;
  }

  if (gVideoDeviceCount == 0)
    npPrintf("DeckLink device not found\n");
  else
    npAddThreadStop(npVideoStopStreams);
  return 0;
}

void npCloseVideoCapture(void) {
  npVideoReleaseDevices();
  npCloseVideoShader();
}
