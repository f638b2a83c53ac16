// Field tables and value types.
#pragma once

struct NPfield {
  int id;
  int type;
  const char* name;
  const char* desc;
};
