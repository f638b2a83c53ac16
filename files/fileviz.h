// FileViz: the folder tree under the program's folder as pins. Folders become rods that carry
// their entries; files are shaped and coloured by their kind and size; every pin's tag links to
// its path.
#pragma once

struct NPdata;
struct NPnode;
struct NPfileInfo;

// Adds a pin for every entry of the folder under parent (NULL: each becomes a new root) and
// enters subfolders below kNPfileVizLevelMax. Symbolic links are never entered. count is the
// running entry count of the caller. 1, or 0 when the folder cannot be listed or is empty.
int npFileVizScanDir(const char* path, NPnode* parent, int count, NPdata* data);

// The pin of the listing's current entry of folder path; NULL at the node limit.
NPnode* npFileVizNewNode(NPnode* parent, const char* path, NPfileInfo* info, NPdata* data);

// Gives the pin its tag: a link to the entry's path showing the entry's name, or the bare name
// (with warn 7502) when the link would not fit a title.
void npFileVizSetTag(NPnode* node, const char* path, NPdata* data);
