// The Video4Linux2 capture backend (the default): every /dev/videoN that captures UYVY frames
// of the build's size by streaming is one device. Its input negotiates that format, maps the
// driver's buffers and cycles them on a capture thread of its own.
#pragma once

#include <poll.h>
#include <stddef.h>
#include <sys/types.h>

#include "video/video_types.h"

const NPvideoBackend* npVideoV4L2Backend(void);

enum {
  kNPv4l2DeviceMax = 64,   // /dev/video0 to /dev/video63 are looked at
  kNPv4l2BufferAsk = 4,    // buffers asked of the driver
  kNPv4l2BufferMax = 32,   // more than this from the driver is refused
  kNPv4l2PollMs = 50,      // how long the capture thread waits before it checks for a stop
  kNPv4l2FailMax = 100     // frames lost in a row before the device counts as gone
};

// The system calls the backend makes. Tests put their own in place (no device exists on the
// machines that run them); NULL restores the system's.
struct NPv4l2Sys {
  int (*open)(const char* path, int flags);
  int (*close)(int fd);
  int (*ioctl)(int fd, unsigned long request, void* argument);
  void* (*mmap)(void* address, size_t length, int protection, int flags, int fd, off_t offset);
  int (*munmap)(void* address, size_t length);
  int (*poll)(struct pollfd* fds, nfds_t count, int timeoutMs);
};
void npV4L2SetSys(const NPv4l2Sys* sys);
