// OSC reception: the listener tables, the listener threads, the decoding of each packet, the
// hand-over of decoded messages to the main thread and the track loader's OSC line source.
#include "net/osc.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>

#include <ip/UdpSocket.h>
#include <osc/OscException.h>
#include <osc/OscPacketListener.h>
#include <osc/OscReceivedElements.h>

#include "channels/channel.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "platform/os.h"

namespace {

const char kDefaultIp[] = "127.0.0.1";

}  // namespace

// ---- The packet listener ----

namespace {

// Receives the packets of one connection on its listener thread. Nothing a peer sends may end
// the thread: every exception stays inside the packet that raised it.
class OscQaroPacketListener : public osc::OscPacketListener {
 public:
  OscQaroPacketListener(NPdata* data, int id) : data_(data), id_(id) {}
  ~OscQaroPacketListener() override {}

  void ProcessPacket(const char* bytes, int size, const IpEndpointName& from) override {
    const char* why = nullptr;
    if (size <= 0 || !npOscCheckPacket(bytes, (size_t)size, &why)) {
      npPrintf("error while parsing packet: %s\n", why ? why : "empty packet");
      return;
    }
    try {
      osc::OscPacketListener::ProcessPacket(bytes, size, from);
    } catch (const std::exception& e) {
      npPrintf("error while parsing packet: %s\n", e.what());
    } catch (...) {
      npPrintf("error while parsing packet\n");
    }
  }

 protected:
  void ProcessBundle(const osc::ReceivedBundle& bundle, const IpEndpointName& from) override {
    npOscBundle(bundle, from, 1);
  }

  void ProcessMessage(const osc::ReceivedMessage& message, const IpEndpointName& from) override;

 private:
  // Messages in order, time tags ignored; a bad element is dropped and the next one taken.
  void npOscBundle(const osc::ReceivedBundle& bundle, const IpEndpointName& from, int depth) {
    if (depth > kNPoscBundleDepthMax) {
      npPrintf("error while parsing packet: bundles nested deeper than %d\n",
               kNPoscBundleDepthMax);
      return;
    }
    for (auto i = bundle.ElementsBegin(); i != bundle.ElementsEnd(); ++i) {
      try {
        if (i->IsBundle())
          npOscBundle(osc::ReceivedBundle(*i), from, depth + 1);
        else
          ProcessMessage(osc::ReceivedMessage(*i), from);
      } catch (const osc::Exception& e) {
        npPrintf("error while parsing packet: %s\n", e.what());
      }
    }
  }

  NPdata* data_;
  int id_;
};

void OscQaroPacketListener::ProcessMessage(const osc::ReceivedMessage& message,
                                           const IpEndpointName& from) {
  (void)from;
  float floats[kNPoscArgMax];
  osc::int32 ints[kNPoscArgMax];
  const void* arguments[kNPoscArgMax];
  char typeTags[kNPoscArgMax + 1];
  const char* address = message.AddressPattern();
  if (!address) address = "";
  int count = 0;
  try {
    // A value is read only for the type its tag names; other types are passed over whole, so
    // the arguments after them are still read right.
    for (auto arg = message.ArgumentsBegin(); arg != message.ArgumentsEnd() && count < kNPoscArgMax;
         ++arg, ++count) {
      char tag = arg->TypeTag();
      typeTags[count] = tag;
      arguments[count] = nullptr;
      if (tag == 'f') {
        floats[count] = arg->AsFloat();
        arguments[count] = &floats[count];
      } else if (tag == 'i') {
        ints[count] = arg->AsInt32();
        arguments[count] = &ints[count];
      } else if (tag == 's') {
        arguments[count] = arg->AsString();
      }
    }
  } catch (const osc::Exception& e) {
    npPrintf("error while parsing message: %s: %s\n", address, e.what());
    return;
  }
  typeTags[count] = '\0';
  bool hasTags = count > 0 || message.TypeTags() != nullptr;
  if (!npOscPostMessage(address, hasTags ? typeTags : nullptr, arguments))
    npPrintf("warn 8125 - OSC queue full, message to %.64s lost (listener %d)\n", address, id_);
  (void)data_;
}

}  // namespace

