// The command console.
#pragma once

struct NPconsole {
  int unused_;  // filled in by its subsystem
};

