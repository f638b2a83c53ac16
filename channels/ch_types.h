// Channel state.
#pragma once

struct NPch {
  int unused_;  // filled in by its subsystem
};