void npOscProcessPacket(const char* bytes, int size) {
  OscQaroPacketListener listener(gData, -1);
  listener.ProcessPacket(bytes, size, IpEndpointName());
}

// ---- The listener tables ----

namespace {

OscQaroPacketListener* gOscListener[kNPoscListenerMax];
UdpListeningReceiveSocket* gOscSocket[kNPoscListenerMax];
int gOscCount = 0;                   // opened so far, and the id of the next one
int gOscPort[kNPoscListenerMax];     // the port each one bound
long gOscThread[kNPoscListenerMax];  // thread ids, 0 when none runs
std::atomic<bool> gOscThreadDone[kNPoscListenerMax];
std::atomic<int> gOscRunning{0};  // listener threads receiving
std::atomic<bool> gOscStop{false};

const int kPickTries = 8;

// A free port on that local address, as the system picks it for a socket bound to port 0;
// 0 (the system picks when oscpack binds) when none can be had.
int pickPort(const unsigned char a[4], bool any) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in at{};
  at.sin_family = AF_INET;
  if (any)
    at.sin_addr.s_addr = htonl(INADDR_ANY);
  else
    memcpy(&at.sin_addr.s_addr, a, 4);
  socklen_t size = sizeof at;
  int port = 0;
  if (bind(fd, (sockaddr*)&at, sizeof at) == 0 && getsockname(fd, (sockaddr*)&at, &size) == 0)
    port = ntohs(at.sin_port);
  close(fd);
  return port;
}

const NPchLineSource kLineSource = {npOscReadLine, npOscLineSourceLive};

void closeListener(int id) {
  delete gOscSocket[id];
  gOscSocket[id] = nullptr;
  delete gOscListener[id];
  gOscListener[id] = nullptr;
}

}  // namespace

bool npOscParseAddress(const char* text, unsigned char address[4], bool* any) {
  if (!text || !address || !any) return false;
  *any = false;
  if (strcmp(text, "0") == 0) {
    *any = true;
    memset(address, 0, 4);
    return true;
  }
  in_addr parsed;
  if (inet_pton(AF_INET, text, &parsed) != 1) return false;
  memcpy(address, &parsed.s_addr, 4);  // network order: the first byte is the first number
  *any = parsed.s_addr == 0;
  return true;
}

void npInitOscData(NPosc* osc) {
  if (!osc) return;
  memset((void*)osc, 0, sizeof *osc);
  osc->itemCount = 1;
  osc->echoLevel = kNPmsgOsc;
  for (int i = 0; i < kNPoscItemMax; i++) osc->items[i].listenerId = -1;
  snprintf(osc->items[0].tx_ip, sizeof osc->items[0].tx_ip, "%s", kDefaultIp);
  snprintf(osc->items[0].rx_ip, sizeof osc->items[0].rx_ip, "%s", kDefaultIp);
  osc->lineRead.store(-1);
  osc->lineWrite.store(0);
}

void npOscNewListener(NPoscItem* item, NPdata* data) {
  if (!item) return;
  item->listenerId = -1;
  if (gOscCount >= kNPoscListenerMax) {
    npPostMsg("err 8120 - kNPoscListenerMax hit, OSC listener not opened", kNPmsgErr, data);
    return;
  }
  unsigned char a[4];
  bool any = false;
  if (!npOscParseAddress(item->rx_ip, a, &any)) {
    npPostMsgf(kNPmsgErr, data,
               "err 8122 - OSC rx_ip %.23s is not 0 or an IPv4 address, listener not opened",
               item->rx_ip);
    return;
  }
  if (item->rx_port < 0 || item->rx_port > 65535) {
    npPostMsgf(kNPmsgErr, data, "err 8123 - OSC rx_port %d is not 0 to 65535, listener not opened",
               item->rx_port);
    return;
  }
  int id = gOscCount;
  OscQaroPacketListener* listener = new (std::nothrow) OscQaroPacketListener(data, id);
  if (!listener) {
    npPostMsg("err 8124 - malloc failed, OSC listener not opened", kNPmsgErr, data);
    return;
  }
  UdpListeningReceiveSocket* socket = nullptr;
  int port = item->rx_port;
  for (int attempt = 1;; attempt++) {
    // oscpack cannot tell the port it was given, so port 0 is asked of the system first
    if (item->rx_port == 0) port = pickPort(a, any);
    IpEndpointName local =
        any ? IpEndpointName(port) : IpEndpointName(a[0], a[1], a[2], a[3], port);
    try {
      socket = new UdpListeningReceiveSocket(local, listener);
      break;
    } catch (const std::exception& e) {
      // a picked port that someone took in between: pick another
      if (item->rx_port == 0 && port > 0 && attempt < kPickTries) continue;
      npPostMsgf(kNPmsgErr, data, "err 8121 - OSC listener cannot bind %.23s port %d: %.80s",
                 item->rx_ip, item->rx_port, e.what());
      delete listener;
      return;
    }
  }
  gOscListener[id] = listener;
  gOscSocket[id] = socket;
  gOscPort[id] = port;
  gOscThread[id] = 0;
  gOscThreadDone[id].store(false);
  item->listenerId = id;
  gOscCount++;
}

