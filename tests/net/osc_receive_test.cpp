// OSC messages over real UDP on loopback, applied as the frame applies them: command items,
// faders, the XY pad, setting writes, the echo, bundles, malformed packets and a fuzzing run.
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/node.h"
#include "ctrl/cmd_types.h"
#include "files/map_item.h"
#include "input/input_types.h"
#include "tests/net/osc_util.h"

namespace {

using osc::int32;

NPmapItem* oscItem(NPdata* data, const char* address) {
  for (int i = 0; i < data->map.oscMapCount; i++)
    if (strcmp(data->map.oscMap[i].elementB, address) == 0) return &data->map.oscMap[i];
  return nullptr;
}

NPnode* newPin(NPdata* data) {
  NPnode* node = npNodeNew(kNodePin, nullptr, data);
  EXPECT_NE(node, nullptr);
  return node;
}

TEST_F(OscTest, ACommandItemRunsOnANonZeroValueOnly) {
  start();
  EXPECT_NE(out_->text().find("OSC listener port RX: " + std::to_string(port_) + "  TX: 9000"),
            std::string::npos)
      << out_->text();
  int nodes = data_->map.nodeTotal;
  int roots = data_->map.nodeRootCount;

  send(npTestOsc("/2/push13", 0.0f));  // "new" released
  EXPECT_EQ(data_->map.nodeTotal, nodes);
  EXPECT_EQ(data_->ctrl.cmdValue, 0);

  send(npTestOsc("/2/push13", 1.0f));  // pressed: a new pin tree
  EXPECT_GT(data_->map.nodeTotal, nodes);
  EXPECT_EQ(data_->map.nodeRootCount, roots + 1);
  // the value lands in the shared command slot as the number, not the float's bits
  EXPECT_EQ(data_->ctrl.cmdValue, 1);
  EXPECT_EQ(count("RX OSC : /2/push13"), 2u);

  int after = data_->map.nodeRootCount;
  send(npTestOsc("/2/push13", (int32)1));  // an int32 1 counts as 1.0
  EXPECT_EQ(data_->map.nodeRootCount, after + 1);

  send(npTestOsc("/2/push13"));  // no arguments: nothing runs, only the echo
  EXPECT_EQ(data_->map.nodeRootCount, after + 1);
  EXPECT_EQ(count("RX OSC : /2/push13"), 4u);
}

TEST_F(OscTest, SelectAllAndMotionButtonsRunTheirReleaseCodesOnZero) {
  start();
  NPnode* a = newPin(data_);
  NPnode* b = newPin(data_);
  data_->map.currentNode = a;
  NPmapItem* button = oscItem(data_, "/2/push1");
  ASSERT_NE(button, nullptr);

  button->itemA = kNPcmdMoveXPos;
  send(npTestOsc("/2/push1", 1.0f));
  EXPECT_FLOAT_EQ(a->translate_rate.x, data_->ctrl.rate);
  send(npTestOsc("/2/push1", 0.0f));  // the stop code
  EXPECT_EQ(a->translate_rate.x, 0.0f);

  button->itemA = kNPcmdSelectAll;
  send(npTestOsc("/2/push1", 1.0f));
  EXPECT_TRUE(a->selected && b->selected);
  send(npTestOsc("/2/push1", 0.0f));  // select none
  EXPECT_FALSE(a->selected || b->selected);
}

// Every motion code on a button: the even ones (the rate commands) move on press and stop on
// release; their stop codes and the codes beside the range run on press only.
TEST_F(OscTest, EveryEvenMotionCodeStopsOnReleaseAndNoOtherCodeRunsOnRelease) {
  start();
  NPnode* pin = newPin(data_);
  NPmapItem* button = oscItem(data_, "/2/push1");
  ASSERT_NE(button, nullptr);
  auto moving = [pin] {
    const NPfloatXYZ* rates[] = {&pin->translate_rate, &pin->rotate_rate, &pin->scale_rate};
    for (const NPfloatXYZ* r : rates)
      if (r->x != 0.0f || r->y != 0.0f || r->z != 0.0f) return true;
    return false;
  };
  for (int code = kNPcmdMoveXPos - 1; code <= kNPcmdScaleStop + 1; code++) {
    pin->translate_rate = pin->rotate_rate = pin->scale_rate = {0.0f, 0.0f, 0.0f};
    data_->map.currentNode = pin;
    button->itemA = code;
    bool rate = code >= kNPcmdMoveXPos && code <= kNPcmdScaleRate &&
                (code - kNPcmdMoveXPos) % 2 == 0;
    send(npTestOsc("/2/push1", 1.0f));
    EXPECT_EQ(moving(), rate) << "pressed " << code;
    send(npTestOsc("/2/push1", 0.0f));
    EXPECT_FALSE(moving()) << "released " << code;  // the stop, or nothing for the others
  }
}

// A button's value lands in the shared int command slot rounded to the nearest, never cut.
TEST_F(OscTest, AFloatIntoAnIntSettingIsRoundedToTheNearest) {
  start();
  NPmapItem* button = oscItem(data_, "/2/push1");
  ASSERT_NE(button, nullptr);
  button->itemA = kNPcmdSelectAll;  // a command that leaves the scene as it is
  struct Case {
    float sent;
    int stored;
  } cases[] = {
      {0.6f, 1}, {1.5f, 2}, {2.49f, 2}, {2.6f, 3}, {-0.6f, -1}, {-2.5f, -3}, {-2.4f, -2},
      {7.0f, 7}, {2147483520.0f, 2147483520}, {-2147483648.0f, -2147483647 - 1},
  };
  for (const Case& c : cases) {
    data_->ctrl.cmdValue = 12345;
    send(npTestOsc("/2/push1", c.sent));
    EXPECT_EQ(data_->ctrl.cmdValue, c.stored) << c.sent;
  }
  // a float no int holds leaves the slot as it was
  for (float sent : {3e9f, -3e9f, INFINITY}) {
    data_->ctrl.cmdValue = 12345;
    send(npTestOsc("/2/push1", sent));
    EXPECT_EQ(data_->ctrl.cmdValue, 12345) << sent;
  }
}

TEST_F(OscTest, ACommandThatArrivesBeforeCommandsAreEnabledIsRefusedItsSettingsStillApply) {
  start();
  gCtrlInitialized = 0;  // as between the listener's start and the end of start-up
  int roots = data_->map.nodeRootCount;
  NPtestSender to(port_);
  ASSERT_TRUE(to.send(npTestOsc("/2/push13", 1.0f)));
  ASSERT_TRUE(to.send(npTestOsc("/1/fader1", 0.25f)));
  bool arrived = npTestOscWait([] { return npOscPending() >= 2; });
  ASSERT_TRUE(arrived);
  gCtrlInitialized = 1;  // the first frame applies them with commands enabled
  EXPECT_EQ(npOscDrain(data_), 2);
  EXPECT_EQ(data_->map.nodeRootCount, roots);
  EXPECT_EQ(count("err 6238 -  npCtrlCommand called before initialized"), 1u);
  EXPECT_FLOAT_EQ(data_->io.background_rgba[0], 0.25f);

  send(npTestOsc("/2/push13", 1.0f));  // later messages run their commands
  EXPECT_EQ(data_->map.nodeRootCount, roots + 1);
}

TEST_F(OscTest, FadersSetTheirColourComponentConvertedFromEitherNumberType) {
  start();
  float* rgba = data_->io.background_rgba;
  send(npTestOsc("/1/fader1", 0.25f));
  send(npTestOsc("/1/fader2", (int32)1));  // 1.0, not the bit pattern of int 1
  send(npTestOsc("/1/fader3", 0.75f));
  send(npTestOsc("/1/fader4", 0.5f));
  EXPECT_FLOAT_EQ(rgba[0], 0.25f);
  EXPECT_FLOAT_EQ(rgba[1], 1.0f);
  EXPECT_FLOAT_EQ(rgba[2], 0.75f);
  EXPECT_FLOAT_EQ(rgba[3], 0.5f);

  // values that are no colour leave it as it was
  send(npTestOsc("/1/fader1", std::nanf("")));
  send(npTestOsc("/1/fader1", INFINITY));
  send(npTestOsc("/1/fader1", "text"));
  EXPECT_FLOAT_EQ(rgba[0], 0.25f);
}

TEST_F(OscTest, ArgumentsOfOtherTypesArePassedOverWithoutShiftingTheOthers) {
  start();
  float* rgba = data_->io.background_rgba;
  rgba[1] = 0.5f;
  // four arguments are no pad: component by component, the double leaves green alone
  send(npTestOsc("/3/xy", 0.1f, 0.75, 0.3f, 0.4f));
  EXPECT_FLOAT_EQ(rgba[0], 0.1f);
  EXPECT_FLOAT_EQ(rgba[1], 0.5f);
  EXPECT_FLOAT_EQ(rgba[2], 0.3f);
  EXPECT_FLOAT_EQ(rgba[3], 0.4f);
}

TEST_F(OscTest, TheXYPadSetsTheBackgroundHueAndDragsThePointer) {
  start();
  NPmouse* m = &data_->io.mouse;
  ASSERT_EQ(m->cam_mode, kNPmouseModeNull);
  send(npTestOsc("/3/xy", 0.5f, 0.5f));
  // hue 0.5, full saturation, lightness 0.5: cyan
  EXPECT_NEAR(data_->io.background_rgba[0], 0.0f, 1e-5);
  EXPECT_NEAR(data_->io.background_rgba[1], 1.0f, 1e-5);
  EXPECT_NEAR(data_->io.background_rgba[2], 1.0f, 1e-5);
  EXPECT_EQ(data_->io.background_rgba[3], 1.0f);
  EXPECT_EQ(m->previous.x, 960);  // 1280 x 0.5 x 1.5
  EXPECT_EQ(m->previous.y, 540);
  EXPECT_EQ(m->cam_mode, kNPmouseModeDragXY);  // so the drag moves the current node
  EXPECT_EQ(count("back_color_rgba: 1"), 1u);
  EXPECT_EQ(npOscLastX(), 0.5f);

  // another drag mode is kept
  m->cam_mode = kNPmouseModeCamLook;
  send(npTestOsc("/3/xy", (int32)0, 0.5f));
  EXPECT_EQ(m->cam_mode, kNPmouseModeCamLook);
  EXPECT_EQ(m->previous.x, 0);
}

// A pad sends 0 to 1; anything beyond gives the colour of the nearest edge, never one out of
// range (-2e38 and 3e23 once made it infinite).
TEST_F(OscTest, APadPositionBeyondZeroToOneGivesTheColourOfTheNearestEdge) {
  start();
  struct Case {
    float x, y;
    float r, g, b;
  } cases[] = {
      {-2.3e38f, 2.6e23f, 1.0f, 1.0f, 1.0f},  // lightness 1: white
      {0.5f, -3.0f, 0.0f, 0.0f, 0.0f},        // lightness 0: black
      {7.0f, 0.5f, 1.0f, 0.0f, 0.0f},         // hue 1 is red again
      {-0.25f, 0.5f, 1.0f, 0.0f, 0.0f},       // hue 0: red
  };
  for (const Case& c : cases) {
    send(npTestOsc("/3/xy", c.x, c.y));
    const float* rgba = data_->io.background_rgba;
    EXPECT_NEAR(rgba[0], c.r, 1e-5) << c.x << " " << c.y;
    EXPECT_NEAR(rgba[1], c.g, 1e-5) << c.x << " " << c.y;
    EXPECT_NEAR(rgba[2], c.b, 1e-5) << c.x << " " << c.y;
  }
}

TEST_F(OscTest, APadThatJumpsStartsANewDragAndASmallStepDragsOn) {
  start();
  NPmouse* m = &data_->io.mouse;
  m->deltaAccum = {0.0f, 0.0f};
  send(npTestOsc("/3/xy", 0.25f, 0.5f));  // 0.25 from the start position: a jump
  EXPECT_EQ(m->previous.x, 480);
  EXPECT_EQ(m->deltaAccum.x, 0.0f);

  send(npTestOsc("/3/xy", 0.3125f, 0.5f));  // 0.0625 on: drags from the last position
  EXPECT_EQ(m->previous.x, 600);
  EXPECT_EQ(m->deltaAccum.x, 120.0f);

  m->flySpeed = 3.0f;
  m->deltaAvg = {5.0f, 5.0f};
  send(npTestOsc("/3/xy", 0.5625f, 0.5f));  // 0.25 on: the motion so far is cleared, no swing
  EXPECT_EQ(m->previous.x, 1080);
  EXPECT_EQ(m->deltaAccum.x, 120.0f);
  EXPECT_EQ(m->flySpeed, 0.0f);
  EXPECT_EQ(m->deltaAvg.x, 0.0f);

  // upward the pad may step up to 0.15 and still drag; 0.125 downward is a jump
  send(npTestOsc("/3/xy", 0.5625f, 0.625f));
  EXPECT_EQ(m->previous.y, 675);
  EXPECT_EQ(m->deltaAccum.y, 135.0f);
  send(npTestOsc("/3/xy", 0.5625f, 0.5f));
  EXPECT_EQ(m->previous.y, 540);
  EXPECT_EQ(m->deltaAccum.y, 135.0f);
}

TEST_F(OscTest, APadMessageWithoutTwoFiniteNumbersIsIgnored) {
  start();
  NPmouse* m = &data_->io.mouse;
  float before[4];
  memcpy(before, data_->io.background_rgba, sizeof before);
  const std::string cases[] = {
      npTestOsc("/3/xy", 0.2f, "top"),
      npTestOsc("/3/xy", 0.2f, 0.25),  // a double has no value the pad reads
      npTestOsc("/3/xy", INFINITY, 0.5f),
      npTestOsc("/3/xy", 0.5f, std::nanf("")),
  };
  for (const std::string& packet : cases) send(packet);
  EXPECT_EQ(memcmp(before, data_->io.background_rgba, sizeof before), 0);
  EXPECT_EQ(m->previous.x, 0);
  EXPECT_EQ(m->cam_mode, kNPmouseModeNull);
  EXPECT_EQ(npOscLastX(), 0.5f);
  EXPECT_EQ(count("back_color_rgba"), 0u);
}

TEST_F(OscTest, TextInputsFillTheBrowserAddressBoundedByItsSize) {
  start();
  send(npTestOsc("/mrmr/textinput/7", "http://example.org/record?id="));
  EXPECT_STREQ(data_->io.browserUrl, "http://example.org/record?id=");
  std::string text(4000, 'u');  // about as long as one received datagram holds
  send(npTestOsc("/np/io/browser_url", text.c_str()));
  EXPECT_EQ(std::string(data_->io.browserUrl), text);

  // a number is no text: the address stays
  send(npTestOsc("/np/io/browser_url", 1.0f));
  EXPECT_EQ(std::string(data_->io.browserUrl), text);

  // a longer text than the setting holds (a datagram cannot carry one) is cut to fit
  std::string longText(6000, 'v');
  const void* arguments[] = {longText.c_str()};
  npOscReceiveMessage("/np/io/browser_url", "s", arguments, data_);
  EXPECT_EQ(std::string(data_->io.browserUrl), longText.substr(0, sizeof data_->io.browserUrl - 1));
}

TEST_F(OscTest, UnknownAddressesAndTheNullItemChangeNothing) {
  start();
  int nodes = data_->map.nodeTotal;
  float before[4];
  memcpy(before, data_->io.background_rgba, sizeof before);
  send(npTestOsc("/no/such/control", 1.0f));
  EXPECT_NE(out_->text().find("OSC Address: /no/such/control\n"), std::string::npos);
  EXPECT_EQ(count("RX OSC : /no/such/control"), 0u);
  send(npTestOsc("", 1.0f));
  send(npTestOsc("/np/null", (int32)7));  // the null item has no setting
  EXPECT_EQ(count("RX OSC : /np/null"), 1u);
  EXPECT_EQ(data_->map.nodeTotal, nodes);
  EXPECT_EQ(memcmp(before, data_->io.background_rgba, sizeof before), 0);
  EXPECT_EQ(data_->ctrl.cmdValue, 0);
}

TEST_F(OscTest, EchoLevelZeroPostsNoEcho) {
  start();
  send(npTestOsc("/1/fader1", 0.5f));
  EXPECT_EQ(count("RX OSC : /1/fader1"), 1u);
  data_->io.osc.echoLevel = 0;
  send(npTestOsc("/1/fader1", 0.25f));
  EXPECT_EQ(count("RX OSC : /1/fader1"), 1u);
  EXPECT_FLOAT_EQ(data_->io.background_rgba[0], 0.25f);
}

TEST_F(OscTest, BundlesHandTheirMessagesOnInOrder) {
  start();
  std::vector<char> buffer(4096);
  osc::OutboundPacketStream p(buffer.data(), buffer.size());
  p << osc::BeginBundleImmediate << osc::BeginMessage("/1/fader1") << 0.1f << osc::EndMessage
    << osc::BeginBundle(12345) << osc::BeginMessage("/1/fader2") << 0.2f << osc::EndMessage
    << osc::BeginMessage("/1/fader1") << 0.6f << osc::EndMessage << osc::EndBundle
    << osc::BeginMessage("/1/fader3") << 0.3f << osc::EndMessage << osc::EndBundle;
  NPtestSender to(port_);
  ASSERT_TRUE(to.send(std::string(p.Data(), p.Size())));
  EXPECT_EQ(apply(4), 4);
  EXPECT_FLOAT_EQ(data_->io.background_rgba[0], 0.6f);  // the later one wins
  EXPECT_FLOAT_EQ(data_->io.background_rgba[1], 0.2f);
  EXPECT_FLOAT_EQ(data_->io.background_rgba[2], 0.3f);
}

TEST_F(OscTest, MalformedPacketsAreDroppedAndTheListenerGoesOn) {
  start();
  std::string good = npTestOsc("/1/fader1", 0.25f);
  std::string deep = npTestOsc("/1/fader2", 0.9f);
  for (int level = 0; level < 40; level++) {  // bundles inside bundles, deeper than taken
    std::string b = std::string("#bundle\0", 8) + std::string(8, '\0');
    uint32_t size = htonl((uint32_t)deep.size());
    b.append((const char*)&size, 4);
    deep = b + deep;
  }
  const std::string packets[] = {
      std::string("garbage"),
      std::string(1, '\0'),
      good.substr(0, good.size() - 4),            // the float cut off
      std::string("/1/fader1\0\0\0,f\0\0\0\0", 18),  // an argument cut in half
      std::string("/1/fader1\0\0\0,x\0\0", 16),      // an unknown type tag
      std::string("#bundle\0\0\0\0\0\0\0\0\0\0\0\1\0", 20),  // an element longer than the bundle
      deep,
  };
  NPtestSender to(port_);
  for (const std::string& packet : packets) ASSERT_TRUE(to.send(packet));
  send(npTestOsc("/1/fader3", 0.5f));  // the listener has handled everything sent before
  EXPECT_FLOAT_EQ(data_->io.background_rgba[0], 0.0f);
  EXPECT_FLOAT_EQ(data_->io.background_rgba[1], 0.0f);
  EXPECT_FLOAT_EQ(data_->io.background_rgba[2], 0.5f);
  EXPECT_GE(count("error while parsing"), 5u) << out_->text();
  EXPECT_NE(out_->text().find("bundles nested deeper than 16"), std::string::npos);
}

// Datagrams whose strings or sizes run past their end: each is dropped whole with the parsing
// line, and the listener takes the next message. The faders they carry stay unapplied.
TEST_F(OscTest, DatagramsWhoseSizesRunPastTheirEndAreDroppedWhole) {
  start();
  const std::string fader = npTestOscStr("/1/fader1");
  const std::string good = npTestOsc("/1/fader1", 0.875f);
  const std::string header = npTestOscStr("#bundle") + npTestOscWord(0) + npTestOscWord(1);
  const std::string element = npTestOscWord((uint32_t)good.size()) + good;
  const std::string f = npTestOscFloat(0.875f);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"two blob sizes of 0xfffffffc",
       npTestOscStr("/1/fader2") + npTestOscStr(",bb") + npTestOscWord(0xfffffffc) +
           npTestOscWord(0xfffffffc)},
      {"a blob size that wraps to 0 rounded up",
       fader + npTestOscStr(",bf") + npTestOscWord(0xfffffffd) + f},
      {"a blob longer than the message", fader + npTestOscStr(",bf") + npTestOscWord(8) + f},
      {"a blob without its size", fader + npTestOscStr(",fb") + f},
      {"a float cut off", fader + npTestOscStr(",ff") + f},
      {"a string without its end", fader + npTestOscStr(",fs") + f + "abcd"},
      {"an address without its end", "/1/fader1abc" + npTestOscStr(",f") + f},
      {"an address padded with other than zeros",
       std::string("/1/fader1\0x\0", 12) + npTestOscStr(",f") + f},
      {"type tags without their end", fader + ",fff" + f},
      {"no comma before the type tags", fader + npTestOscStr("f") + f},
      {"an unknown type tag", fader + npTestOscStr(",fx") + f + f},
      {"an array not ended", fader + npTestOscStr(",f[") + f},
      {"an array ended before it begins", fader + npTestOscStr(",f][") + f},
      {"a size that is no multiple of four", good + std::string(2, '\0')},
      {"a bundle element of size -4", header + npTestOscWord(0xfffffffc)},
      {"a bundle element of size -4 after a good one",
       header + element + npTestOscWord(0xfffffffc)},
      {"a bundle element of size 0", header + npTestOscWord(0) + element},
      {"a bundle element size no multiple of four",
       header + npTestOscWord((uint32_t)good.size() - 2) + good},
      {"a bundle element longer than the bundle",
       header + npTestOscWord((uint32_t)good.size() + 4) + good},
      {"a bundle element size cut off", header + element + std::string(2, '\0')},
      {"a nested bundle with an element of size -4",
       npTestOscBundle({good, header + npTestOscWord(0xfffffffc)})},
      {"a nested bundle with a bad message",
       npTestOscBundle({good, npTestOscBundle({fader + ",f"})})},
      {"a bundle shorter than its header", npTestOscStr("#bundle") + npTestOscWord(0)},
      {"a bundle with a wrong header", npTestOscStr("#bundlX") + npTestOscWord(0) +
                                           npTestOscWord(1) + element},
  };
  NPtestSender to(port_);
  float marker = 0.0f;
  for (const Case& c : cases) {
    size_t before = count("error while parsing packet");
    ASSERT_TRUE(to.send(c.bytes)) << c.what;
    marker += 1.0f / 64;
    ASSERT_TRUE(to.send(npTestOsc("/1/fader3", marker)));
    ASSERT_TRUE(npTestOscWait([&] {
      npOscDrain(data_);
      return data_->io.background_rgba[2] == marker;
    })) << c.what << ": the listener no longer applies messages";
    EXPECT_EQ(count("error while parsing packet"), before + 1) << c.what << "\n" << out_->text();
    EXPECT_EQ(data_->io.background_rgba[0], 0.0f) << c.what;
    EXPECT_EQ(data_->io.background_rgba[1], 0.0f) << c.what;
  }
  EXPECT_NE(out_->text().find("error while parsing packet: bundle element longer than the bundle"),
            std::string::npos);

  // the end of the run is not held up by the listener thread
  std::atomic<bool> stopped{false};
  std::thread stop([&] {
    npStopThreads(data_);
    stopped = true;
  });
  if (!npTestOscWait([&] { return stopped.load(); }, 30.0)) {
    fprintf(stderr, "the OSC listener does not stop\n");
    _exit(1);
  }
  stop.join();
  data_ = nullptr;
}

