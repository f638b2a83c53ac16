// The real program saving quick slot 1 again onto a full disk: its CSV and image folders are
// small tmpfs disks filled to the last byte before the second save.
#include <map>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/full_disk.h"
#include "support/file_text.h"
#include "support/run_folder.h"
#include "support/x_session.h"

namespace {

using namespace qaro_x;

// The slot's files (and any temporary file) of both folders.
std::map<std::string, std::string> slotFiles(const NPsmallDisk& csv, const NPsmallDisk& images) {
  std::map<std::string, std::string> files;
  for (const auto& [name, text] : npTestFolderFiles(csv.path()))
    if (name.find("qaro0001") != std::string::npos) files["csv/" + name] = text;
  for (const auto& [name, text] : npTestFolderFiles(images.path()))
    if (name.find("qaro0001") != std::string::npos) files["images/" + name] = text;
  return files;
}

TEST(FullDisk, ReSavingSlotOneOntoAFullDiskKeepsTheEarlierSlot) {
  NPrunFolder run;
  ASSERT_TRUE(run.ok()) << run.error();
  NPsmallDisk csv(1024 * 1024, run.file("usr/csv"));
  if (!csv.mounted()) GTEST_SKIP() << csv.reason();
  NPsmallDisk images(2 * 1024 * 1024, run.file("usr/images"));
  ASSERT_TRUE(images.mounted()) << images.reason();

  PrivateXServer server;
  std::string error;
  ASSERT_TRUE(server.start(&error)) << error;
  const char* display = getenv("DISPLAY");
  std::string previous = display ? display : "";
  setenv("DISPLAY", server.display().c_str(), 1);  // for qaro and xdotool
  QaroProcess qaro;
  ASSERT_TRUE(qaro.start(run.program(), {}, {"-n", "np_gl", "1", "fullscreen", "i", "0"}));
  ASSERT_TRUE(qaro.waitFor("System Ready...", 0, 120.0)) << qaro.out() << qaro.err();
  unsigned long window = findWindow("Qaro\\+Vu", 60.0);
  ASSERT_NE(window, 0u) << "no qaro window";
  auto key = [&](const std::string& name) {
    RunResult r = runProgram({"xdotool", "key", "--window", std::to_string(window), name}, 60.0);
    EXPECT_EQ(r.status, 0) << "xdotool key " << name;
  };

  const std::string thumbnail = run.file("usr/images/qaro0001.tiff");
  size_t mark = qaro.mark();
  key("shift+1");
  ASSERT_TRUE(qaro.waitFor("Save: " + thumbnail, mark, 60.0)) << qaro.out().substr(mark);
  std::map<std::string, std::string> earlier = slotFiles(csv, images);
  ASSERT_EQ(earlier.size(), 4u) << qaro.out().substr(mark);

  // a changed scene (a new pin) saved again with no room left on either disk
  mark = qaro.mark();
  key("n");
  ASSERT_TRUE(qaro.waitFor("New pin", mark, 60.0)) << qaro.out().substr(mark);
  csv.fill();
  images.fill();
  mark = qaro.mark();
  key("shift+1");
  ASSERT_TRUE(qaro.waitFor("err 4334 - screenshot failed: " + thumbnail, mark, 60.0))
      << qaro.out().substr(mark);
  std::string out = qaro.out().substr(mark);
  EXPECT_EQ(npTestCount(out, "err 4229 - save failed (No space left on device), the earlier file is "
                       "kept: "),
            4)
      << out;
  EXPECT_EQ(slotFiles(csv, images), earlier) << "byte for byte, and no temporary file";

  // with room again the slot saves
  csv.unfill();
  images.unfill();
  mark = qaro.mark();
  key("shift+1");
  ASSERT_TRUE(qaro.waitFor("Save: " + thumbnail, mark, 60.0)) << qaro.out().substr(mark);
  std::map<std::string, std::string> later = slotFiles(csv, images);
  EXPECT_EQ(later.size(), 4u);
  EXPECT_NE(later["csv/qaro0001node.csv"], earlier["csv/qaro0001node.csv"]) << "the new pin";

  if (previous.empty())
    unsetenv("DISPLAY");
  else
    setenv("DISPLAY", previous.c_str(), 1);
}

}  // namespace
