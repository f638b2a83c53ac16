// Database layer records.
#pragma once

struct NPdbs {
  int unused_;  // filled in by its subsystem
};