void npOscListenThread(void* argument) {
  NPoscItem* item = static_cast<NPoscItem*>(argument);
  int id = item->listenerId;
  UdpListeningReceiveSocket* socket = gOscSocket[id];
  while (!gOscStop.load()) {
    try {
      socket->Run();  // returns at a break
    } catch (const std::exception& e) {
      npPrintf("err 8126 - OSC listener %d receive failed: %s\n", id, e.what());
      nposSleep(0.1);
    } catch (...) {
      npPrintf("err 8126 - OSC listener %d receive failed\n", id);
      nposSleep(0.1);
    }
  }
  gOscRunning.fetch_sub(1);
  gOscThreadDone[id].store(true);
}

void npOscStartListeners(NPdata* data) {
  if (!data) return;
  NPosc* osc = &data->io.osc;
  npAddThreadStop(npOscStopListeners);
  npChSetLineSource(&kLineSource);
  gOscStop.store(false);

  int count = osc->itemCount < kNPoscItemMax ? osc->itemCount : kNPoscItemMax;
  for (int i = 0; i < count; i++) {
    NPoscItem* item = &osc->items[i];
    if (item->listenerId >= 0 && item->listenerId < gOscCount && gOscSocket[item->listenerId])
      continue;  // open already
    // a globals file written before the addresses had defaults holds them empty
    if (!item->tx_ip[0]) snprintf(item->tx_ip, sizeof item->tx_ip, "%s", kDefaultIp);
    if (!item->rx_ip[0]) snprintf(item->rx_ip, sizeof item->rx_ip, "%s", kDefaultIp);

    npOscNewListener(item, data);
    int id = item->listenerId;
    if (id < 0) continue;
    NPosBeginThreadFn begin = data->io.osFuncSet && data->io.osFuncSet->beginThread
                                  ? data->io.osFuncSet->beginThread
                                  : nposBeginThread;
    gOscRunning.fetch_add(1);
    long thread = begin(npOscListenThread, item);
    if (thread < 0) {
      gOscRunning.fetch_sub(1);
      npPostMsg("err 8127 - OSC listener thread could not start", kNPmsgErr, data);
      closeListener(id);
      item->listenerId = -1;
      continue;
    }
    gOscThread[id] = thread;
    npPostMsgf(kNPmsgOsc, data, "OSC listener port RX: %d  TX: %d", gOscPort[id],
               item->tx_port);
  }
}

// ---- The hand-over to the main thread ----

