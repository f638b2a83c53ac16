#include "db/db.h"

void npdbInit(NPdata* data) {
  (void)data;
  // filled by the db subsystem
}

void npdbStart(NPdata* data) {
  (void)data;
  // filled by the db subsystem
}

void npdbUpdate(NPdata* data) {
  (void)data;
  // filled by the db subsystem
}

void npdbClose(NPdata* data) {
  (void)data;
  // filled by the db subsystem
}
