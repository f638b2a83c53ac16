// FileViz over temporary folder trees: shapes, colours and scales by kind, the depth limit, links
// that are not followed, the node limit and the listings it leaves open (none).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <string>

#include "ctrl/cmd_app.h"
#include "ctrl/command.h"
#include "core/node.h"
#include "core/tag.h"
#include "files/fileviz.h"
#include "render/geometry.h"
#include "tests/files/maps_util.h"

namespace {

int openDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  while (readdir(d)) n++;
  closedir(d);
  return n;
}

void makeFile(const std::string& path, size_t bytes) { npTestWriteFile(path, std::string(bytes, 'x')); }

std::string titleName(NPnode* node) {
  NPtextTag* t = node->textTag;
  return std::string(t->title + t->linkStart, t->title + t->linkEnd + 1);
}

class FileViz : public ::testing::Test {
 protected:
  void SetUp() override { data_ = npTestRecordIn(dir_.path()); }
  // Every pin made by the scan (ids after `after`), by the name its tag shows.
  std::map<std::string, NPnode*> pinsByName(int after) {
    std::map<std::string, NPnode*> pins;
    for (int id = after + 1; id <= gLastNodeID; id++) {
      NPnode* n = data_->map.nodeID[id];
      if (!n) continue;
      NPtextTag* t = n->textTag;
      std::string name = t->visibleLength != t->titleSize ? titleName(n) : std::string(t->title);
      pins[name] = n;
    }
    return pins;
  }
  void expectPalette(NPnode* n) {
    int index = n->color_index;
    EXPECT_EQ(n->color.r, gColorPalette[index][0]) << n->id;
    EXPECT_EQ(n->color.g, gColorPalette[index][1]) << n->id;
    EXPECT_EQ(n->color.b, gColorPalette[index][2]) << n->id;
  }
  NPtempDir dir_;
  NPdata* data_ = nullptr;
};

