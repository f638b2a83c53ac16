// Node tables filled by hand (a database table, a file written by another program) hold values
// that GL does not take: line widths of 0 and below, texture names that name no texture, counts,
// sizes and indices far out of range. Such a scene loads and draws without a GL error, and the
// nodes keep the values they were read with.
#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/node.h"
#include "files/file_load.h"
#include "files/node_csv.h"
#include "render_fixture.h"
#include "render/nodes.h"

namespace {

// Row text by header column name, starting from a node's own row.
class NodeTable {
 public:
  explicit NodeTable(NPdata* data) : data_(data) {
    char header[kNPnodeHeaderMax];
    int n = npWriteNodeHeader(header, data);
    header_.assign(header, n > 0 ? n : 0);
    names_ = split(trimmed(header_));
  }
  const std::string& header() const { return header_; }
  // like's row with the named columns replaced; false when a name is not a column.
  bool row(NPnode* like, const std::map<std::string, std::string>& set, std::string* out) {
    char text[kNPnodeRowMax];
    int n = npWriteNodeRow(text, like, data_);
    if (n <= 0) return false;
    std::vector<std::string> fields = split(trimmed(std::string(text, n)));
    if (fields.size() != names_.size()) return false;
    for (const auto& [name, value] : set) {
      size_t c = 0;
      while (c < names_.size() && names_[c] != name) c++;
      if (c == names_.size()) return false;
      fields[c] = value;
    }
    out->clear();
    for (size_t c = 0; c < fields.size(); c++) *out += (c ? "," : "") + fields[c];
    *out += "\n";
    return true;
  }

 private:
  static std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  static std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string field;
    while (std::getline(in, field, ',')) out.push_back(field);
    return out;
  }
  NPdata* data_;
  std::string header_;
  std::vector<std::string> names_;
};

// What the draw pass must not change in a node.
struct Stored {
  float line_width, ratio;
  NPfloatXYZ scale;
  int texture_id, geometry, topo;
  NPintXYZ segments;
  bool operator==(const Stored& o) const { return memcmp(this, &o, sizeof *this) == 0; }
};
Stored stored(const NPnode* n) {
  Stored s;
  memset(&s, 0, sizeof s);
  s.line_width = n->line_width;
  s.ratio = n->ratio;
  s.scale = n->scale;
  s.texture_id = n->texture_id;
  s.geometry = n->geometry;
  s.topo = n->topo;
  s.segments = n->segments;
  return s;
}

class GLLimits : public RenderTest {
 protected:
  std::string dir_;
  void SetUp() override {
    RenderTest::SetUp();
    if (HasFatalFailure()) return;
    char pattern[] = "/tmp/qaro-gllimits.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
    RenderTest::TearDown();
  }
};

// Out-of-range values for the columns that reach GL, taken in turn by the rows.
const char* const kLineWidths[] = {"0", "-7.5", "-1e39", "1e39", "100000", "-0"};
const char* const kTextures[] = {"5000", "-1", "2147483647", "1", "0", "77"};
const char* const kRatios[] = {"0", "-1e39", "1e39", "-3", "1e30", "0.2"};
const char* const kScales[] = {"0", "-1e39", "1e39", "1e-30", "-5", "1"};
const char* const kAlphas[] = {"128", "255", "0"};
const char* const kGeometries[] = {"-3", "49", "1000", "2147483647", "-2147483648", "20"};
const char* const kTopos[] = {"99", "-4", "2147483647", "18"};
const char* const kSegments[] = {"1000000000", "-1000000000", "0", "2147483647"};
const char* const kGridSizes[] = {"1e39", "-1e39", "1e-30", "-30"};

template <size_t N>
const char* pick(const char* const (&values)[N], int k) {
  return values[(unsigned)k % N];
}

