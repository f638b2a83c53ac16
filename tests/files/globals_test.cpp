// The globals file: written at a first start, read at the next, saved with changed values, and
// read safely whatever a hand-edited file holds.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/lock.h"
#include "files/file_load.h"
#include "files/globals.h"
#include "files/map_item.h"
#include "tests/files/maps_util.h"

namespace {

// The nine column names exactly as a save writes them, since the first-start test compares the
// file's first line with this text. Rows built below need the same nine columns, or the load skips
// them with warn 8325.
const char kHeader[] = "np_globals_id,map_path,item_id,element,type,permisions,name,desc,value";

// The three columns the tests vary. globalsText fills in the other six with fixed text, so a row
// is found by its element name and not by its path or id.
struct Row {
  std::string element, type, value;
};

// A globals file of the given rows, in the program's row form.
std::string globalsText(const std::vector<Row>& rows) {
  std::string text = std::string(kHeader) + "\n";
  int id = 1;
  // Values go in raw, with no doubling of quotes, so a test can hand the reader a malformed row.
  // For example {"subsample", "i", "8"} as the first row becomes
  // 1,"np_gl",1,"subsample","i",0,"","","8" and a line end.
  for (const Row& r : rows)
    text += std::to_string(id++) + ",\"np_gl\",1,\"" + r.element + "\",\"" + r.type +
            "\",0,\"\",\"\",\"" + r.value + "\"\n";
  return text;
}

// Database host 1, made here when the database layer has not made it, so that the database
// items have settings to point at. Call before the maps are built.
NPdbHost* hostOne(NPdata* data) {
  // calloc leaves the texts of a new host empty, so a password found later was put there by the
  // test or by a load. A host that is already there is kept with its values.
  if (!data->io.dbs.hosts[1]) data->io.dbs.hosts[1] = (NPdbHost*)calloc(1, sizeof(NPdbHost));
  return data->io.dbs.hosts[1];
}

// Each test gets its own temporary folder, so no globals file is carried from one test to the
// next. Start-up works on path(), while load() feeds text to an already started record through a
// second file, which leaves the start file as it was.
class Globals : public ::testing::Test {
 protected:
  // The name is the save name "qaro" followed by the map type's name and .csv, so
  // npSaveMapCSV("qaro", kNPmapGlobals, data) writes the same file that the next start reads.
  std::string path() const { return dir_.file("qaroglobals.csv"); }
  // A started record whose globals file is `text` (none when empty).
  NPdata* startWith(const std::string& text, std::string* printed = nullptr) {
    // An empty text means no file at all. A test that needs a file of zero bytes has to write it
    // itself before the start.
    if (!text.empty()) npTestWriteFile(path(), text);
    return npTestStartIn(dir_.path(), printed);
  }
  // Reads `text` as a globals file into data; what was printed.
  std::string load(NPdata* data, const std::string& text, int* result = nullptr) {
    std::string file = dir_.file("edited.csv");
    npTestWriteFile(file, text);
    // The capture opens after the file is written and before the load, so the returned text holds
    // what the load printed. A test that calls load() should not rely on a capture of its own for
    // that output.
    NPoutputCapture out;
    int r = npLoadMapCSV(file.c_str(), data);
    if (result) *result = r;
    return out.text();
  }
  NPtempDir dir_;
};

// With no file in the folder the start first warns that it could not open one, then saves the
// record's values. Both messages have to appear, and the file then has to hold each setting in its
// fixed row order.
TEST_F(Globals, FirstStartWritesTheFileWithTheCurrentValues) {
  std::string printed;
  NPdata* data = startWith("", &printed);
  EXPECT_NE(printed.find("Saved " + path() + "\n\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("warn 7888 - could not open file: " + path()), std::string::npos);

  std::vector<std::string> lines = npTestFileLines(path());
  // The header and 21 rows. It is an assertion that ends the test, because the checks below index
  // lines up to 21.
  ASSERT_EQ(lines.size(), 22u) << npTestReadFile(path());
  EXPECT_EQ(lines[0], kHeader);
  // rfind from position 0 tests only the start of the line. The comma and quote after the number
  // keep id 1 from matching a line that starts with 10.
  for (int i = 1; i <= 21; i++) EXPECT_EQ(lines[i].rfind(std::to_string(i) + ",\"", 0), 0u) << i;
  EXPECT_EQ(lines[1], "1,\"np_gl\",1,\"alpha_mode\",\"i\",0,\"\",\"\",\"1\"");
  EXPECT_EQ(lines[2],
            "2,\"np_gl\",1,\"background_rgba\",\"ffff\",0,\"\",\"\","
            "\"0.000000,0.000000,0.000000,1.000000\"");
  EXPECT_EQ(lines[4], "4,\"np_gl\",1,\"window_size_xy\",\"ii\",0,\"\",\"\",\"800,510\"");
  // The expected tool comes from the record instead of a fixed number, so this row still passes if
  // the starting tool changes.
  EXPECT_EQ(lines[8], "8,\"np_mouse\",1,\"tool\",\"i\",0,\"\",\"\",\"" +
                          std::to_string(data->io.mouse.tool) + "\"");
  EXPECT_EQ(lines[13], "13,\"np_db\",1,\"password\",\"s\",0,\"\",\"\",\"\"");
  EXPECT_EQ(lines[20], "20,\"np_git\",1,\"repo\",\"s\",0,\"\",\"\",\"kestrove/qaro\"");
  // The closing row counts itself, giving 21 and not 20, and it is the one row with 1 in the
  // permissions column.
  EXPECT_EQ(lines[21], "21,\"np_globals\",1,\"item_count\",\"i\",1,\"\",\"\",\"21\"");
  // The last row needs its line end, because the reader passes over a final line without one and
  // item_count would be lost.
  EXPECT_EQ(npTestReadFile(path()).back(), '\n');
}

// A second start over the same folder must take the load path instead of the save path, and must
// do so without a complaint about any row the program itself wrote.
TEST_F(Globals, TheNextStartReadsItBack) {
  startWith("");
  std::string written = npTestReadFile(path());
  std::string printed;
  NPdata* data = npTestRestartIn(dir_.path(), &printed);
  EXPECT_NE(printed.find("Loaded " + path() + "\n\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("warn 8324"), std::string::npos) << printed;  // item_count is silent
  // The shortened number covers warnings 8334, 8335 and 8336 at once: a type tag that differs, a
  // value refused and a text cut.
  EXPECT_EQ(printed.find("warn 833"), std::string::npos) << printed;
  EXPECT_EQ(npTestReadFile(path()), written);  // read, not rewritten
  EXPECT_EQ(data->io.gl.window_size_xy.x, 800);
  EXPECT_EQ(data->map.globalsMapCount, 21);
}

TEST_F(Globals, ChangedValuesSurviveASaveAndARestart) {
  // hostOne is passed along so that host 1 exists before the maps are built. Without it the
  // database items would have no settings to point at, and host below could be null.
  NPdata* data = npTestStartIn(dir_.path(), nullptr, hostOne);
  NPdbHost* host = data->io.dbs.hosts[1];
  NPio* io = &data->io;
  // Every value set here must differ from its starting one, or the checks after the restart would
  // pass even if nothing was read. The start has alpha_mode 1, a window of 800 by 510 and a
  // position of 40, 40.
  io->gl.alpha_mode = 3;
  io->gl.fullscreen = 0;
  io->gl.window_size_xy = {1024, 700};
  io->gl.position_xy = {-30, -45};  // a window left of or above the screen's corner
  io->gl.overlay.console.level = 2;
  io->gl.subsample = 4;
  // Quarters survive the six decimals of the file exactly: 0.25 is written as 0.250000 and reads
  // back as the same float.
  io->background_rgba[0] = 0.25f;
  io->background_rgba[2] = 0.75f;
  io->osc.items[0].rx_port = 9000;
  snprintf(io->osc.items[0].tx_ip, sizeof io->osc.items[0].tx_ip, "10.1.2.3");
  // The comma inside the address checks that the reader splits columns by the quotes and not at
  // each comma.
  snprintf(io->browserUrl, sizeof io->browserUrl, "https://example.org/rec?a=1,b=2&id=");
  snprintf(io->githubRepo, sizeof io->githubRepo, "someone/elsewhere");
  snprintf(host->hostIP, sizeof host->hostIP, "db.local");
  snprintf(host->password, sizeof host->password, "s3cret");

  NPoutputCapture out;
  EXPECT_GT(npSaveMapCSV("qaro", kNPmapGlobals, data), 0);
  EXPECT_NE(out.text().find("Bytes Written: "), std::string::npos);
  EXPECT_EQ(npTestReadFile(path()).find("s3cret"), std::string::npos);

  // the restart: a new record (with its host 1) reads the file
  NPdata* again = npTestRestartIn(dir_.path(), nullptr, hostOne);
  NPio* io2 = &again->io;
  EXPECT_EQ(io2->gl.alpha_mode, 3);
  EXPECT_EQ(io2->gl.fullscreen, 0);
  EXPECT_EQ(io2->gl.window_size_xy.x, 1024);
  EXPECT_EQ(io2->gl.window_size_xy.y, 700);
  EXPECT_EQ(io2->gl.position_xy.x, -30);
  EXPECT_EQ(io2->gl.position_xy.y, -45);
  EXPECT_EQ(io2->gl.overlay.console.level, 2);
  EXPECT_EQ(io2->gl.subsample, 4);
  EXPECT_FLOAT_EQ(io2->background_rgba[0], 0.25f);
  EXPECT_FLOAT_EQ(io2->background_rgba[2], 0.75f);
  // The fourth component was not changed before the save, so it shows that the whole group of four
  // is written and read, not just the changed parts.
  EXPECT_FLOAT_EQ(io2->background_rgba[3], 1.0f);
  EXPECT_EQ(io2->osc.items[0].rx_port, 9000);
  EXPECT_STREQ(io2->osc.items[0].tx_ip, "10.1.2.3");
  EXPECT_STREQ(io2->browserUrl, "https://example.org/rec?a=1,b=2&id=");
  EXPECT_STREQ(io2->githubRepo, "someone/elsewhere");
  EXPECT_STREQ(again->io.dbs.hosts[1]->hostIP, "db.local");
  EXPECT_STREQ(again->io.dbs.hosts[1]->password, "");  // not carried by the file
}

// A quote in a text value is written doubled, as CSV does, and reads back whole.
TEST_F(Globals, TextValuesWithQuotesComeBackWhole) {
  NPdata* data = npTestStartIn(dir_.path());
  // Holds a comma between quotes and ends in two quotes, the places where a reader is most likely
  // to end the value too soon.
  const char* url = "https://example.org/q?title=\"a,b\"&x=\"\"";
  snprintf(data->io.browserUrl, sizeof data->io.browserUrl, "%s", url);
  snprintf(data->io.githubRepo, sizeof data->io.githubRepo, "\"");
  ASSERT_GT(npSaveMapCSV("qaro", kNPmapGlobals, data), 0);
  std::string text = npTestReadFile(path());
  // The two quotes at the end of the address become four, and the column's closing quote makes
  // five before the line end.
  EXPECT_NE(text.find(",\"https://example.org/q?title=\"\"a,b\"\"&x=\"\"\"\"\"\n"),
            std::string::npos) << text;
  EXPECT_NE(text.find(",\"\"\"\"\n"), std::string::npos) << text;  // the lone quote
  // Both settings are emptied in memory first, so the comparisons below can pass only with text
  // that came from the file.
  data->io.browserUrl[0] = data->io.githubRepo[0] = '\0';
  ASSERT_EQ(npLoadMapCSV(path().c_str(), data), 1);
  EXPECT_STREQ(data->io.browserUrl, url);
  EXPECT_STREQ(data->io.githubRepo, "\"");
  // A file written before quotes were doubled still reads up to its first quote.
  load(data, globalsText({{"url", "s", "abc\"def"}}));
  // The quote before def is not followed by a second one, so it ends the value and the rest is
  // dropped.
  EXPECT_STREQ(data->io.browserUrl, "abc");
}

// One file mixes good values with wrong type tags and texts that are far too long. The item's own
// type and size decide what is stored, and the tag in the file at most causes a message.
TEST_F(Globals, RowsAreReadByTheItemsOwnTypeWithinTheirSetting) {
  NPdata* data = startWith("");
  NPio* io = &data->io;
  std::string longText(5000, 'q');
  std::string hugeText(100000, 'u');
  // rx_ip and rx_port are recorded before the load, to show that 5000 characters meant for tx_ip
  // do not run on into them.
  char beforeRx[kNPoscIpMax];
  memcpy(beforeRx, io->osc.items[0].rx_ip, sizeof beforeRx);
  int beforeRxPort = io->osc.items[0].rx_port = 77;

  std::string printed = load(data, globalsText({
                                       {"tx_ip", "s", longText},
                                       {"url", "s", hugeText},
                                       {"alpha_mode", "x", "2"},
                                       {"subsample", "iiii", "3,4,5,6"},
                                       {"window_size_xy", "i", "640,480"},
                                       {"hud_level", "s", "2"},
                                       {"background_rgba", "ff", "0.5,0.5,0.5,0.5"},
                                       {"position_xy", "ii", "12"},
                                       {"repo", "i", "a/b"},
                                   }));
  // the text is cut to its setting and the settings next to it are untouched
  EXPECT_EQ(strlen(io->osc.items[0].tx_ip), (size_t)kNPoscIpMax - 1);
  EXPECT_EQ(memcmp(io->osc.items[0].rx_ip, beforeRx, sizeof beforeRx), 0);
  EXPECT_EQ(io->osc.items[0].rx_port, beforeRxPort);
  EXPECT_EQ(strlen(io->browserUrl), (size_t)kNPurlMax - 1);
  // The number in the message is the buffer size less one for the terminator, so 24 bytes give 23
  // characters here and 4096 give 4095 for the url.
  EXPECT_NE(printed.find("warn 8336 - value of tx_ip cut to 23 characters"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("warn 8336 - value of url cut to 4095 characters"), std::string::npos);

  // an unknown letter stores nothing
  EXPECT_NE(printed.find("err 8333 - unknown type tag: x\n"), std::string::npos);
  // This is still the starting value, not the 2 that the row with tag x carried.
  EXPECT_EQ(io->gl.alpha_mode, 1);
  // extra letters are ignored: one int for subsample, and the words after it are untouched
  EXPECT_EQ(io->gl.subsample, 3);
  EXPECT_NE(printed.find("warn 8334 - type tag iiii of subsample is not the item's i"),
            std::string::npos);
  // too few letters read the item's two components
  EXPECT_EQ(io->gl.window_size_xy.x, 640);
  EXPECT_EQ(io->gl.window_size_xy.y, 480);
  // a wrong letter reads the item's type
  EXPECT_EQ(io->gl.overlay.console.level, 2);
  // The tag ff names two components but all four are read: the last one was 1 at the start and is
  // 0.5 now.
  EXPECT_FLOAT_EQ(io->background_rgba[3], 0.5f);
  // a value with a component missing is kept whole
  EXPECT_EQ(io->gl.position_xy.x, 40);
  EXPECT_EQ(io->gl.position_xy.y, 40);
  EXPECT_NE(printed.find("warn 8335 - bad or out of range value for position_xy: 12, kept"),
            std::string::npos);
  EXPECT_STREQ(io->githubRepo, "a/b");
}

TEST_F(Globals, OutOfRangeSettingsAreKept) {
  NPdata* data = startWith("");
  NPio* io = &data->io;
  // Each case names the int to watch. For a pair that is the bad component: x for "0,500" and y
  // for "500,-2".
  const struct {
    const char* element;
    const char* type;
    const char* value;
    const int* setting;
  } cases[] = {
      {"subsample", "i", "0", &io->gl.subsample},
      {"subsample", "i", "-4", &io->gl.subsample},
      {"tool", "i", "19", &io->mouse.tool},
      {"pick_mode", "i", "0", &io->mouse.pick_mode},
      {"pick_mode", "i", "4", &io->mouse.pick_mode},
      {"cam_mode", "i", "3", &io->mouse.cam_mode},
      {"hud_level", "i", "4", &io->gl.overlay.console.level},
      {"alpha_mode", "i", "-1", &io->gl.alpha_mode},
      {"alpha_mode", "i", "9", &io->gl.alpha_mode},
      {"window_size_xy", "ii", "0,500", &io->gl.window_size_xy.x},
      {"window_size_xy", "ii", "500,-2", &io->gl.window_size_xy.y},
      {"rx_port", "i", "70000", &io->osc.items[0].rx_port},
      {"fullscreen", "i", "abc", &io->gl.fullscreen},
      {"subsample", "i", "99999999999999", &io->gl.subsample},
  };
  for (const auto& c : cases) {
    // The value is read anew for each case, so the check does not depend on the starting values or
    // on the cases before it.
    int before = *c.setting;
    std::string printed = load(data, globalsText({{c.element, c.type, c.value}}));
    EXPECT_EQ(*c.setting, before) << c.element << " " << c.value;
    EXPECT_NE(printed.find("warn 8335 - bad or out of range value for " + std::string(c.element)),
              std::string::npos)
        << printed;
  }
  // the values in range are taken, negative positions included
  load(data, globalsText({{"position_xy", "ii", "-1920,-5"}, {"tool", "i", "1"},
                          {"cam_mode", "i", "6"}, {"pick_mode", "i", "2"}, {"subsample", "i", "1"}}));
  // A position may be negative, unlike a window size, because a window can lie on a screen to the
  // left of the main one.
  EXPECT_EQ(io->gl.position_xy.x, -1920);
  EXPECT_EQ(io->gl.position_xy.y, -5);
  EXPECT_EQ(io->mouse.tool, 1);
  EXPECT_EQ(io->mouse.cam_mode, 6);
  EXPECT_EQ(io->mouse.pick_mode, 2);
  // 1 is the smallest subsample taken, as the 0 above was refused.
  EXPECT_EQ(io->gl.subsample, 1);
}

TEST_F(Globals, UnknownElementsAndBrokenRowsAreReportedAndPassedOver) {
  NPdata* data = startWith("");
  int result = 0;
  // The two built rows come first and the broken ones follow, with a good row after them, to show
  // that a bad line does not stop the reading of later ones.
  std::string text = globalsText({{"no_such_setting", "i", "5"}, {"alpha_mode", "i", "2"}});
  text += "not,a,row\n";
  text += "\n";
  text += "3,\"np_gl\",1,\"subsample\",\"i\",0,\"\",\"\",\"6\"\r\n";  // a CR LF line end
  text += "4,\"np_gl\",1,\"hud_level\",\"i\",0,\"\",\"\",\"3\"";       // no line end: not read
  std::string printed = load(data, text, &result);
  // The load reports success although some rows were passed over, so the result alone does not
  // tell whether every row was used.
  EXPECT_EQ(result, 1);
  // Exactly one such warning: no_such_setting causes it, and neither the short row nor the blank
  // line adds another.
  EXPECT_EQ(npTestCount(printed, "warn 8324 - unknown npMapItemPtr element\n"), 1) << printed;
  EXPECT_NE(printed.find("warn 8325 - map row has 3 of 9 columns, skipped"), std::string::npos);
  EXPECT_EQ(data->io.gl.alpha_mode, 2);
  // The carriage return before the line end does not spoil the last column, and the value reads as
  // 6.
  EXPECT_EQ(data->io.gl.subsample, 6);
  EXPECT_NE(data->io.gl.overlay.console.level, 3);

  // a row naming an OSC item's element sets it
  load(data, globalsText({{"increase_x", "i", "42"}}));
  // The element lookup covers the OSC map as well as the globals map, so a globals file can reach
  // the command value through increase_x.
  EXPECT_EQ(data->ctrl.cmdValue, 42);
}

// A result of 0 means that no rows were read, whether the text is empty, blank, cut short or only
// a header. A header alone is no error, so those two cases expect no message.
TEST_F(Globals, FilesWithoutRowsReadAsNothing) {
  NPdata* data = startWith("");
  const struct {
    std::string text;
    int result;
    const char* message;
  } cases[] = {
      {"", 0, " warn 7218 - empty file"},
      {" \t\r\n  \n", 0, "err 8311 - file buffer is blank"},
      {"np_globals_id,map_path", 0, "err 8312 - no EOL in file chunk"},
      {std::string(kHeader) + "\n", 0, nullptr},
      {std::string(kHeader) + "\r\n", 0, nullptr},
  };
  for (const auto& c : cases) {
    // -1 is not a result expected of any case, so a 0 afterwards must have come from the load.
    int result = -1;
    std::string printed = load(data, c.text, &result);
    EXPECT_EQ(result, c.result) << c.text;
    if (c.message) {
      EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    }
  }
  NPoutputCapture out;
  // A missing file gives the same 0 as an empty one, and only the printed warning tells them
  // apart.
  EXPECT_EQ(npLoadMapCSV(dir_.file("missing.csv").c_str(), data), 0);
  EXPECT_NE(out.text().find("warn 7888 - could not open file: "), std::string::npos);
}

TEST_F(Globals, AnEmptyStartFileIsWrittenAnew) {
  // startWith("") writes nothing, so this empty file is what the start finds. It holds no values
  // to read and is replaced with the full 22 lines.
  npTestWriteFile(path(), "");
  std::string printed;
  startWith("", &printed);
  EXPECT_NE(printed.find("Saved " + path()), std::string::npos) << printed;
  EXPECT_EQ(npTestFileLines(path()).size(), 22u);
}

TEST_F(Globals, PasswordIsReadButNeverWrittenNorPrintedAndAnEmptyOneKeepsIt) {
  // The start is done in two steps here, so that the password is in place before the maps are
  // built and the first globals file is written.
  NPdata* data = npTestRecordIn(dir_.path());
  NPdbHost* host = hostOne(data);
  snprintf(host->password, sizeof host->password, "start-pw");
  {
    // The inner block ends this capture before load() opens its own.
    NPoutputCapture capture;
    npInitSubsystems(data);
  }
  // If the element did not point at this host's password, the checks that it stays out of files
  // and output would prove nothing.
  ASSERT_EQ(npMapElementToPtr("password", data), host->password);
  EXPECT_EQ(npTestReadFile(path()).find("start-pw"), std::string::npos);

  std::string printed = load(data, globalsText({{"password", "s", "hunter2"}, {"user", "s", "me"}}));
  EXPECT_STREQ(host->password, "hunter2");
  EXPECT_STREQ(host->user, "me");
  EXPECT_EQ(printed.find("hunter2"), std::string::npos) << printed;
  // The user name is printed as usual, which shows that the password was held back on purpose and
  // not because the load prints no values.
  EXPECT_NE(printed.find(" me\n"), std::string::npos) << printed;

  // a scene set's globals file carries it empty: the password in use stays
  load(data, globalsText({{"password", "s", ""}}));
  EXPECT_STREQ(host->password, "hunter2");

  NPoutputCapture out;
  npSaveMapCSV("scene", kNPmapGlobals, data);
  EXPECT_EQ(npTestReadFile(dir_.file("sceneglobals.csv")).find("hunter2"), std::string::npos);
  EXPECT_EQ(out.text().find("hunter2"), std::string::npos);
  char text[64];
  // The value text of the password item is empty whatever is stored, and an empty column is also
  // what a load treats as keep the present password.
  EXPECT_STREQ(npMapValueToStr(text, (int)sizeof text, npMapElementToItem("password", data)), "");
}

TEST_F(Globals, SaveNamesTheFileFromTheCsvFolderNameAndMapType) {
  NPdata* data = startWith("");
  // This local array hides the fixture's path() for the rest of the test, so expected names are
  // built with dir_.file().
  char path[kNPpathMax];
  ASSERT_TRUE(npMapFilePath(path, (int)sizeof path, "qaro0002", kNPmapTag, data));
  EXPECT_EQ(std::string(path), dir_.file("qaro0002tag.csv"));
  // Type 45 has no name in the type table, so no file name can be made for it.
  EXPECT_FALSE(npMapFilePath(path, (int)sizeof path, "x", 45, data));
  // Ten bytes cannot hold the folder and name. The path is left empty instead of cut, so a caller
  // cannot open a wrong file by mistake.
  EXPECT_FALSE(npMapFilePath(path, 10, "x", kNPmapNode, data));
  EXPECT_STREQ(path, "");

  NPoutputCapture out;
  EXPECT_GT(npSaveMapCSV("named", kNPmapGlobals, data), 0);
  EXPECT_NE(out.text().find("Save: " + dir_.file("namedglobals.csv")), std::string::npos);
  // Earlier output is dropped so that the error searched for below can come only from the failing
  // save.
  out.clear();
  // a folder that cannot be written
  snprintf(data->io.file.csvPath, sizeof data->io.file.csvPath, "%s/nofolder/", dir_.path().c_str());
  EXPECT_EQ(npSaveMapCSV("named", kNPmapGlobals, data), 0);
  EXPECT_NE(out.text().find("err 4215 - file open failed, cannot write file\n"), std::string::npos);
}

// The ordinary file load has to recognise a globals table by its header and hand it to the map
// reader. The values then change as with a direct npLoadMapCSV call.
TEST_F(Globals, AGlobalsTableOpenedAsAFileIsReadOnTheLoadThread) {
  NPdata* data = startWith("");
  std::string file = dir_.file("opened.csv");
  npTestWriteFile(file, globalsText({{"alpha_mode", "i", "0"}, {"subsample", "i", "8"}}));
  NPoutputCapture out;
  npTestLoad(file, data);
  EXPECT_EQ(data->io.gl.alpha_mode, 0);
  EXPECT_EQ(data->io.gl.subsample, 8);
  EXPECT_NE(out.text().find("CSV Globals File Ver: 1"), std::string::npos) << out.text();
  // The total line of other loads is not printed for a globals table.
  EXPECT_EQ(out.text().find("Total "), std::string::npos);
  // no window: nothing to hand to the main thread
  EXPECT_EQ(data->io.file.windowGeometryRequest.load(), 0);
}

}  // namespace
