#include "db/db.h"

void npdbUpdate(NPdata* data) {
  (void)data;
  // filled by the db subsystem
}
