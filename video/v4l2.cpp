// The Video4Linux2 capture backend.
#include "video/v4l2.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>

#include "core/msg.h"
#include "video/backend.h"

namespace {

int sysOpen(const char* path, int flags) { return ::open(path, flags); }
int sysIoctl(int fd, unsigned long request, void* argument) {
  return ::ioctl(fd, request, argument);
}

const NPv4l2Sys kSystem = {sysOpen, ::close, sysIoctl, ::mmap, ::munmap, ::poll};
const NPv4l2Sys* gSys = &kSystem;

// A call that a signal cut short is made again.
int ioctlRetry(int fd, unsigned long request, void* argument) {
  int r;
  do {
    r = gSys->ioctl(fd, request, argument);
  } while (r == -1 && errno == EINTR);
  return r;
}

const char* errorText(int code, char* buffer, size_t size) {
  return strerror_r(code, buffer, size);
}

// The build's mode as a capture format: UYVY, progressive, packed rows.
void modeFormat(v4l2_format* f) {
  memset(f, 0, sizeof *f);
  f->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  f->fmt.pix.width = kNPvideoWidth;
  f->fmt.pix.height = kNPvideoHeight;
  f->fmt.pix.pixelformat = V4L2_PIX_FMT_UYVY;
  f->fmt.pix.field = V4L2_FIELD_NONE;
  f->fmt.pix.bytesperline = kNPvideoWidth * 2;
}

// Whether the device at fd captures UYVY at the build's size through streaming. A node that
// is no capture device at all (a metadata or output node) is passed over in silence.
bool offersMode(int fd, const char* path) {
  v4l2_capability cap;
  memset(&cap, 0, sizeof cap);
  if (ioctlRetry(fd, VIDIOC_QUERYCAP, &cap) != 0) return false;
  uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  if (!(caps & V4L2_CAP_VIDEO_CAPTURE)) return false;
  char card[sizeof cap.card + 1];
  memcpy(card, cap.card, sizeof cap.card);
  card[sizeof cap.card] = '\0';

  bool fits = (caps & V4L2_CAP_STREAMING) != 0;
  bool uyvy = false;
  for (uint32_t i = 0; fits && !uyvy && i < 256; i++) {
    v4l2_fmtdesc desc;
    memset(&desc, 0, sizeof desc);
    desc.index = i;
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (ioctlRetry(fd, VIDIOC_ENUM_FMT, &desc) != 0) break;
    uyvy = desc.pixelformat == V4L2_PIX_FMT_UYVY;
  }
  fits = fits && uyvy;
  if (fits) {
    v4l2_format f;
    modeFormat(&f);
    // a driver without the format test is judged when the format is set
    if (ioctlRetry(fd, VIDIOC_TRY_FMT, &f) == 0)
      fits = f.fmt.pix.width == (uint32_t)kNPvideoWidth &&
             f.fmt.pix.height == (uint32_t)kNPvideoHeight &&
             f.fmt.pix.pixelformat == V4L2_PIX_FMT_UYVY;
  }
  if (!fits)
    npPrintf("%s (%s): no UYVY %dx%d streaming capture, not used\n", path, card, kNPvideoWidth,
             kNPvideoHeight);
  else
    npPrintf("%s (%s): UYVY %dx%d\n", path, card, kNPvideoWidth, kNPvideoHeight);
  return fits;
}

class V4l2Input final : public IDeckLinkInput {
 public:
  V4l2Input(int fd, const char* path) : fd_(fd) { snprintf(path_, sizeof path_, "%s", path); }
  NPvideoResult EnableVideoInput(uint32_t mode, uint32_t format, uint32_t) override;
  NPvideoResult SetCallback(IDeckLinkInputCallback* callback) override {
    if (thread_.running()) return kNPvideoFail;
    callback_ = callback;
    return kNPvideoOK;
  }
  NPvideoResult StartStreams() override;
  NPvideoResult StopStreams() override {
    thread_.stop();
    if (streaming_) {
      int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      ioctlRetry(fd_, VIDIOC_STREAMOFF, &type);  // gives every queued buffer back
      streaming_ = false;
    }
    return kNPvideoOK;
  }
  NPvideoResult DisableVideoInput() override {
    StopStreams();
    unmapBuffers();
    return kNPvideoOK;
  }
  uint32_t Release() override {
    DisableVideoInput();
    delete this;
    return 0;
  }