// What the walk lets through is what a controller may send: blobs of any size that fits,
// strings that fill their words exactly, bundles as deep as the listener takes them.
TEST_F(OscTest, WellFormedDatagramsAtTheEdgesOfTheRulesAreApplied) {
  start();
  const std::string fader = npTestOscStr("/1/fader1");
  auto f = [](float v) { return npTestOscFloat(v); };
  std::string deep = npTestOsc("/1/fader1", 0.625f);
  for (int level = 0; level < kNPoscBundleDepthMax; level++) deep = npTestOscBundle({deep});
  struct Case {
    const char* what;
    std::string bytes;
    float red;
  } cases[] = {
      {"a blob of 3 bytes between numbers",
       fader + npTestOscStr(",fbi") + f(0.125f) + npTestOscWord(3) + npTestOscStr("abc") +
           npTestOscWord(7),
       0.125f},
      {"a blob of none", fader + npTestOscStr(",fbi") + f(0.25f) + npTestOscWord(0) +
                             npTestOscWord(7),
       0.25f},
      {"a string of 3 characters in one word",
       fader + npTestOscStr(",fsi") + f(0.375f) + npTestOscStr("abc") + npTestOscWord(1), 0.375f},
      {"types without a value and an array",
       fader + npTestOscStr(",f[TFNI]hd") + f(0.5f) + std::string(16, '\x01'), 0.5f},
      {"a bundle 16 deep", deep, 0.625f},
  };
  NPtestSender to(port_);
  for (const Case& c : cases) {
    ASSERT_TRUE(to.send(c.bytes)) << c.what;
    EXPECT_TRUE(npTestOscWait([&] {
      npOscDrain(data_);
      return data_->io.background_rgba[0] == c.red;
    })) << c.what << "\n" << out_->text();
  }
  EXPECT_EQ(count("error while parsing"), 0u) << out_->text();
}