namespace {

// One decoded message. Texts are copied; a string that does not fit is cut.
struct OscQueued {
  int argCount;
  bool hasTags;
  bool early;  // arrived before commands were enabled: its command is refused
  char address[kNPoscAddressMax];
  char typeTags[kNPoscArgMax + 1];
  float floats[kNPoscArgMax];
  int32_t ints[kNPoscArgMax];
  int textAt[kNPoscArgMax];  // offset of a string argument in text, -1 for none
  int textUsed;
  char text[kNPoscTextMax];
};

// Two batches: the listeners fill one while the frame applies the other.
std::mutex gOscQueueMutex;
OscQueued* gOscFill = nullptr;
OscQueued* gOscSpare = nullptr;
int gOscFillCount = 0;
int gOscLost = 0;

bool queueReady(void) {
  if (gOscFill) return true;
  gOscFill = (OscQueued*)calloc(kNPoscQueueMax, sizeof(OscQueued));
  gOscSpare = (OscQueued*)calloc(kNPoscQueueMax, sizeof(OscQueued));
  if (gOscFill && gOscSpare) return true;
  free(gOscFill);
  free(gOscSpare);
  gOscFill = gOscSpare = nullptr;
  return false;
}

}  // namespace

bool npOscPostMessage(const char* address, const char* typeTags, const void* const* arguments) {
  if (!address) return false;
  std::lock_guard<std::mutex> hold(gOscQueueMutex);
  if (!queueReady() || gOscFillCount >= kNPoscQueueMax) {
    gOscLost++;
    return false;
  }
  OscQueued* q = &gOscFill[gOscFillCount];
  snprintf(q->address, sizeof q->address, "%s", address);
  q->hasTags = typeTags != nullptr;
  q->early = gCtrlInitialized == 0;
  int count = typeTags ? (int)strnlen(typeTags, kNPoscArgMax) : 0;
  if (!arguments) count = 0;
  q->argCount = count;
  q->textUsed = 0;
  for (int i = 0; i < count; i++) {
    char tag = typeTags[i];
    q->typeTags[i] = tag;
    q->textAt[i] = -1;
    if (!arguments[i]) {
      q->typeTags[i] = tag == 'f' || tag == 'i' || tag == 's' ? '?' : tag;  // no value to read
      continue;
    }
    if (tag == 'f') {
      memcpy(&q->floats[i], arguments[i], sizeof(float));
    } else if (tag == 'i') {
      memcpy(&q->ints[i], arguments[i], sizeof(int32_t));
    } else if (tag == 's') {
      int room = kNPoscTextMax - q->textUsed;
      if (room <= 0) {
        q->typeTags[i] = '?';
        continue;
      }
      const char* s = (const char*)arguments[i];
      int length = (int)strnlen(s, (size_t)room - 1);
      memcpy(q->text + q->textUsed, s, (size_t)length);
      q->text[q->textUsed + length] = '\0';
      q->textAt[i] = q->textUsed;
      q->textUsed += length + 1;
    }
  }
  q->typeTags[count] = '\0';
  gOscFillCount++;
  return true;
}

int npOscPending(void) {
  std::lock_guard<std::mutex> hold(gOscQueueMutex);
  return gOscFillCount;
}

int npOscDrain(NPdata* data) {
  if (!data) data = gData;
  OscQueued* batch = nullptr;
  int count = 0;
  int lost = 0;
  {
    std::lock_guard<std::mutex> hold(gOscQueueMutex);
    if (!gOscFill) return 0;
    batch = gOscFill;
    count = gOscFillCount;
    gOscFill = gOscSpare;
    gOscSpare = batch;
    gOscFillCount = 0;
    lost = gOscLost;
    gOscLost = 0;
  }
  if (!data) return 0;
  if (lost > 0)
    npPostMsgf(kNPmsgWarn, data, "warn 8125 - OSC queue full, %d messages lost", lost);
  // messages that arrive while these are applied wait for the next frame
  const void* arguments[kNPoscArgMax];
  for (int k = 0; k < count; k++) {
    OscQueued* q = &batch[k];
    for (int i = 0; i < q->argCount; i++) {
      switch (q->typeTags[i]) {
        case 'f': arguments[i] = &q->floats[i]; break;
        case 'i': arguments[i] = &q->ints[i]; break;
        case 's': arguments[i] = q->textAt[i] >= 0 ? q->text + q->textAt[i] : nullptr; break;
        default: arguments[i] = nullptr; break;
      }
    }
    npOscRefuseCommands(q->early);
    npOscReceiveMessage(q->address, q->hasTags ? q->typeTags : nullptr, arguments, data);
  }
  npOscRefuseCommands(false);
  return count;
}

// ---- The line source ----

