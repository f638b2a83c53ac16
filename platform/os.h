// The operating-system function set and the folder listing.
#pragma once

struct NPosFuncSet {
  int unused_;  // filled in by its subsystem
};

struct NPfileInfo {
  int unused_;  // filled in by its subsystem
};

