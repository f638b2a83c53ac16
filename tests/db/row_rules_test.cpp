// A node row reads the same from a file and from a database: every column by its one rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fields.h"
#include "core/node.h"
#include "core/npdata.h"
#include "db/db_load.h"
#include "files/node_csv.h"
#include "support/fixture.h"
#include "support/node_columns.h"
#include "tests/files/files_util.h"

namespace {

class RowRules : public NPdataTest {};

TEST_F(RowRules, FileAndDatabaseRowsReadAlike) {
  struct Case {
    const char* column;
    const char* text;
    const char* written;  // what the node writes back
  };
  const Case cases[] = {
      {"selected", "-5", "0"},                   // non-negative columns: a minus gives 0
      {"shader", "-5", "-5"},                    // signed columns keep their sign
      {"geometry", "+4", "4"},
      {"proximity_mode_x", "-7", "-7"},
      {"proximity_mode_z", "3.99", "3"},         // a fraction is cut toward zero
      {"segments_x", "-2.9", "-2"},
      {"segments_y", "12", "12"},
      {"hide", "300", "44"},                     // bytes keep their low byte
      {"freeze", "1", "1"},
      {"color_r", "257", "1"},
      {"scale_x", "1e3", "1000.000000"},
      {"ratio", "-.5", "-0.500000"},
      {"texture_id", " 12", "12"},
      {"tag_mode", "abc", "0"},
      {"facet", "", "0"},
      {"samples", "2147483648", "-2147483648"},  // 32-bit wrap, as ever
  };
  NPtestRow row = NPtestRow::node(kNodePin, 900, 0, 0, 5);
  for (const Case& c : cases) row.set(c.column, c.text);
  std::string text = row.text() + "\n";

  int status = 0;
  const char* cursor = nullptr;
  NPnode* fromFile = npReadNodeRow(text.c_str(), (int)text.size(), 36, &status, &cursor, data_);
  ASSERT_NE(fromFile, nullptr) << out_->text();
  EXPECT_EQ(status, 0);

  std::vector<std::string> fields = npTestSplit(row.text(), ',');
  ASSERT_EQ(fields.size(), (size_t)kNPnodeColumnCount);
  std::vector<char*> columns;
  for (std::string& f : fields) columns.push_back(&f[0]);
  NPnode* fromDb = npNodeNew(kNodePin, nullptr, data_);
  ASSERT_NE(fromDb, nullptr);
  npdbSetNodeFromRow(fromDb, columns.data());

  std::vector<std::string> a = npTestRowColumns(fromFile, data_);
  std::vector<std::string> b = npTestRowColumns(fromDb, data_);
  const NPnodeColumnTable* table = npNodeColumns();
  for (int c = 0; c < kNPnodeColumnCount; c++) {
    if (table->columns[c].read != kNPreadField) continue;  // the ids: a node of its own each
    EXPECT_EQ(a[(size_t)c], b[(size_t)c]) << table->columns[c].name;
  }
  for (const Case& c : cases) {
    int i = npNodeColumnIndex(c.column);
    ASSERT_GE(i, 0) << c.column;
    EXPECT_EQ(a[(size_t)i], c.written) << c.column << " " << c.text;
  }
}

}  // namespace