TEST_F(OscTest, MessagesWithoutTypeTagsHaveNoArguments) {
  start();
  send(std::string("/1/fader1\0\0\0", 12));
  EXPECT_EQ(data_->io.background_rgba[0], 0.0f);
  EXPECT_EQ(count("RX OSC : /1/fader1"), 1u);
}

// Garbage, truncated messages and wrong type tags by the thousand: the listener goes on, the
// scene keeps its nodes and every colour component stays a number.
TEST_F(OscTest, TenThousandRandomDatagramsLeaveTheProgramRunning) {
  start();
  NPnode* pin = newPin(data_);
  data_->map.currentNode = pin;
  int nodes = data_->map.nodeTotal;
  int roots = data_->map.nodeRootCount;
  const std::vector<std::string> seeds = {
      npTestOsc("/1/fader1", 0.5f),
      npTestOsc("/3/xy", 0.2f, 0.7f),
      npTestOsc("/np/io/browser_url", "http://x/"),
      npTestOsc("/mrmr/textinput/7", "abc", (int32)3, 2.5f),
      npTestOsc("/np/track/row", (int32)1, 2.0f),
      npTestOsc("/1/fader4", (int32)-7, "s", 1.0, true),
  };
  const std::string commands = npTestOsc("/2/push16", 1.0f);  // delete: only ever cut short
  std::mt19937 random(18);
  NPtestSender to(port_);
  int sent = 0;
  for (int k = 0; k < 10000; k++) {
    std::string packet;
    switch (random() % 5) {
      case 0: {  // bytes of any kind
        packet.resize(random() % 64);
        for (char& c : packet) c = (char)random();
        break;
      }
      case 1: {  // a message cut anywhere
        const std::string& s = seeds[random() % seeds.size()];
        packet = s.substr(0, random() % s.size());
        break;
      }
      case 2: {  // a command cut before its argument ends
        packet = commands.substr(0, random() % (commands.size() - 3));
        break;
      }
      case 3: {  // type tags and argument bytes changed
        packet = seeds[random() % seeds.size()];
        size_t comma = packet.find(',');
        for (int n = 0; n < 3; n++) {
          size_t at = comma + 1 + random() % (packet.size() - comma - 1);
          packet[at] = "fisdbhTFN#\0,x"[random() % 13];
        }
        break;
      }
      default: {  // a seed with random bytes flipped
        packet = seeds[random() % seeds.size()];
        for (int n = 0; n < 4; n++) packet[random() % packet.size()] ^= (char)(1 + random() % 255);
        break;
      }
    }
    if (packet.empty()) packet = "?";
    to.send(packet);
    if (++sent % 64 == 0) {  // a frame now and then, as the program has
      npOscDrain(data_);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  npOscDrain(data_);
  // the marker arrives once the listener has worked through everything before it
  data_->io.background_rgba[2] = 0.0f;
  ASSERT_TRUE(npTestOscWait(
      [&] {
        to.send(npTestOsc("/1/fader3", 0.125f));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        npOscDrain(data_);
        return data_->io.background_rgba[2] == 0.125f;
      },
      60.0));
  EXPECT_EQ(data_->map.nodeTotal, nodes);
  EXPECT_EQ(data_->map.nodeRootCount, roots);
  EXPECT_EQ(data_->map.currentNode, pin);
  // the listener really worked through them (a few may be lost in the socket's buffer)
  size_t handled = count("error while parsing") + count("RX OSC") + count("OSC Address:");
  EXPECT_GT(handled, 5000u);
  for (int i = 0; i < 4; i++) EXPECT_TRUE(std::isfinite(data_->io.background_rgba[i])) << i;
}

}  // namespace