 private:
  struct Mapped {
    void* start;
    size_t length;
  };

  void unmapBuffers() {
    for (int i = 0; i < count_; i++)
      if (buffers_[i].start) gSys->munmap(buffers_[i].start, buffers_[i].length);
    if (count_ > 0 || asked_) {
      v4l2_requestbuffers none;
      memset(&none, 0, sizeof none);
      none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      none.memory = V4L2_MEMORY_MMAP;
      ioctlRetry(fd_, VIDIOC_REQBUFS, &none);  // the driver frees its buffers
    }
    count_ = 0;
    asked_ = false;
  }
  bool queue(uint32_t index) {
    v4l2_buffer b;
    memset(&b, 0, sizeof b);
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    b.index = index;
    return ioctlRetry(fd_, VIDIOC_QBUF, &b) == 0;
  }
  void lost(int code) {
    char text[128];
    npPrintf("video input %s stopped: %s\n", path_, errorText(code, text, sizeof text));
  }
  static void run(void* self) { ((V4l2Input*)self)->loop(); }
  void loop();

  int fd_;
  char path_[64];
  Mapped buffers_[kNPv4l2BufferMax] = {};
  int count_ = 0;
  bool asked_ = false;
  bool streaming_ = false;
  IDeckLinkInputCallback* callback_ = nullptr;
  NPstreamThread thread_;
};

NPvideoResult V4l2Input::EnableVideoInput(uint32_t mode, uint32_t format, uint32_t) {
  if (mode != (uint32_t)kNPvideoDisplayMode || format != (uint32_t)kNPvideoPixelFormat)
    return kNPvideoFail;  // the device was chosen for this build's mode
  if (count_ > 0) return kNPvideoOK;

  v4l2_format f;
  modeFormat(&f);
  if (ioctlRetry(fd_, VIDIOC_S_FMT, &f) != 0) return kNPvideoFail;
  // the driver answers with what it will deliver; frames are read as packed rows of this size
  if (f.fmt.pix.width != (uint32_t)kNPvideoWidth || f.fmt.pix.height != (uint32_t)kNPvideoHeight ||
      f.fmt.pix.pixelformat != V4L2_PIX_FMT_UYVY ||
      (f.fmt.pix.bytesperline != 0 && f.fmt.pix.bytesperline != (uint32_t)kNPvideoWidth * 2))
    return kNPvideoFail;

  // The mode's frame rate; a driver that cannot choose delivers its own.
  v4l2_streamparm parm;
  memset(&parm, 0, sizeof parm);
  parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  parm.parm.capture.timeperframe.numerator = kNPvideoRateDen;
  parm.parm.capture.timeperframe.denominator = kNPvideoRateNum;
  ioctlRetry(fd_, VIDIOC_S_PARM, &parm);

  v4l2_requestbuffers request;
  memset(&request, 0, sizeof request);
  request.count = kNPv4l2BufferAsk;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  if (ioctlRetry(fd_, VIDIOC_REQBUFS, &request) != 0) return kNPvideoFail;
  asked_ = true;
  // one buffer with the driver while another is read, at least
  if (request.count < 2 || request.count > (uint32_t)kNPv4l2BufferMax) {
    unmapBuffers();
    return kNPvideoFail;
  }
  for (uint32_t i = 0; i < request.count; i++) {
    v4l2_buffer b;
    memset(&b, 0, sizeof b);
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    b.index = i;
    void* start = MAP_FAILED;
    if (ioctlRetry(fd_, VIDIOC_QUERYBUF, &b) == 0 && b.length >= (uint32_t)kNPvideoFrameBytes)
      start = gSys->mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_,
                         (off_t)b.m.offset);
    if (start == MAP_FAILED) {
      unmapBuffers();
      return kNPvideoFail;
    }
    buffers_[count_++] = Mapped{start, b.length};
  }
  return kNPvideoOK;
}

