// The Video4Linux2 backend over a simulated kernel: which nodes become devices, the format
// negotiation, the mapped buffer cycle on the capture thread, and what a lost device does.
#include <errno.h>
#include <linux/videodev2.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ctrl/cmd_app.h"
#include "ctrl/command.h"
#include "render/render_fixture.h"
#include "support/fixture.h"
#include "video/capture.h"
#include "video/v4l2.h"

namespace {

// One /dev/videoN as its driver would answer.
struct FakeNode {
  // When set, sysOpen refuses the node before it logs anything, so such an open never shows up in
  // the log counts.
  int openErrno = 0;  // open fails with this when set
  bool capture = true;
  bool streaming = true;
  // UYVY is second on purpose of the default: a scan of the formats has to go past index 0 to find
  // it.
  std::vector<uint32_t> formats = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_UYVY};
  bool canTry = true;  // VIDIOC_TRY_FMT
  // The size TRY_FMT answers, whatever was asked. It is kept apart from the S_FMT answer below, so
  // a node can pass the probe and still fail when its format is set.
  uint32_t tryWidth = kNPvideoWidth, tryHeight = kNPvideoHeight;
  uint32_t setWidth = kNPvideoWidth, setHeight = kNPvideoHeight;
  // UYVY takes two bytes a pixel, so width * 2 is a row without padding.
  uint32_t setFormat = V4L2_PIX_FMT_UYVY, setBytesPerLine = kNPvideoWidth * 2;
  // What REQBUFS grants for any count but zero, however many were asked for.
  uint32_t buffersGiven = 4;
  uint32_t bufferLength = kNPvideoFrameBytes;
  // Index of the buffer whose mmap fails; -1 matches no index, so every mapping may succeed.
  int mmapFailAt = -1;
  struct Frame {
    // DQBUF writes this byte over the whole mapped buffer, so a test can tell which frame it holds
    // from any one byte.
    unsigned char fill;
    uint32_t flags;
    uint32_t bytesused;
  };
  // The frames belong to the node and not to a descriptor: they wait here through opens and closes
  // until a DQBUF takes them from the front.
  std::deque<Frame> frames;
  bool busy = false;             // another program streams from it: its format cannot be set
  bool lostWhenDrained = false;  // the device goes away after its last frame
  int failing = 0;               // DQBUF fails with EIO this many times first (-1: always)
};

// The kernel side: file descriptors, buffers, queues and a log of every call.
class FakeKernel {
 public:
  std::map<int, FakeNode> nodes;  // by N of /dev/videoN
  std::vector<std::string> log;
  // Guards nodes, log, fds and maps, which the capture threads reach through the sys functions
  // while the test reads them. It is not recursive, so nothing that holds it may call count,
  // indexOf or the other locking readers.
  std::mutex lock;

  // State of one open descriptor. Two opens of the same node have separate queues and stream
  // flags, which lets a second probe look at a node that is already streaming.
  struct Open {
    int node;
    uint32_t requested = 0;
    // Buffer indices the driver holds, oldest first. QBUF appends and DQBUF takes the front;
    // REQBUFS and STREAMOFF empty it.
    std::deque<uint32_t> queued;
    bool on = false;
    uint32_t lastField = 0;
  };
  std::map<int, Open> fds;
  struct Map {
    int fd;
    uint32_t index;
    size_t length;
  };
  // Keyed by the address handed out. Closing a descriptor leaves its entries here, as a real
  // mapping outlives its descriptor, so mapCount shows a buffer that was not unmapped.
  std::map<void*, Map> maps;
  // Numbers are not reused, so a call on a closed descriptor finds no entry and gets EBADF instead
  // of reaching a newer open.
  int nextFd = 100;
  uint32_t parmNum = 0, parmDen = 0;

