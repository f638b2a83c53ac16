// The one state record of the program and the globals beside it.
// The core layer holds the scene model: the state record, nodes and their tables, tags, fields,
// parsers, messages, selection, the palette and the per-frame motion. It includes nothing of the
// other layers but their plain record headers (*_types.h); where the scene must tell a layer
// above of something (a node released), that layer registers a hook at start-up.
// NPdata and everything inside it stays plain data: it is allocated once, zero-filled. The few
// members that other threads read are std::atomic, whose zero bytes are a valid zero.
#pragma once

#include <atomic>

#include "core/constants.h"
#include "core/node.h"
#include "core/tag.h"
#include "core/fields.h"
#include "platform/os_types.h"
#include "input/input_types.h"
#include "render/gl_types.h"
#include "files/file_types.h"
#include "channels/ch_types.h"
#include "net/net_types.h"
#include "db/db_types.h"
#include "console/console_types.h"

struct NPdata;

// The node tree and everything that indexes it.
struct NPmap {
  NPnode** roots;           // kNPnodeRootMax: 0 world, 1 main camera, 2 main grid, 3 HUD, 4.. pins
  NPnode** nodeID;          // kNPnodeMax: node by id
  NPnode** sortID;          // kNPnodeMax: node by file or database id during a load
  int* orphanParentID;      // kNPnodeMax
  int* orphanID;            // kNPnodeMax
  int orphanCount;
  int loadedCount;
  unsigned char nodesReady; // a node table load has been sorted
  unsigned char tagsReady;  // a tag table load has finished
  int nodeTotal;
  int nodeRootCount;
  int currentRootIndex;
  int tagRowCount;
  NPnode* previousNode;
  NPnode* currentNode;
  NPnode* currentCam;
  NPnode* currentGrid;
  NPnode* currentPin;
  int pinRootIndex;
  NPnode* currentHUD;
  int allSelected;

  const NPfield* nodeFields;
  const NPfield* cameraFields;
  const NPfield* pinFields;
  const NPfield* gridFields;
  const NPfield* tagFields;
  const NPfield* chMapFields;

  const char** typeMapName;  // map type names, indexed by map type
  int typeMapCount;
  NPmapItem* globalsMap;     // the start-up settings saved in the globals file
  int globalsMapCount;
  NPmapItem* oscMap;         // OSC addresses of remote buttons, faders and text inputs
  int oscMapCount;

  char hintText[kNPmsgLengthMax + 1];
};

// The message queue of the current frame; slot 0 is never used.
struct NPmsgQue {
  int queIndex;
  char que[kNPmsgQueMax][kNPmsgLengthMax + 1];
};

typedef NPosFuncSet* (*NPosFuncSetNewFn)(void);
typedef NPosFuncSet* (*NPosFuncSetHookFn)(NPosFuncSet* set);

// Everything that meets the outside.
struct NPio {
  int argc;
  char** argv;
  NPosFuncSetNewFn osFuncSetNew;
  NPosFuncSetHookFn osFuncSetHook;
  NPosFuncSet* osFuncSet;
  NPmsgQue msg;
  NPkey key;
  NPmouse mouse;
  NPgl gl;
  NPch ch;
  NPfile file;
  NPdbs dbs;
  NPgithub github;
  NPcurl curl;
  NPjsonRoot json;
  NPosc osc;
  double currentTime;
  double startTime;
  double deltaTime;
  double targetFps;
  double targetPeriod;
  int frameCount;
  unsigned char blink;
  int backgroundMode;        // 0 black, 1 white, 2 accumulate
  float background_rgba[4];
  unsigned char axisLock[3]; // x, y, z: 1 = the axis takes part
  char browserUrl[kNPurlMax];
  char githubRepo[kNPurlMax];
  int hideLevel;
  int deleteMsgCount;
  std::atomic<int> cmdMsgCount;  // read by posts from every thread
};

// Only regionNode is used: the hidden node holding the Select tool's drag rectangle.
struct NPtool {
  NPnode* regionNode;
};

struct NPctrl {
  NPtool* toolRecord[kNPtoolRecordMax];
  float rate;
  float fastRate;
  std::atomic<unsigned char> startupPrint;  // while set, posts are only printed
  int cmdValue;
};

struct NPdata {
  NPmap map;
  NPio io;
  NPctrl ctrl;
};

extern NPdata* gData;
extern unsigned char gCtrlInitialized;
extern int gLastNodeID;