NPvideoResult V4l2Input::StartStreams() {
  if (count_ == 0 || !callback_) return kNPvideoFail;
  if (thread_.running()) return kNPvideoOK;
  bool ok = true;
  for (int i = 0; ok && i < count_; i++) ok = queue((uint32_t)i);
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (ok) ok = ioctlRetry(fd_, VIDIOC_STREAMON, &type) == 0;
  streaming_ = ok;
  if (ok) ok = thread_.start(run, this);
  if (!ok) StopStreams();  // the stream off also takes back the buffers queued so far
  return ok ? kNPvideoOK : kNPvideoFail;
}

void V4l2Input::loop() {
  int failed = 0;  // frames lost in a row: a device that only fails is given up
  while (!thread_.stopping.load()) {
    pollfd p;
    p.fd = fd_;
    p.events = POLLIN;
    p.revents = 0;
    int r = gSys->poll(&p, 1, kNPv4l2PollMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      lost(errno);
      return;
    }
    if (r == 0) continue;
    if (!(p.revents & POLLIN)) {
      lost(ENODEV);  // an error or hang-up without a frame: the device has gone
      return;
    }
    v4l2_buffer b;
    memset(&b, 0, sizeof b);
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    if (ioctlRetry(fd_, VIDIOC_DQBUF, &b) != 0) {
      if (errno == EAGAIN) continue;  // no frame yet
      if (errno == EIO && ++failed < kNPv4l2FailMax) continue;  // one lost in transit
      lost(errno);
      return;
    }
    failed = 0;
    if (b.index >= (uint32_t)count_) continue;  // not one of ours: nothing to give back
    // a frame the driver marks as damaged, or one shorter than a whole frame, is not shown
    if (!(b.flags & V4L2_BUF_FLAG_ERROR) && b.bytesused >= (uint32_t)kNPvideoFrameBytes) {
      NPbytesFrame frame(buffers_[b.index].start);
      callback_->VideoInputFrameArrived(&frame, nullptr);
    }
    if (!queue(b.index)) {
      lost(errno);
      return;
    }
  }
}

class V4l2Device final : public IDeckLink {
 public:
  V4l2Device(int fd, const char* path) : fd_(fd) { snprintf(path_, sizeof path_, "%s", path); }
  NPvideoResult QueryInterface(const NPvideoIID& iid, void** object) override {
    if (!(iid == kNPvideoIID_Input)) return kNPvideoNoInterface;
    IDeckLinkInput* input = new (std::nothrow) V4l2Input(fd_, path_);
    if (!input) return kNPvideoFail;
    *object = input;
    return kNPvideoOK;
  }
  const char* DeviceName() override { return path_; }
  // The device's input is released first; the device then closes the node.
  uint32_t Release() override {
    gSys->close(fd_);
    delete this;
    return 0;
  }

 private:
  int fd_;
  char path_[64];
};

class V4l2Iterator final : public IDeckLinkIterator {
 public:
  NPvideoResult Next(IDeckLink** device) override {
    for (; index_ < kNPv4l2DeviceMax; index_++) {
      char path[64];
      snprintf(path, sizeof path, "/dev/video%d", index_);
      int fd = gSys->open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        if (errno != ENOENT && errno != ENXIO && errno != ENODEV) {
          char text[128];
          npPrintf("%s: %s\n", path, errorText(errno, text, sizeof text));
        }
        continue;
      }
      if (!offersMode(fd, path)) {
        gSys->close(fd);
        continue;
      }
      IDeckLink* found = new (std::nothrow) V4l2Device(fd, path);
      if (!found) {
        gSys->close(fd);
        return kNPvideoFail;
      }
      index_++;
      *device = found;
      return kNPvideoOK;
    }
    return kNPvideoFalse;
  }
  uint32_t Release() override {
    delete this;
    return 0;
  }

 private:
  int index_ = 0;
};

IDeckLinkIterator* makeIterator(void) { return new (std::nothrow) V4l2Iterator(); }

const NPvideoBackend kV4L2 = {"v4l2", makeIterator};

}  // namespace

const NPvideoBackend* npVideoV4L2Backend(void) { return &kV4L2; }

void npV4L2SetSys(const NPv4l2Sys* sys) { gSys = sys ? sys : &kSystem; }
