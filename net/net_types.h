// OSC, GitHub, libcurl and JSON records.
#pragma once

struct NPosc {
  int unused_;  // filled in by its subsystem
};

struct NPgithub {
  int unused_;  // filled in by its subsystem
};

struct NPcurl {
  int unused_;  // filled in by its subsystem
};

struct NPjsonRoot {
  int unused_;  // filled in by its subsystem
};

