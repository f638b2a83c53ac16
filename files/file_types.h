// The file record, map items and file load records.
#pragma once

struct NPfile {
  int unused_;  // filled in by its subsystem
};

struct NPmapItem {
  int unused_;  // filled in by its subsystem
};