TEST_F(FileViz, ShapesColoursAndScalesByKind) {
  std::string top = dir_.file("tree");
  mkdir(top.c_str(), 0755);
  makeFile(top + "/a.c", 20000);
  makeFile(top + "/big.c", 200000);
  makeFile(top + "/top.jpg", 100);
  mkdir((top + "/d").c_str(), 0755);
  makeFile(top + "/d/b.png", 500);
  makeFile(top + "/d/large.png", 2 * 1048576);
  makeFile(top + "/d/x.h", 10);
  makeFile(top + "/d/y.cpp", 10);
  makeFile(top + "/d/z.py", 10);
  makeFile(top + "/d/t.csv", 10);
  makeFile(top + "/d/n.txt", 10);
  makeFile(top + "/d/README", 10);
  mkdir((top + "/d/e").c_str(), 0755);

  int roots = data_->map.nodeRootCount;
  int last = gLastNodeID;
  data_->map.roots[2]->texture_id = 1;
  NPoutputCapture out;
  EXPECT_EQ(npFileVizScanDir(top.c_str(), nullptr, 0, data_), 1);
  EXPECT_EQ(data_->map.roots[2]->texture_id, 0);

  // the program folder's four entries are new roots, in name order
  ASSERT_EQ(data_->map.nodeRootCount, roots + 4);
  std::map<std::string, NPnode*> pins = pinsByName(last);
  ASSERT_EQ(pins.size(), 13u) << out.text();
  EXPECT_EQ(data_->map.roots[roots], pins["a.c"]);
  EXPECT_EQ(data_->map.roots[roots + 2], pins["d"]);
  EXPECT_NE(out.text().find("name: a.c\n"), std::string::npos) << out.text();

  NPnode* c = pins["a.c"];
  EXPECT_EQ(c->branch_level, 0);
  EXPECT_EQ(c->geometry, kNPgeoDodecahedron);
  EXPECT_EQ(c->color_index, 1);
  EXPECT_EQ(c->color.a, 180);
  EXPECT_FLOAT_EQ(c->scale.x, 0.5f);
  EXPECT_FLOAT_EQ(c->scale.z, 0.5f);
  EXPECT_EQ(c->size, 20000);
  EXPECT_EQ(c->record_id, c->id);
  EXPECT_EQ(c->textTag->record_id, c->id);
  EXPECT_EQ(std::string(c->textTag->title), "<a href=\"" + top + "/a.c\">a.c</a>");
  expectPalette(c);

  NPnode* big = pins["big.c"];
  EXPECT_NEAR(big->scale.x, 2.3f, 1e-5);
  EXPECT_NEAR(big->scale.y, 2.3f, 1e-5);
  EXPECT_NEAR(big->scale.z, -2.3f, 1e-5);  // points the other way

  NPnode* jpg = pins["top.jpg"];  // an image at the root keeps its size and stays put
  EXPECT_EQ(jpg->topo, kNPtopoCube);
  EXPECT_EQ(jpg->geometry, kNPgeoCube);
  EXPECT_FLOAT_EQ(jpg->scale.x, 1.0f);
  EXPECT_FLOAT_EQ(jpg->translate_rate.x, 0.0f);
  EXPECT_FLOAT_EQ(jpg->rotate_rate.z, 0.0f);

  NPnode* d = pins["d"];
  EXPECT_EQ(d->topo, kNPtopoRod);
  EXPECT_EQ(d->geometry, kNPgeoCylinder);
  EXPECT_EQ(d->tag_mode, 1);
  EXPECT_EQ(d->color_index, 0);
  EXPECT_FLOAT_EQ(d->rotate.x, 0.0f);  // a root rod is not tilted
  EXPECT_EQ(d->childCount, 9);
  expectPalette(d);

  NPnode* png = pins["b.png"];
  EXPECT_EQ(png->parent, d);
  EXPECT_EQ(png->branch_level, 1);
  EXPECT_EQ(png->topo, kNPtopoCube);
  EXPECT_FLOAT_EQ(png->scale.x, 0.5f);
  EXPECT_FLOAT_EQ(png->translate_rate.x, 0.1f);
  EXPECT_FLOAT_EQ(png->translate_rate.y, 0.05f);
  EXPECT_FLOAT_EQ(png->rotate_rate.z, png->id % 2 == 0 ? 0.125f : -0.125f);
  EXPECT_EQ(png->color_index, 1);
  NPnode* large = pins["large.png"];
  EXPECT_FLOAT_EQ(large->scale.x, 1.0f);  // 1 MiB or more keeps its size, and still moves
  EXPECT_FLOAT_EQ(large->translate_rate.x, 0.1f);
  EXPECT_FLOAT_EQ(large->rotate_rate.z, large->id % 2 == 0 ? 0.125f : -0.125f);

  const struct {
    const char* name;
    int geometry;
    int colorIndex;
    float scale;
  } kinds[] = {
      {"x.h", kNPgeoTetrahedronWire, 2, 1.0f}, {"y.cpp", kNPgeoOctahedron, 1, 1.0f},
      {"z.py", kNPgeoOctahedronWire, 3, 1.0f}, {"t.csv", kNPgeoSphere, 1, 1.0f},
      {"n.txt", kNPgeoCube, 0, 0.5f},
  };
  NPnode* plain = npNodeNew(kNodePin, d, data_);  // what a pin under d is given by default
  for (const auto& k : kinds) {
    NPnode* n = pins[k.name];
    ASSERT_NE(n, nullptr) << k.name;
    EXPECT_EQ(n->geometry, k.geometry) << k.name;
    EXPECT_EQ(n->color_index, k.colorIndex) << k.name;
    EXPECT_FLOAT_EQ(n->scale.x, k.scale) << k.name;
    EXPECT_EQ(n->color.a, 180) << k.name;
    expectPalette(n);
  }
  NPnode* readme = pins["README"];  // no known kind: a default pin coloured by its level
  EXPECT_EQ(readme->geometry, plain->geometry);
  EXPECT_EQ(readme->color_index, 1);

  // a sub-folder with more than one sibling is tilted and turned by its id
  NPnode* e = pins["e"];
  EXPECT_FLOAT_EQ(e->rotate.x, 35.0f);
  EXPECT_FLOAT_EQ(e->rotate.y, e->id * 140.0f);
  EXPECT_EQ(e->childCount, 0);
}

TEST_F(FileViz, StopsAtTheDepthLimit) {
  std::string path = dir_.file("deep");
  mkdir(path.c_str(), 0755);
  std::string at = path;
  for (int level = 0; level < 32; level++) {
    at += "/l" + std::to_string(level);
    ASSERT_EQ(mkdir(at.c_str(), 0755), 0);
  }
  int last = gLastNodeID;
  NPoutputCapture out;
  npFileVizScanDir(path.c_str(), nullptr, 0, data_);
  std::map<std::string, NPnode*> pins = pinsByName(last);
  // folders are entered while their level is below 28: l28 is the last pin, without children
  ASSERT_EQ(pins.size(), 29u);
  ASSERT_NE(pins["l28"], nullptr);
  EXPECT_EQ(pins["l28"]->branch_level, 28);
  EXPECT_EQ(pins["l28"]->childCount, 0);
  EXPECT_EQ(pins.count("l29"), 0u);
}