  // gKernel is set before the table is installed, because the static functions in kSys have no
  // other way to reach this object.
  FakeKernel() {
    gKernel = this;
    npV4L2SetSys(&kSys);
    npVideoSetBackend(npVideoV4L2Backend());
  }
  // The capture layer closes first, while its calls can still be answered here; taking the table
  // or gKernel away earlier would leave the closing calls without a kernel. Mappings still listed
  // after that are freed so a failed test does not leak them.
  ~FakeKernel() {
    npCloseVideoCapture();
    npVideoSetBackend(nullptr);
    npV4L2SetSys(nullptr);
    for (auto& m : maps) free(m.first);
    gKernel = nullptr;
  }
  // The caller must already hold lock; taking it here would deadlock inside the sys functions.
  void note(const std::string& s) { log.push_back(s); }
  // Counts entries that start with prefix. "QBUF " does not match "DQBUF 0", since the comparison
  // is at the start of the entry, but "DQBUF " matches "DQBUF EIO" too, and "REQBUFS 0" matches
  // "REQBUFS 0 mmap".
  int count(const std::string& prefix) {
    std::lock_guard<std::mutex> hold(lock);
    int n = 0;
    for (const std::string& s : log) n += s.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  // Position of the first entry equal to the whole string. A missing entry gives npos, the largest
  // size_t, so EXPECT_LT(indexOf(a), b) also fails when a was never logged.
  size_t indexOf(const std::string& entry) {
    std::lock_guard<std::mutex> hold(lock);
    for (size_t i = 0; i < log.size(); i++)
      if (log[i] == entry) return i;
    return std::string::npos;
  }
  bool drained(int node) {
    std::lock_guard<std::mutex> hold(lock);
    return nodes[node].frames.empty();
  }
  size_t openCount() {
    std::lock_guard<std::mutex> hold(lock);
    return fds.size();
  }
  size_t mapCount() {
    std::lock_guard<std::mutex> hold(lock);
    return maps.size();
  }

  static FakeKernel* gKernel;
  static const NPv4l2Sys kSys;

  static int sysOpen(const char* path, int) {
    FakeKernel* k = gKernel;
    std::lock_guard<std::mutex> hold(k->lock);
    int n = -1;
    if (sscanf(path, "/dev/video%d", &n) != 1 || !k->nodes.count(n)) {
      errno = ENOENT;
      return -1;
    }
    if (k->nodes[n].openErrno) {
      errno = k->nodes[n].openErrno;
      return -1;
    }
    int fd = k->nextFd++;
    Open opened;
    opened.node = n;
    k->fds[fd] = opened;
    k->note("open " + std::string(path));
    return fd;
  }
  static int sysClose(int fd) {
    FakeKernel* k = gKernel;
    std::lock_guard<std::mutex> hold(k->lock);
    if (!k->fds.count(fd)) return -1;
    k->note("close video" + std::to_string(k->fds[fd].node));
    k->fds.erase(fd);
    return 0;
  }
  static void* sysMmap(void*, size_t length, int prot, int flags, int fd, off_t offset) {
    FakeKernel* k = gKernel;
    std::lock_guard<std::mutex> hold(k->lock);
    if (!k->fds.count(fd) || prot != (PROT_READ | PROT_WRITE) || flags != MAP_SHARED)
      return MAP_FAILED;
    FakeNode& node = k->nodes[k->fds[fd].node];
    // QUERYBUF gives out index * 0x1000000 as the offset, so the division recovers the index:
    // offset 0x2000000 is buffer 2.
    uint32_t index = (uint32_t)(offset / 0x1000000);
    // Noted before the checks below, so a mapping that fails is in the log as well.
    k->note("mmap " + std::to_string(index) + " " + std::to_string(length));
    if ((int)index == node.mmapFailAt || length != node.bufferLength) return MAP_FAILED;
    void* p = calloc(1, length);
    k->maps[p] = Map{fd, index, length};
    return p;
  }
  static int sysMunmap(void* address, size_t length) {
    FakeKernel* k = gKernel;
    std::lock_guard<std::mutex> hold(k->lock);
    auto it = k->maps.find(address);
    // The length must be the one that was mapped; a wrong one is refused and the entry stays,
    // which mapCount then shows.
    if (it == k->maps.end() || it->second.length != length) return -1;
    k->note("munmap " + std::to_string(it->second.index));
    free(address);
    k->maps.erase(it);
    return 0;
  }
  static int sysPoll(pollfd* fds, nfds_t count, int timeout) {
    FakeKernel* k = gKernel;
    if (count != 1) return -1;
    {
      // The lock is held for this block alone. Sleeping below with it held would stall the test
      // and the other capture threads.
      std::lock_guard<std::mutex> hold(k->lock);
      auto it = k->fds.find(fds[0].fd);
      if (it != k->fds.end() && it->second.on) {
        FakeNode& node = k->nodes[it->second.node];
        // Readable needs something for DQBUF to report, a frame or a pending failure, and a queued
        // buffer to put it in. A frame with no buffer queued stays waiting, as it would in a
        // driver.
        if ((!node.frames.empty() || node.failing) && !it->second.queued.empty()) {
          fds[0].revents = POLLIN;
          return 1;
        }
        // Tested after the readable case and only with no frames left, so frames queued by the
        // test are delivered before the device is lost.
        if (node.frames.empty() && node.lostWhenDrained) {
          fds[0].revents = POLLERR;
          return 1;
        }
      }
    }
    // A long timeout is cut to 2 ms and then reported as expired, so the caller comes round
    // quickly to see new frames or a request to stop.
    usleep((useconds_t)(timeout > 2 ? 2000 : timeout * 1000));
    return 0;
  }
  // Plays the driver for one request. A case that breaks out of the switch ends in EINVAL at the
  // bottom; a case with another error sets errno and returns by itself.
  static int sysIoctl(int fd, unsigned long request, void* arg) {
    FakeKernel* k = gKernel;
    std::lock_guard<std::mutex> hold(k->lock);
    auto it = k->fds.find(fd);
    if (it == k->fds.end()) {
      errno = EBADF;
      return -1;
    }
    Open& o = it->second;
    FakeNode& node = k->nodes[o.node];
    switch (request) {
      case VIDIOC_QUERYCAP: {
        v4l2_capability* cap = (v4l2_capability*)arg;
        snprintf((char*)cap->card, sizeof cap->card, "fake %d", o.node);
        // A node without capture is still a valid V4L2 node, of the metadata kind, so it opens and
        // answers and must be told apart by its capabilities.
        cap->device_caps = (node.capture ? V4L2_CAP_VIDEO_CAPTURE : V4L2_CAP_META_CAPTURE) |
                           (node.streaming ? V4L2_CAP_STREAMING : 0);
        // V4L2_CAP_DEVICE_CAPS tells the caller that device_caps is filled in and speaks for this
        // node.
        cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
        return 0;
      }
      case VIDIOC_ENUM_FMT: {
        v4l2_fmtdesc* d = (v4l2_fmtdesc*)arg;
        // An index past the last format gives EINVAL, which is how an enumeration learns that it
        // has reached the end.
        if (d->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || d->index >= node.formats.size()) break;
        d->pixelformat = node.formats[d->index];
        return 0;
      }
      case VIDIOC_TRY_FMT: {
        if (!node.canTry) {
          // ENOTTY is how the kernel says that a driver does not implement a request, which
          // differs from refusing the format.
          errno = ENOTTY;
          return -1;
        }
        v4l2_format* f = (v4l2_format*)arg;
        f->fmt.pix.width = node.tryWidth;
        f->fmt.pix.height = node.tryHeight;
        return 0;
      }
      case VIDIOC_S_FMT: {
        // The test is made on each S_FMT, so clearing busy later lets the next attempt through on
        // the same node.
        if (node.busy) {
          k->note("S_FMT EBUSY");
          errno = EBUSY;
          return -1;
        }
        v4l2_format* f = (v4l2_format*)arg;
        char line[96];
        // Logs what was asked before the fields are overwritten with the driver's answer. A fourcc
        // keeps its characters in order from the lowest byte, so on a little-endian machine its
        // memory prints as "UYVY".
        snprintf(line, sizeof line, "S_FMT %ux%u %.4s field %u", f->fmt.pix.width,
                 f->fmt.pix.height, (const char*)&f->fmt.pix.pixelformat, f->fmt.pix.field);
        k->note(line);
        f->fmt.pix.width = node.setWidth;
        f->fmt.pix.height = node.setHeight;
        f->fmt.pix.pixelformat = node.setFormat;
        f->fmt.pix.bytesperline = node.setBytesPerLine;
        return 0;
      }
      case VIDIOC_S_PARM: {
        v4l2_streamparm* p = (v4l2_streamparm*)arg;
        // Kept as a frame period in seconds, so it is the frame rate upside down.
        k->parmNum = p->parm.capture.timeperframe.numerator;
        k->parmDen = p->parm.capture.timeperframe.denominator;
        return 0;
      }
      case VIDIOC_REQBUFS: {
        v4l2_requestbuffers* r = (v4l2_requestbuffers*)arg;
        k->note("REQBUFS " + std::to_string(r->count) +
                (r->memory == V4L2_MEMORY_MMAP ? " mmap" : " other"));
        // Buffers cannot be freed or asked for again while the stream runs; the caller has to send
        // STREAMOFF first.
        if (o.on) {
          errno = EBUSY;
          return -1;
        }
        // A count of zero frees the buffers: requested becomes 0, and QUERYBUF and QBUF then
        // refuse every index.
        r->count = r->count ? node.buffersGiven : 0;
        o.requested = r->count;
        o.queued.clear();
        return 0;
      }
      case VIDIOC_QUERYBUF: {
        v4l2_buffer* b = (v4l2_buffer*)arg;
        if (b->index >= o.requested) break;
        k->note("QUERYBUF " + std::to_string(b->index));
        b->length = node.bufferLength;
        // Not a real position but a token for mmap. The spacing keeps the offsets of different
        // buffers distinct, and sysMmap divides by the same number.
        b->m.offset = b->index * 0x1000000u;
        return 0;
      }
      case VIDIOC_QBUF: {
        v4l2_buffer* b = (v4l2_buffer*)arg;
        bool mapped = false;
        // The buffer must be mapped through this very descriptor; a mapping of the same index made
        // on another one does not count.
        for (auto& m : k->maps) mapped |= m.second.fd == fd && m.second.index == b->index;
        if (b->index >= o.requested || !mapped || b->memory != V4L2_MEMORY_MMAP) break;
        // A buffer the driver already holds cannot be queued again. Accepting it would hide a
        // capture loop that gives one buffer back twice.
        for (uint32_t q : o.queued)
          if (q == b->index) {
            errno = EINVAL;
            return -1;
          }
        k->note("QBUF " + std::to_string(b->index));
        o.queued.push_back(b->index);
        return 0;
      }
      case VIDIOC_DQBUF: {
        v4l2_buffer* b = (v4l2_buffer*)arg;
        if (!o.on) break;
        // A positive count runs down to 0 and then frames flow; -1 is not decremented, so the
        // failure lasts. The queued buffers and waiting frames are left as they were.
        if (node.failing) {
          if (node.failing > 0) node.failing--;
          k->note("DQBUF EIO");
          errno = EIO;
          return -1;
        }
        if (o.queued.empty() || node.frames.empty()) {
          errno = EAGAIN;
          return -1;
        }
        // Buffers are filled in the order they were queued, so with four of them ten frames use 0,
        // 1, 2, 3, 0, 1, 2, 3, 0, 1.
        uint32_t index = o.queued.front();
        o.queued.pop_front();
        FakeNode::Frame frame = node.frames.front();
        node.frames.pop_front();
        // The fill covers the full length even when bytesused says less, so a short frame is
        // recognisable by its count and not by its contents.
        for (auto& m : k->maps)
          if (m.second.fd == fd && m.second.index == index) memset(m.first, frame.fill, m.second.length);
        k->note("DQBUF " + std::to_string(index));
        b->index = index;
        b->flags = frame.flags;
        b->bytesused = frame.bytesused;
        return 0;
      }
      case VIDIOC_STREAMON:
        k->note("STREAMON");
        o.on = true;
        return 0;
      case VIDIOC_STREAMOFF:
        k->note("STREAMOFF");
        o.on = false;
        // Stopping takes every buffer away from the driver, so each must be queued again before
        // another stream can deliver.
        o.queued.clear();
        return 0;
      default:
        break;
    }
    errno = EINVAL;
    return -1;
  }
};

FakeKernel* FakeKernel::gKernel = nullptr;
// The entries are matched by position, so they must stay in the order open, close, ioctl, mmap,
// munmap, poll.
const NPv4l2Sys FakeKernel::kSys = {sysOpen, sysClose, sysIoctl, sysMmap, sysMunmap, sysPoll};

// Checks every 5 ms, 200 times a second, so the default allows about 4000 tries. The condition is
// evaluated once more at the end and should therefore be free of side effects.
bool waitUntil(const std::function<bool()>& done, double seconds = 20.0) {
  for (int i = 0; i < (int)(seconds * 200) && !done(); i++) usleep(5000);
  return done();
}

// Returns the text printed by the time start-up returns. A message that a capture thread prints
// later is not in it, so tests waiting for one hold their own NPoutputCapture.
std::string start() {
  NPoutputCapture out;
  npInitVideoCapture();
  return out.text();
}

// A frame that should be shown: no error flag and the full byte count.
FakeNode::Frame whole(unsigned char fill) { return {fill, 0, (uint32_t)kNPvideoFrameBytes}; }

TEST(V4L2Probe, NoNodesMeansNoDeviceFound) {
  FakeKernel kernel;
  EXPECT_EQ(start(), "DeckLink device not found\n");
  EXPECT_EQ(gVideoDeviceCount, 0);
}

TEST(V4L2Probe, OnlyNodesThatStreamUYVYAtTheModesSizeAreDevices) {
  FakeKernel kernel;
  kernel.nodes[0].capture = false;  // a metadata node: passed over in silence
  kernel.nodes[1].streaming = false;
  kernel.nodes[2].formats = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG};  // a webcam
  kernel.nodes[3].tryWidth = 640;
  kernel.nodes[3].tryHeight = 480;
  // Naming the entry is enough: operator[] creates the node with its defaults.
  kernel.nodes[4];                    // a capture card in the build's mode
  kernel.nodes[5].openErrno = EACCES;  // not in the video group
  kernel.nodes[7];                    // gaps in the numbering are passed over
  kernel.nodes[7].canTry = false;     // judged when its format is set
  std::string out = start();
  char notUsed[80];
  snprintf(notUsed, sizeof notUsed, "no UYVY %dx%d streaming capture, not used\n", kNPvideoWidth,
           kNPvideoHeight);
  EXPECT_EQ(out.find("/dev/video0"), std::string::npos) << out;
  for (const char* path : {"/dev/video1 (fake 1): ", "/dev/video2 (fake 2): ",
                           "/dev/video3 (fake 3): "}) {
    EXPECT_NE(out.find(std::string(path) + notUsed), std::string::npos) << path << "\n" << out;
  }
  EXPECT_NE(out.find("/dev/video5: Permission denied\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Video Device: 0 - Input Streaming\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Video Device: 1 - Input Streaming\n"), std::string::npos) << out;
  EXPECT_EQ(gVideoDeviceCount, 2);
  // Nodes 0 to 4 and 7 open; node 5 is refused before its open is logged.
  EXPECT_EQ(kernel.count("open /dev/video"), 6);
  EXPECT_EQ(kernel.openCount(), 2u) << "the nodes not used are closed again";
  npCloseVideoCapture();
  EXPECT_EQ(kernel.openCount(), 0u);
}

