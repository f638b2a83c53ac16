// Nodes whose every column holds a value of its own, from the node table's column table, and
// the check that a saved and loaded copy gives them back column by column.
#pragma once
#include <string>
#include <vector>

struct NPdata;
struct NPnode;

// Gives every column the readers store into a node (kNPreadField) a value of its own that no new
// node holds: ints seed * 1000 + 100 + the column, signed columns the same negated, floats
// (c + seed) % 63 + 1 sixty-fourths with alternating signs (six decimals and a FLOAT column hold
// them exactly; integral where the field's type is an int triple, as its database column is),
// bytes 2 + (seed * 16 + c) % 200.
void npTestFillColumns(NPnode* node, int seed);

// The row a node writes, split into its 94 columns (the line feed dropped).
std::vector<std::string> npTestRowColumns(NPnode* node, NPdata* data);

// A pin root R with a pin S below it and a pin C below S, S and C filled (seeds 1 and 2), and a
// link L under S pointing at R: together they hold a value other than a new node's in every
// column but size.
struct NPtestColumnScene {
  NPnode* root = nullptr;
  NPnode* s = nullptr;
  NPnode* c = nullptr;
  NPnode* link = nullptr;
};
NPtestColumnScene npTestColumnScene(NPdata* data);

// The rows of a column scene's nodes and of a new pin, taken before a save.
struct NPtestColumnRows {
  std::vector<std::string> root, s, c, link, fresh;
};
NPtestColumnRows npTestColumnRows(const NPtestColumnScene& scene, NPdata* data);

// Checks that every column but size holds a value other than a new node's in some row, and that
// the loaded copy writes every column as the original did, but for the columns the loader
// recomputes: the ids (new ones), the parent and link target ids (compared with the loaded
// parent's and target's), and the current child of a node with children (the load makes each
// child current as it adds it).
void npTestExpectColumnsBack(const NPtestColumnRows& before, const NPtestColumnScene& loaded,
                             NPdata* data);