TEST_F(GLLimits, OutOfRangeValuesDrawWithoutAGLErrorAndStayStored) {
  NodeTable table(data_);
  ASSERT_FALSE(table.header().empty());
  NPnode* pin = npNodeNew(kNodePin, nullptr, data_);
  NPnode* grid = data_->map.roots[2];
  ASSERT_NE(pin, nullptr);
  ASSERT_NE(grid, nullptr);

  std::string text = table.header();
  std::string row;
  int id = 50000, record = 1, k = 0;
  std::vector<int> childIds;
  auto common = [&](std::map<std::string, std::string> set) {
    set["line_width"] = pick(kLineWidths, k);
    set["texture_id"] = pick(kTextures, k + 1);
    set["ratio"] = pick(kRatios, k + 2);
    for (const char* axis : {"scale_x", "scale_y", "scale_z"}) set[axis] = pick(kScales, k + 3);
    set["color_a"] = pick(kAlphas, k);
    set["selected"] = (k % 4) == 0 ? "1" : "0";
    set["record_id"] = std::to_string(record++);
    k++;
    return set;
  };
  // roots of every topology and bad ones, each with a child of every topology and geometry
  for (int rootTopo = 1; rootTopo < 22; rootTopo++) {
    int rootId = id++;
    std::string topo = rootTopo <= 17 ? std::to_string(rootTopo) : pick(kTopos, rootTopo);
    ASSERT_TRUE(table.row(pin,
                          common({{"id", std::to_string(rootId)}, {"parent_id", "0"},
                                  {"branch_level", "0"}, {"topo", topo},
                                  {"geometry", std::to_string(rootTopo % 20)},
                                  {"translate_x", std::to_string((rootTopo - 11) * 8)}}),
                          &row));
    text += row;
    for (int g = 0; g < 26; g++) {
      int childId = id++;
      childIds.push_back(childId);
      std::string geometry = g < 20 ? std::to_string(g) : pick(kGeometries, g);
      std::string childTopo = (g % 3) == 2 ? pick(kTopos, g) : std::to_string(1 + g % 17);
      ASSERT_TRUE(table.row(pin,
                            common({{"id", std::to_string(childId)},
                                    {"parent_id", std::to_string(rootId)},
                                    {"branch_level", "1"}, {"topo", childTopo},
                                    {"geometry", geometry},
                                    {"translate_x", std::to_string(g * 14 - 180)},
                                    {"translate_y", std::to_string(g * 7 - 90)}}),
                            &row));
      text += row;
    }
  }
  // links between the children, their lines of every width
  for (size_t i = 0; i + 27 < childIds.size(); i += 9) {
    ASSERT_TRUE(table.row(pin,
                          common({{"id", std::to_string(id++)}, {"type", "7"},
                                  {"parent_id", std::to_string(childIds[i])},
                                  {"child_id", std::to_string(childIds[i + 27])},
                                  {"branch_level", "2"}, {"topo", "0"},
                                  {"geometry", std::to_string(i % 20)}}),
                          &row));
    text += row;
  }
  // the main grid (a grid row at the top is read into it) and grids under it: line widths,
  // counts and cell sizes
  const int mainGridId = id;
  for (int g = 0; g < 9; g++) {
    auto set = common({{"id", std::to_string(id++)}, {"type", "6"},
                       {"parent_id", g ? std::to_string(mainGridId) : "0"},
                       {"branch_level", g ? "1" : "0"}, {"topo", "0"}, {"geometry", "0"}});
    for (const char* axis : {"segments_x", "segments_y", "segments_z"}) set[axis] = pick(kSegments, g);
    for (const char* axis : {"aux_a_x", "aux_a_y", "aux_a_z"}) set[axis] = pick(kGridSizes, g);
    for (const char* axis : {"scale_x", "scale_y", "scale_z"}) set[axis] = "1";
    ASSERT_TRUE(table.row(grid, set, &row));
    text += row;
  }

  std::string path = dir_ + "/handfilled.csv";
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(text.c_str(), f);
  fclose(f);

  out_->clear();
  ASSERT_EQ(npLoadFileByType(path.c_str(), data_), 0);
  npFileLoadWait();
  const int rows = record - 1;
  std::map<int, NPnode*> loaded;  // by record id
  for (int i = 0; i < kNPnodeMax; i++) {
    NPnode* n = data_->map.nodeID[i];
    if (n && n->record_id > 0 && n->record_id <= rows) loaded[n->record_id] = n;
  }
  ASSERT_EQ((int)loaded.size(), rows) << out_->text();

  // the rows really reach the pass with what GL does not take
  int flatLines = 0, noTexture = 0;
  std::map<int, Stored> before;
  for (const auto& [r, n] : loaded) {
    before[r] = stored(n);
    if (!(n->line_width > 0.0f)) flatLines++;
    if (n->texture_id != 0 && !glIsTexture((GLuint)n->texture_id)) noTexture++;
  }
  EXPECT_GT(flatLines, rows / 3);
  EXPECT_GT(noTexture, rows / 2);

  lookAt(0, -420, 160, 0, 0, 0);
  while (glGetError() != GL_NO_ERROR) {
  }
  out_->clear();
  for (int pass = 0; pass < 6; pass++) {
    SCOPED_TRACE(pass);
    data_->io.mouse.pick_mode = (pass % 3 == 2) ? kNPmodeGrid : kNPmodePin;
    npSetFullDetail(pass % 2);
    if (pass >= 4)
      pickAt(width_ / 2, height_ / 2);
    else
      drawFrame();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  }
  npSetFullDetail(0);
  EXPECT_EQ(out_->text().find("err: 2388"), std::string::npos) << out_->text();

  // no texture was made from a name that named none, so later images keep their numbers
  for (const char* name : kTextures) {
    long t = atol(name);
    if (t > 0) {
      EXPECT_FALSE(glIsTexture((GLuint)t)) << t;
    }
  }
  GLuint next = 0;
  glGenTextures(1, &next);
  EXPECT_LT(next, 77u) << "texture names skip what the pass bound";
  glDeleteTextures(1, &next);

  for (const auto& [r, n] : loaded) EXPECT_TRUE(stored(n) == before[r]) << "record " << r;
}

}  // namespace