TEST_F(FileViz, FolderLinksAreNotFollowedAndEveryListingIsClosed) {
  std::string path = dir_.file("looped");
  mkdir(path.c_str(), 0755);
  mkdir((path + "/sub").c_str(), 0755);
  makeFile(path + "/sub/f.txt", 3);
  ASSERT_EQ(symlink("..", (path + "/sub/up").c_str()), 0);  // a loop back to its own parent
  ASSERT_EQ(symlink(path.c_str(), (path + "/self").c_str()), 0);

  NPoutputCapture out;
  int before = openDescriptors();
  int last = gLastNodeID;
  EXPECT_EQ(npFileVizScanDir(path.c_str(), nullptr, 0, data_), 1);
  EXPECT_EQ(openDescriptors(), before);
  std::map<std::string, NPnode*> pins = pinsByName(last);
  EXPECT_EQ(pins.size(), 4u);  // self, sub, sub/f.txt, sub/up
  ASSERT_NE(pins["up"], nullptr);
  EXPECT_EQ(pins["up"]->childCount, 0);
  EXPECT_NE(pins["up"]->topo, kNPtopoRod);
  EXPECT_EQ(pins["self"]->childCount, 0);

  // a folder that cannot be listed, or an empty one, gives 0 and leaves nothing open
  mkdir((path + "/empty").c_str(), 0755);
  EXPECT_EQ(npFileVizScanDir((path + "/empty").c_str(), nullptr, 0, data_), 0);
  EXPECT_EQ(npFileVizScanDir((path + "/none").c_str(), nullptr, 0, data_), 0);
  EXPECT_EQ(openDescriptors(), before);
}

TEST_F(FileViz, ALinkTitleThatWouldNotFitShowsTheBareName) {
  std::string path = dir_.file("names");
  mkdir(path.c_str(), 0755);
  std::string longName(200, 'n');
  makeFile(path + "/" + longName, 1);
  makeFile(path + "/short", 1);
  int last = gLastNodeID;
  NPoutputCapture out;
  npFileVizScanDir(path.c_str(), nullptr, 0, data_);
  std::map<std::string, NPnode*> pins = pinsByName(last);
  ASSERT_NE(pins[longName], nullptr);
  EXPECT_EQ(std::string(pins[longName]->textTag->title), longName);
  EXPECT_EQ(npTestCount(out.text(), "warn 7502 - file tag exceeds kNPtagTitleMax"), 1);
  ASSERT_NE(pins["short"], nullptr);
  EXPECT_EQ(pins["short"]->textTag->visibleLength, 5);

  NPnode* n = npNodeNew(kNodePin, nullptr, data_);
  n->record_id = 77;
  npFileVizSetTag(n, "/a/b/", data_);  // a separator at the end is not looked for
  EXPECT_EQ(n->record_id, 77);
  EXPECT_EQ(std::string(n->textTag->title), "<a href=\"/a/b/\">b/</a>");
}

TEST_F(FileViz, TheScanStopsAtTheNodeLimit) {
  std::string path = dir_.file("many");
  mkdir(path.c_str(), 0755);
  mkdir((path + "/f").c_str(), 0755);
  for (int i = 0; i < 10; i++) makeFile(path + "/f/" + std::to_string(i) + ".txt", 1);
  makeFile(path + "/g.txt", 1);
  int last = gLastNodeID;
  gNodeIdMax = last + 4;
  NPoutputCapture out;
  npFileVizScanDir(path.c_str(), nullptr, 0, data_);
  EXPECT_EQ(gLastNodeID, last + 4);
  EXPECT_EQ(pinsByName(last).size(), 4u);
}

TEST_F(FileViz, CommandThirteenBuildsTheProgramFoldersTree) {
  snprintf(data_->io.file.appPath, sizeof data_->io.file.appPath, "%s/", dir_.path().c_str());
  makeFile(dir_.file("one.c"), 10);
  int roots = data_->map.nodeRootCount;
  NPoutputCapture out;
  npCtrlAppCommand(kNPcmdFileViz, data_);
  std::string text = out.text();
  size_t building = text.find("Building FileViz Directory Tree");
  size_t done = text.find("FileViz Done!");
  ASSERT_NE(building, std::string::npos) << text;
  ASSERT_NE(done, std::string::npos);
  EXPECT_LT(building, done);
  ASSERT_EQ(data_->map.nodeRootCount, roots + 1);
  // the program folder's trailing '/' is not doubled in the paths
  EXPECT_EQ(std::string(data_->map.roots[roots]->textTag->title),
            "<a href=\"" + dir_.path() + "/one.c\">one.c</a>");
  npCtrlAppCommand(kNPcmdFileViz, data_);  // a second run adds a second tree
  EXPECT_EQ(data_->map.nodeRootCount, roots + 2);
}

}  // namespace
