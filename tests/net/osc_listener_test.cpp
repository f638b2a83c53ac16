// The OSC connection: where the listener binds (command line, globals file), a port that cannot
// be bound, the stop at the end of the run, and the line source the track loader reads.
#include <cstring>
#include <string>
#include <vector>

#include "channels/channel.h"
#include "console/args.h"
#include "tests/net/osc_util.h"

namespace {

using osc::int32;

// The globals file rows of the OSC connection, as the program writes them.
std::string globalsFile(const std::string& txIp, const std::string& rxIp, int txPort, int rxPort) {
  return "np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n"
         "15,\"np_osc\",1,\"tx_ip\",\"s\",0,\"\",\"\",\"" + txIp + "\"\n" +
         "16,\"np_osc\",1,\"rx_ip\",\"s\",0,\"\",\"\",\"" + rxIp + "\"\n" +
         "17,\"np_osc\",1,\"tx_port\",\"i\",0,\"\",\"\",\"" + std::to_string(txPort) + "\"\n" +
         "18,\"np_osc\",1,\"rx_port\",\"i\",0,\"\",\"\",\"" + std::to_string(rxPort) + "\"\n";
}

// Whether a fader message sent to that local address reaches the program; a message to
// 127.0.0.1 that follows shows the listener has handled the first.
bool reaches(int port, const char* address, NPdata* data) {
  data->io.background_rgba[0] = 0.0f;
  data->io.background_rgba[1] = 0.0f;
  NPtestSender there(port, address);
  NPtestSender here(port);
  EXPECT_TRUE(there.send(npTestOsc("/1/fader1", 0.5f)));
  EXPECT_TRUE(here.send(npTestOsc("/1/fader2", 0.5f)));
  EXPECT_TRUE(npTestOscWait([data] {
    npOscDrain(data);
    return data->io.background_rgba[1] == 0.5f;
  }));
  npOscDrain(data);
  return data->io.background_rgba[0] == 0.5f;
}

TEST_F(OscTest, TheDefaultsAreLoopbackOnPortZeroWithTheOscEcho) {
  NPosc* osc = &npInitData(0, nullptr)->io.osc;
  data_ = gData;
  EXPECT_EQ(osc->itemCount, 1);
  EXPECT_EQ(osc->echoLevel, 14);
  EXPECT_STREQ(osc->items[0].tx_ip, "127.0.0.1");
  EXPECT_STREQ(osc->items[0].rx_ip, "127.0.0.1");
  EXPECT_EQ(osc->items[0].tx_port, 0);
  EXPECT_EQ(osc->items[0].rx_port, 0);
  EXPECT_EQ(osc->items[0].listenerId, -1);
  EXPECT_EQ(osc->lineRead.load(), -1);
}

TEST_F(OscTest, TheListenerBindsOnlyTheConfiguredAddress) {
  start();
  EXPECT_TRUE(reaches(port_, "127.0.0.1", data_));
  EXPECT_FALSE(reaches(port_, "127.0.0.2", data_));
}

TEST_F(OscTest, IpZeroFromTheCommandLineListensOnEveryInterface) {
  start({"-o", "0", "9100", "0", "PORT"});
  EXPECT_STREQ(data_->io.osc.items[0].rx_ip, "0");
  EXPECT_STREQ(data_->io.osc.items[0].tx_ip, "0");
  EXPECT_EQ(data_->io.osc.items[0].tx_port, 9100);
  EXPECT_NE(out_->text().find("OSC listener port RX: " + std::to_string(port_) + "  TX: 9100"),
            std::string::npos);
  EXPECT_TRUE(reaches(port_, "127.0.0.2", data_));
}

// Without a port the system picks one: the start-up line names it, and it is the one that
// receives. The setting stays 0, so the next start picks again.
void expectThePickedPortShown(NPoutputCapture* out, NPdata* data, const char* from) {
  std::string text = out->text();
  const std::string line = "OSC listener port RX: ";
  size_t at = text.find(line);
  ASSERT_NE(at, std::string::npos) << text;
  int port = atoi(text.c_str() + at + line.size());
  EXPECT_GT(port, 0) << text.substr(at, 40);
  EXPECT_EQ(data->io.osc.items[0].rx_port, 0);
  EXPECT_TRUE(reaches(port, from, data)) << port;
}

TEST_F(OscTest, WithoutAPortTheLineShowsThePortTheSystemPicked) {
  start({});
  expectThePickedPortShown(out_, data_, "127.0.0.1");
}

TEST_F(OscTest, PortZeroOnEveryInterfaceShowsThePortTheSystemPicked) {
  start({"-o", "0", "9100", "0", "0"});
  expectThePickedPortShown(out_, data_, "127.0.0.2");
}

TEST_F(OscTest, TheGlobalsFileSetsTheConnectionAndEmptyAddressesKeepTheDefaults) {
  start({}, globalsFile("", "", 9200, port_));
  EXPECT_STREQ(data_->io.osc.items[0].tx_ip, "127.0.0.1");
  EXPECT_STREQ(data_->io.osc.items[0].rx_ip, "127.0.0.1");
  EXPECT_EQ(data_->io.osc.items[0].tx_port, 9200);
  EXPECT_EQ(data_->io.osc.items[0].rx_port, port_);
  EXPECT_TRUE(reaches(port_, "127.0.0.1", data_));
}

TEST_F(OscTest, TheCommandLineWinsOverTheGlobalsFile) {
  int other = npTestFreeUdpPort();
  start({"-p", "9300", "PORT"}, globalsFile("0.0.0.0", "0.0.0.0", 9200, other));
  EXPECT_EQ(data_->io.osc.items[0].rx_port, port_);
  EXPECT_EQ(data_->io.osc.items[0].tx_port, 9300);
  EXPECT_TRUE(reaches(port_, "127.0.0.2", data_));  // 0.0.0.0 from the file
}

TEST_F(OscTest, AnAddressThatIsNoIpv4AddressOpensNoListener) {
  start({}, globalsFile("127.0.0.1", "localhost", 0, port_));
  EXPECT_NE(out_->text().find("err 8122 - OSC rx_ip localhost is not 0 or an IPv4 address"),
            std::string::npos);
  EXPECT_EQ(data_->io.osc.items[0].listenerId, -1);
  EXPECT_FALSE(npOscLineSourceLive());
}

TEST_F(OscTest, APortInUseIsReportedAndTheProgramRunsOn) {
  NPtestHeldPort held;
  ASSERT_GT(held.port, 0);
  port_ = held.port;
  start();
  std::string text = out_->text();
  EXPECT_NE(text.find("err 8121 - OSC listener cannot bind 127.0.0.1 port " +
                      std::to_string(held.port)),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("OSC listener port RX:"), std::string::npos);
  EXPECT_EQ(data_->io.osc.items[0].listenerId, -1);
  // nothing produces lines, so a reader gets none at once instead of waiting
  EXPECT_FALSE(npOscLineSourceLive());
  EXPECT_EQ(npOscReadLine(data_), nullptr);
  EXPECT_EQ(npOscDrain(data_), 0);
}

TEST_F(OscTest, TheStopEndsTheListenerAndClosesItsPort) {
  start();
  EXPECT_TRUE(npOscLineSourceLive());
  npStopThreads(data_);
  EXPECT_FALSE(npOscLineSourceLive());
  EXPECT_EQ(data_->io.osc.items[0].listenerId, -1);
  EXPECT_EQ(npOscReadLine(data_), nullptr);
  // the port is free again
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = htons((uint16_t)port_);
  EXPECT_EQ(bind(fd, (sockaddr*)&at, sizeof at), 0);
  close(fd);
}

// The flags as start-up applies them, on a record whose listeners are not open.
TEST_F(OscTest, PortAndConnectionFlagsSetTheConnectionOrAreReported) {
  struct Case {
    std::vector<const char*> args;
    const char* txIp;
    const char* rxIp;
    int txPort, rxPort;
    const char* message;
  } cases[] = {
      {{"-p", "9000", "8000"}, "127.0.0.1", "127.0.0.1", 9000, 8000, nullptr},
      {{"-o", "192.168.0.11", "9000", "10.0.0.2", "8000"}, "192.168.0.11", "10.0.0.2", 9000, 8000,
       nullptr},
      {{"-o", "0", "9000", "0", "8000", "-p", "1", "2"}, "0", "0", 1, 2, nullptr},
      {{"-p", "9000"}, "127.0.0.1", "127.0.0.1", 0, 0, "err 3240"},
      {{"-p", "9000", "x"}, "127.0.0.1", "127.0.0.1", 0, 0, "err 3240"},
      {{"-p", "9000", "65536"}, "127.0.0.1", "127.0.0.1", 0, 0, "err 3240"},
      {{"-p", "-1", "80"}, "127.0.0.1", "127.0.0.1", 0, 0, "err 3240"},
      {{"-o", "0", "9000", "0"}, "127.0.0.1", "127.0.0.1", 0, 0, "err 3241"},
      {{"-o", "1.2.3", "9000", "0", "8000"}, "127.0.0.1", "127.0.0.1", 0, 0, "err 3241"},
      // a flag's parameter is no flag: "-u" takes "-p" as its address
      {{"-u", "-p", "9000", "8000"}, "127.0.0.1", "127.0.0.1", 0, 0, nullptr},
      {{"-f", "scene.csv", "-p", "7", "8"}, "127.0.0.1", "127.0.0.1", 7, 8, nullptr},
  };
  data_ = npInitData(0, nullptr);
  for (const Case& c : cases) {
    std::vector<char*> argv{const_cast<char*>("qaro")};
    std::string shown;
    for (const char* a : c.args) {
      argv.push_back(const_cast<char*>(a));
      shown += std::string(a) + " ";
    }
    argv.push_back(nullptr);
    npInitOscData(&data_->io.osc);
    out_->clear();
    npProcessOscArgs((int)argv.size() - 1, argv.data(), data_);
    NPoscItem* item = &data_->io.osc.items[0];
    EXPECT_STREQ(item->tx_ip, c.txIp) << shown;
    EXPECT_STREQ(item->rx_ip, c.rxIp) << shown;
    EXPECT_EQ(item->tx_port, c.txPort) << shown;
    EXPECT_EQ(item->rx_port, c.rxPort) << shown;
    if (c.message)
      EXPECT_NE(out_->text().find(c.message), std::string::npos) << shown << out_->text();
    else
      EXPECT_EQ(out_->text(), "") << shown;
  }
}

// ---- The line source

TEST_F(OscTest, TrackRowsArriveAsLinesInOrder) {
  start();
  NPtestSender to(port_);
  ASSERT_TRUE(to.send(npTestOsc("/np/track/row", "id", "red", "size")));
  ASSERT_TRUE(to.send(npTestOsc("/np/track/row", (int32)1, 0.5f, (int32)-3)));
  ASSERT_TRUE(to.send(npTestOsc("/np/track/row", "2,0.25,4")));
  EXPECT_EQ(apply(3), 3);
  const char* expected[] = {"id,red,size,", "1,0.5,-3,", "2,0.25,4,"};
  for (const char* line : expected) {
    char* got = npOscReadLine(data_, 1.0);
    ASSERT_NE(got, nullptr) << line;
    EXPECT_STREQ(got, line);
    free(got);
  }
  EXPECT_NE(out_->text().find("ReadLine: 1,0.5,-3,\n"), std::string::npos);
  EXPECT_EQ(count("RX OSC : /np/track/row"), 3u);
  // none left: a bounded wait gives none back
  EXPECT_EQ(npOscReadLine(data_, 0.15), nullptr);
}

TEST_F(OscTest, AFullLineSourceDropsTheNewLineAndKeepsTheRest) {
  start();
  for (int i = 0; i < kNPoscLineMax - 1; i++)
    EXPECT_TRUE(npOscPushLine(std::to_string(i).c_str(), data_)) << i;
  EXPECT_FALSE(npOscPushLine("lost", data_));
  EXPECT_NE(out_->text().find("err 8129 - OSC line source full"), std::string::npos);
  for (int i = 0; i < kNPoscLineMax - 1; i++) {
    char* got = npOscReadLine(data_, 0.0);
    ASSERT_NE(got, nullptr) << i;
    EXPECT_EQ(std::string(got), std::to_string(i));
    free(got);
  }
  EXPECT_TRUE(npOscPushLine("again", data_));  // the ring wraps
  char* got = npOscReadLine(data_, 0.0);
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got, "again");
  free(got);
}

