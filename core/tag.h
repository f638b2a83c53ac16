// Text tags, record tags and the tag store.
#pragma once

struct NPtextTag {
  int unused_;  // filled in by its subsystem
};

struct NPrecordTag {
  int unused_;  // filled in by its subsystem
};

struct NPtags {
  int unused_;  // filled in by its subsystem
};

void npInitTags(NPtags* tags);
void npInitTextTag(NPtextTag* tag);