TEST(V4L2Input, FormatAndBufferFailuresReportInputFormatFailedAndLeaveNothingMapped) {
  struct Case {
    const char* name;
    std::function<void(FakeNode&)> set;
    // False where S_FMT's answer already rules the device out, so no buffers exist that would have
    // to be freed.
    bool buffersAsked;
  } cases[] = {
      {"another size", [](FakeNode& n) { n.setWidth = 720; n.setHeight = 576; }, false},
      {"another format", [](FakeNode& n) { n.setFormat = V4L2_PIX_FMT_YUYV; }, false},
      {"padded rows", [](FakeNode& n) { n.setBytesPerLine = kNPvideoWidth * 2 + 64; }, false},
      {"one buffer", [](FakeNode& n) { n.buffersGiven = 1; }, true},
      {"short buffers", [](FakeNode& n) { n.bufferLength = kNPvideoFrameBytes - 4096; }, true},
      {"a mapping fails", [](FakeNode& n) { n.mmapFailAt = 2; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, and its destructor closes the capture layer, so no case sees the
    // log or the devices of the one before.
    FakeKernel kernel;
    c.set(kernel.nodes[0]);
    std::string out = start();
    EXPECT_NE(out.find("Video Device: 0 - input format failed\n"), std::string::npos) << out;
    EXPECT_EQ(gVideoDeviceCount, 1) << "still counted";
    EXPECT_EQ(kernel.mapCount(), 0u);
    if (c.buffersAsked) {
      EXPECT_EQ(kernel.count("REQBUFS 0"), 1) << "the driver's buffers freed";
    }
    EXPECT_EQ(kernel.count("STREAMON"), 0);
    npCloseVideoCapture();
    EXPECT_EQ(kernel.openCount(), 0u);
  }
}

TEST(V4L2Input, FramesStreamThroughTheMappedBuffersAndEveryBufferGoesBack) {
  FakeKernel kernel;
  for (int i = 1; i <= 10; i++) kernel.nodes[0].frames.push_back(whole((unsigned char)i));
  EXPECT_NE(start().find("Video Device: 0 - Input Streaming\n"), std::string::npos);

  char format[96];
  snprintf(format, sizeof format, "S_FMT %dx%d UYVY field %d", kNPvideoWidth, kNPvideoHeight,
           (int)V4L2_FIELD_NONE);
  EXPECT_NE(kernel.indexOf(format), std::string::npos);
  // The period is the inverse of the rate, so its numerator is the rate's denominator and the
  // other way round.
  EXPECT_EQ(kernel.parmNum, (uint32_t)kNPvideoRateDen);
  EXPECT_EQ(kernel.parmDen, (uint32_t)kNPvideoRateNum);
  EXPECT_NE(kernel.indexOf("REQBUFS 4 mmap"), std::string::npos);
  size_t streamOn = kernel.indexOf("STREAMON");
  ASSERT_NE(streamOn, std::string::npos);
  for (int i = 0; i < 4; i++) {
    std::string n = std::to_string(i);
    EXPECT_LT(kernel.indexOf("mmap " + n + " " + std::to_string(kNPvideoFrameBytes)), streamOn);
    EXPECT_LT(kernel.indexOf("QBUF " + n), streamOn) << "queued before the stream starts";
  }

  ASSERT_TRUE(waitUntil([&] { return gVideoCallback[0].frameCount.load() == 10; }))
      << gVideoCallback[0].frameCount.load();
  const unsigned char* frame = gVideoCallback[0].takeFrame();
  ASSERT_NE(frame, nullptr);
  // Ten frames arrived before this one take, and the newest is handed out. Looking at the first
  // and last byte shows that the whole frame was copied or kept.
  EXPECT_EQ(frame[0], 10);
  EXPECT_EQ(frame[kNPvideoFrameBytes - 1], 10);
  // ten frames through four buffers: each went back to the driver after its callback
  ASSERT_TRUE(waitUntil([&] { return kernel.count("QBUF ") == 14; }));
  EXPECT_EQ(kernel.count("DQBUF "), 10);

  npCloseVideoCapture();
  EXPECT_EQ(kernel.count("STREAMOFF"), 1);
  EXPECT_EQ(kernel.count("munmap "), 4);
  EXPECT_EQ(kernel.mapCount(), 0u);
  // Unmapping has to wait until the driver no longer writes into the buffers. The count of four
  // above makes sure that "munmap 0" is there to compare with.
  EXPECT_LT(kernel.indexOf("STREAMOFF"), kernel.indexOf("munmap 0"));
  EXPECT_EQ(kernel.count("REQBUFS 0"), 1);
  EXPECT_EQ(kernel.openCount(), 0u);
}

TEST(V4L2Input, DamagedAndShortFramesAreNotShown) {
  FakeKernel kernel;
  std::deque<FakeNode::Frame>& frames = kernel.nodes[0].frames;
  frames.push_back(whole(1));
  frames.push_back({2, V4L2_BUF_FLAG_ERROR, (uint32_t)kNPvideoFrameBytes});
  frames.push_back({3, 0, (uint32_t)kNPvideoFrameBytes / 2});
  start();
  // Four buffers queued at the start and three given back make 7: a frame that is dropped must
  // return its buffer too, or the driver would run out of them.
  ASSERT_TRUE(waitUntil([&] { return kernel.drained(0) && kernel.count("QBUF ") == 7; }));
  EXPECT_EQ(gVideoCallback[0].frameCount.load(), 1u);
  const unsigned char* frame = gVideoCallback[0].takeFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame[0], 1);
}

TEST(V4L2Input, ALostDeviceEndsItsThreadWithAMessage) {
  FakeKernel kernel;
  kernel.nodes[0].frames.push_back(whole(7));
  kernel.nodes[0].lostWhenDrained = true;
  // Stays in place after start-up, because the message comes from the capture thread once the
  // frame is used up.
  NPoutputCapture out;
  npInitVideoCapture();
  ASSERT_TRUE(waitUntil([&] {
    return out.text().find("video input /dev/video0 stopped: No such device\n") !=
           std::string::npos;
  })) << out.text();
  EXPECT_EQ(gVideoCallback[0].frameCount.load(), 1u);
  npCloseVideoCapture();  // joins the ended thread and frees the buffers all the same
  EXPECT_EQ(kernel.mapCount(), 0u);
  EXPECT_EQ(kernel.openCount(), 0u);
}

TEST(V4L2Input, AFrameLostInTransitIsPassedOverButADeviceThatOnlyFailsIsGivenUp) {
  {
    FakeKernel kernel;
    // Three failures come before the frame, fewer than it takes to give the device up.
    kernel.nodes[0].failing = 3;
    kernel.nodes[0].frames.push_back(whole(9));
    start();
    ASSERT_TRUE(waitUntil([&] { return gVideoCallback[0].frameCount.load() == 1; }));
    EXPECT_EQ(kernel.count("DQBUF EIO"), 3);
  }
  {
    FakeKernel kernel;
    // No frames are needed: a pending failure alone makes poll report the node readable, so the
    // thread keeps meeting EIO.
    kernel.nodes[0].failing = -1;
    NPoutputCapture out;
    npInitVideoCapture();
    ASSERT_TRUE(waitUntil([&] {
      return out.text().find("video input /dev/video0 stopped: Input/output error\n") !=
             std::string::npos;
    })) << out.text();
    EXPECT_EQ(kernel.count("DQBUF EIO"), kNPv4l2FailMax);
  }
}

// Command 12 looks again: a device that was busy at start-up and one plugged in since start,
// the one that ran all along keeps its stream and its texture.
class V4L2Command : public RenderTest {};

TEST_F(V4L2Command, StartsABusyDeviceOnceFreeAndOnePluggedInLaterAndLeavesTheRunningOne) {
  FakeKernel kernel;
  kernel.nodes[0];
  kernel.nodes[1].busy = true;
  npInitVideoCapture();  // as the window's start-up does
  npInitVideoTextures();
  std::string started = out_->text();
  EXPECT_NE(started.find("Video Device: 0 - Input Streaming\n"), std::string::npos) << started;
  EXPECT_NE(started.find("Video Device: 1 - input format failed\n"), std::string::npos) << started;
  // The busy device is counted and has a texture although it does not stream, so it can start
  // later without being given a new name.
  ASSERT_EQ(npVideoTextureCount(), 2);
  const unsigned running = renderToTex[0], waiting = renderToTex[1];
  const unsigned runningFbo = gVideoFbo[0], program = gVideoShader;

  {
    // Device 0's capture thread is already polling and looks nodes up in the same map, so changes
    // to it need the lock from here on.
    std::lock_guard<std::mutex> hold(kernel.lock);
    kernel.nodes[1].busy = false;  // the other program has let it go
    kernel.nodes[1].frames.push_back(whole(11));
    // Node 3 comes after a gap and becomes device 2: device numbers follow the devices found, not
    // the node numbers.
    kernel.nodes[3].frames.push_back(whole(33));  // a capture card plugged in
  }
  int textures = data_->io.gl.textures.textureCount;
  out_->clear();
  npCtrlAppCommand(kNPcmdVideoCapture, data_);
  std::string again = out_->text();
  EXPECT_NE(again.find("Init Video Capture and YUV->RGB shader"), std::string::npos) << again;
  EXPECT_NE(again.find("Video Device: 1 - Input Streaming\n"), std::string::npos) << again;
  EXPECT_NE(again.find("Video Device: 2 - Input Streaming\n"), std::string::npos) << again;
  EXPECT_EQ(again.find("Video Device: 0"), std::string::npos) << again;
  EXPECT_EQ(again.find("already running"), std::string::npos) << again;
  EXPECT_EQ(gVideoDeviceCount, 3);

  // only the new device's texture and framebuffer are made, and counted
  EXPECT_EQ(renderToTex[0], running);
  EXPECT_EQ(renderToTex[1], waiting);
  EXPECT_EQ(gVideoFbo[0], runningFbo);
  EXPECT_EQ(gVideoShader, program);
  EXPECT_NE(renderToTex[2], 0u);
  EXPECT_TRUE(glIsTexture(renderToTex[2]));
  EXPECT_EQ(npVideoTextureCount(), 3);
  EXPECT_EQ(data_->io.gl.textures.textureCount, textures + 1);

  // one stream each; the running one was not stopped, and the probe of it was closed again
  EXPECT_EQ(kernel.count("STREAMON"), 3);
  EXPECT_EQ(kernel.count("STREAMOFF"), 0);
  EXPECT_EQ(kernel.openCount(), 3u);
  // Three devices with four buffers each.
  EXPECT_EQ(kernel.mapCount(), 12u);
  ASSERT_TRUE(waitUntil([&] {
    return gVideoCallback[1].frameCount.load() == 1 && gVideoCallback[2].frameCount.load() == 1;
  }));
  // The fill given to node 3, which ties device 2's callback to that node's stream.
  EXPECT_EQ(gVideoCallback[2].takeFrame()[0], 33);

  // a third use finds nothing new and makes nothing
  out_->clear();
  npCtrlAppCommand(kNPcmdVideoCapture, data_);
  EXPECT_EQ(out_->text().find("Video Device:"), std::string::npos) << out_->text();
  EXPECT_EQ(npVideoTextureCount(), 3);
  EXPECT_EQ(kernel.count("STREAMON"), 3);
  EXPECT_EQ(kernel.openCount(), 3u);

  npCloseVideoCapture();
  EXPECT_EQ(kernel.openCount(), 0u);
  EXPECT_EQ(kernel.mapCount(), 0u);
}

}  // namespace