TEST_F(OscTest, AReaderWaitingForALineIsReleasedByTheStop) {
  start();
  std::atomic<bool> returned{false};
  char* line = reinterpret_cast<char*>(1);
  std::thread reader([&] {
    line = npOscReadLine(data_);  // waits for as long as it takes
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_FALSE(returned.load());
  npStopThreads(data_);
  reader.join();
  EXPECT_EQ(line, nullptr);
}

// A track file longer than the circular buffer keeps the loading thread running; a file that
// cannot be opened then switches it to the OSC line source, whose first row is the header.
TEST_F(OscTest, TheTrackLoaderReadsItsRowsFromOscOnceSwitched) {
  start();
  NPch* ch = &data_->io.ch;
  std::string path = dir_ + "/long.csv";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("track_id,t1,\n", f);
  for (int r = 0; r < kNPtrackSamples + 10; r++) fprintf(f, "%d,%d,\n", r, r * 2);
  fclose(f);
  npLoadChTracks(path.c_str(), data_);
  // the loader fills the buffer up to the sample being played and waits there
  ASSERT_TRUE(npTestOscWait(
      [ch] { return ch->channelWriteIndex.load() == ch->channelReadIndex.load(); }, 120));
  ASSERT_TRUE(gChLoadThreadActive.load());

  npLoadChTracks((dir_ + "/missing.csv").c_str(), data_);
  ASSERT_TRUE(npTestOscWait([ch] { return ch->source.sourceMode.load() == kNPtrackSourceOSC; }));
  EXPECT_TRUE(npChSourceActive(&ch->source));

  NPtestSender to(port_);
  ASSERT_TRUE(to.send(npTestOsc("/np/track/row", "id", "a", "b")));
  ASSERT_TRUE(to.send(npTestOsc("/np/track/row", (int32)1, 2.5f, (int32)7)));
  ASSERT_TRUE(to.send(npTestOsc("/np/track/row", (int32)2, "0.75", (int32)9)));
  EXPECT_EQ(apply(3), 3);
  ASSERT_TRUE(npTestOscWait([ch] {
    NPchTrackSet* set = ch->tracks.load();
    return set && set->count == 3 && ch->channelWriteIndex.load() == 2;
  }));
  NPchTrackSet* set = ch->tracks.load();
  EXPECT_FLOAT_EQ(set->floatTracks[1][0], 2.5f);
  EXPECT_EQ(set->intTracks[2][0], 7);
  EXPECT_FLOAT_EQ(set->floatTracks[1][1], 0.75f);
  EXPECT_EQ(set->intTracks[0][1], 2);
  EXPECT_TRUE(gChLoadThreadActive.load());  // and it waits for the next row

  // the end of the run ends the waiting thread
  npStopThreads(data_);
  EXPECT_FALSE(gChLoadThreadActive.load());
  data_ = nullptr;
}

}  // namespace
