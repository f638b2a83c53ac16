// Window and GL settings, the overlay record and the texture record.
#pragma once

struct NPgl {
  int unused_;  // filled in by its subsystem
};

