// Keyboard and mouse state.
#pragma once

struct NPkey {
  int unused_;  // filled in by its subsystem
};

struct NPmouse {
  int unused_;  // filled in by its subsystem
};