namespace {

// The frame adds lines and the track loading thread takes them; the stop empties the ring.
std::mutex gOscLineMutex;

// Takes the next line, NULL when none is there. Empty slots are passed over.
char* takeLine(NPosc* osc) {
  std::lock_guard<std::mutex> hold(gOscLineMutex);
  for (;;) {
    int read = osc->lineRead.load();
    if (read < 0 || read == osc->lineWrite.load()) return nullptr;
    char* line = osc->lineRing[read];
    osc->lineRing[read] = nullptr;
    osc->lineRead.store((read + 1) % kNPoscLineMax);
    if (line) return line;
  }
}

const double kLinePoll = 0.1;  // seconds between two looks at the ring

void emptyLines(NPosc* osc) {
  std::lock_guard<std::mutex> hold(gOscLineMutex);
  for (int i = 0; i < kNPoscLineMax; i++) {
    free(osc->lineRing[i]);
    osc->lineRing[i] = nullptr;
  }
  osc->lineRead.store(-1);
  osc->lineWrite.store(0);
}

}  // namespace

bool npOscLineSourceLive(void) { return !gOscStop.load() && gOscRunning.load() > 0; }

bool npOscPushLine(const char* line, NPdata* data) {
  if (!data) data = gData;
  if (!data || !line) return false;
  NPosc* osc = &data->io.osc;
  char* copy = strdup(line);
  if (!copy) {
    npPostMsg("err 8128 - malloc failed, OSC line dropped", kNPmsgErr, data);
    return false;
  }
  {
    std::lock_guard<std::mutex> hold(gOscLineMutex);
    int write = osc->lineWrite.load();
    if (write < 0 || write >= kNPoscLineMax) write = 0;
    int read = osc->lineRead.load();
    if (read < 0) read = write;  // the first line
    int next = (write + 1) % kNPoscLineMax;
    if (next != read) {
      osc->lineRing[write] = copy;
      osc->lineWrite.store(next);
      osc->lineRead.store(read);
      return true;
    }
  }
  free(copy);
  npPostMsgf(kNPmsgErr, data, "err 8129 - OSC line source full (%d lines), line dropped",
             kNPoscLineMax - 1);
  return false;
}

char* npOscReadLine(NPdata* data, double waitSeconds) {
  if (!data) data = gData;
  if (!data) return nullptr;
  NPosc* osc = &data->io.osc;
  double waited = 0.0;
  for (;;) {
    char* line = takeLine(osc);
    if (line) {
      npPrintf("ReadLine: %s\n", line);
      return line;
    }
    if (!npOscLineSourceLive()) return nullptr;
    if (waitSeconds >= 0.0 && waited >= waitSeconds) return nullptr;
    double step = kLinePoll;
    if (waitSeconds >= 0.0 && waitSeconds - waited < step) step = waitSeconds - waited;
    if (step > 0.0) nposSleep(step);
    waited += step > 0.0 ? step : kLinePoll;
  }
}

// ---- The stop ----

namespace {

const double kBreakWait = 0.002;  // seconds between two breaks of a receive loop

}  // namespace

void npOscStopListeners(NPdata* data) {
  gOscStop.store(true);
  for (int id = 0; id < gOscCount; id++) {
    UdpListeningReceiveSocket* socket = gOscSocket[id];
    if (!socket) continue;
    if (gOscThread[id] > 0) {
      // a break that comes before the loop has started is lost, so it is repeated
      while (!gOscThreadDone[id].load()) {
        socket->AsynchronousBreak();
        for (int k = 0; k < 25 && !gOscThreadDone[id].load(); k++) nposSleep(kBreakWait);
      }
      nposJoinThread(gOscThread[id]);
      gOscThread[id] = 0;
    }
    closeListener(id);
  }
  if (!data) data = gData;
  if (data) {
    for (int i = 0; i < kNPoscItemMax; i++) data->io.osc.items[i].listenerId = -1;
    emptyLines(&data->io.osc);
  }
  std::lock_guard<std::mutex> hold(gOscQueueMutex);
  free(gOscFill);
  free(gOscSpare);
  gOscFill = gOscSpare = nullptr;
  gOscFillCount = 0;
}
