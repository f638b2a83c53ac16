// Limits and codes shared by every subsystem. A subsystem's own constants live in its headers.
#pragma once

#define kNPappName "Qaro+Vu"
#define kNPappVer 0
#define kNPappVerMajor 205
#define kNPappVerMinor 1

// Capacities of the node, root and id tables; ids run from 1 to kNPnodeMax - 1.
enum { kNPnodeMax = 4002200, kNPnodeRootMax = 4002200, kNPlinkQueMax = 4002200 };

enum { kNPmsgQueMax = 250, kNPmsgLengthMax = 255 };
enum { kNPurlMax = 4096, kNPpathMax = 4096 };
enum { kNPtoolRecordMax = 256 };
enum { kNPfileBlockSize = 8 * 1024 * 1024 };

// Message levels of npPostMsg.
enum {
  kNPmsgStartup = 0,
  kNPmsgErr = 1,
  kNPmsgWarn = 2,
  kNPmsgSilent = 3,
  kNPmsgStatus = 7,
  kNPmsgConsole = 8,
  kNPmsgTool = 9,
  kNPmsgFile = 11,
  kNPmsgWindow = 12,
  kNPmsgDB = 13,
  kNPmsgOsc = 14
};

// Node types.
enum {
  kNodeDefault = 0,
  kNodeCamera = 1,
  kNodeVideo = 2,
  kNodeType3 = 3,
  kNodeType4 = 4,
  kNodePin = 5,
  kNodeGrid = 6,
  kNodeLink = 7,
  kNodeHUD = 8
};

// Map types: the kind of table a file or map holds.
enum {
  kNPmapGlobals = 35,
  kNPmapNode = 36,
  kNPmapTag = 37,
  kNPmapChannel = 38,
  kNPmapTrack = 39,
  kNPmapGL = 40,
  kNPmapCSV = 41,
  kNPmapJSON = 42,
  kNPmapXML = 43,
  kNPmapKML = 44,
  kNPmapOSC = 45,
  kNPmapSNMP = 46
};
