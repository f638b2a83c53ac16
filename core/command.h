// The command dispatcher: every numbered command of the program goes through npCtrlCommand.
#pragma once

struct NPdata;
struct NPnode;

// Command codes. Several actions come as a pair: the press code starts something, the next code
// stops it (4246/4247 ... 4252/4253, each of 4278/4279 to 4300/4301, 4302/4303; 4262/4263 for OSC).
enum {
  // application commands (npCtrlAppCommand); 17, 18 and 19 do nothing
  kNPcmdOpenDialog = 1,
  kNPcmdFileOpen = 2,
  kNPcmdSaveDialog = 3,
  kNPcmdSaveScene = 4,
  kNPcmdSaveFileDialog = 5,
  kNPcmdChannelFiles = 6,
  kNPcmdSaveDialog2 = 7,
  kNPcmdScreenshot = 8,
  kNPcmdScene1 = 9,
  kNPcmdScene2 = 10,
  kNPcmdScene3 = 11,
  kNPcmdVideoCapture = 12,
  kNPcmdFileViz = 13,
  kNPcmdGitViz = 14,
  kNPcmdWebViz = 15,
  kNPcmdBrowser = 16,
  kNPcmdConsole = 20,  // a view command
  kNPcmdDatabase = 21,
  kNPcmdDatabaseUpdate = 22,
  kNPcmdAppLast = 22,

  kNPcmdHudLevel = 4242,
  kNPcmdTagMode = 4243,
  kNPcmdNew = 4244,
  kNPcmdDelete = 4245,
  kNPcmdNext = 4246,
  kNPcmdNextStop = 4247,
  kNPcmdPrev = 4248,
  kNPcmdPrevStop = 4249,
  kNPcmdChild = 4250,
  kNPcmdChildStop = 4251,
  kNPcmdParent = 4252,
  kNPcmdParentStop = 4253,
  kNPcmdCamera = 4254,
  kNPcmdGrid = 4255,
  kNPcmdPin = 4257,
  kNPcmdSelect = 4259,
  kNPcmdDeselect = 4260,
  kNPcmdSelectToggle = 4261,
  kNPcmdSelectAll = 4262,
  kNPcmdSelectNone = 4263,
  kNPcmdFlagA = 4265,
  kNPcmdFlagB = 4266,
  kNPcmdFlagC = 4267,
  kNPcmdFlagsOff = 4268,
  kNPcmdDemoFigure = 4269,
  kNPcmdDemoGrid = 4270,  // the lattice
  kNPcmdDemoSpin = 4271,
  kNPcmdDemoTree = 4272,
  kNPcmdDemo5 = 4273,
  kNPcmdDemo6 = 4274,
  kNPcmdDemo7 = 4275,
  kNPcmdDemo8 = 4276,
  kNPcmdAxes = 4277,

  kNPcmdMoveXPos = 4278,
  kNPcmdMoveXPosStop = 4279,
  kNPcmdMoveXNeg = 4280,
  kNPcmdMoveXNegStop = 4281,
  kNPcmdMoveYPos = 4282,
  kNPcmdMoveYPosStop = 4283,
  kNPcmdMoveYNeg = 4284,
  kNPcmdMoveYNegStop = 4285,
  kNPcmdMoveZPos = 4286,
  kNPcmdMoveZPosStop = 4287,
  kNPcmdMoveZNeg = 4288,
  kNPcmdMoveZNegStop = 4289,

  kNPcmdTurnYNeg = 4290,
  kNPcmdTurnYNegStop = 4291,
  kNPcmdTurnYPos = 4292,
  kNPcmdTurnYPosStop = 4293,
  kNPcmdTurnXPos = 4294,
  kNPcmdTurnXPosStop = 4295,
  kNPcmdTurnXNeg = 4296,
  kNPcmdTurnXNegStop = 4297,
  kNPcmdTurnZNeg = 4298,
  kNPcmdTurnZNegStop = 4299,
  kNPcmdTurnZPos = 4300,
  kNPcmdTurnZPosStop = 4301,

  kNPcmdScaleRate = 4302,
  kNPcmdScaleStop = 4303,
  kNPcmdSpareToggle = 4304,
  kNPcmdBackground = 4305,
  kNPcmdChannelPrev = 4307,
  kNPcmdChannelNext = 4308,
  kNPcmdPause = 4309,
  kNPcmdNormalize = 4310,
  kNPcmdShadeModel = 4311,
  kNPcmdAlphaMode = 4312,
  kNPcmdColorNext = 4313,
  kNPcmdColorPrev = 4314,
  kNPcmdAlphaUp = 4318,
  kNPcmdAlphaDown = 4319,
  kNPcmdTextureNext = 4324,
  kNPcmdTexturePrev = 4325,
  kNPcmdFreeze = 4326,
  kNPcmdHide = 4327,
  kNPcmdClearLimits = 4328,
  kNPcmdPointSize = 4331,
  kNPcmdLineWidth = 4332,
  kNPcmdSegments = 4333,
  kNPcmdShader = 4334,
  kNPcmdGeometryNext = 4335,
  kNPcmdGeometryPrev = 4336,
  kNPcmdTopoNext = 4337,
  kNPcmdTopoPrev = 4338,
  kNPcmdSetLow = 4340,
  kNPcmdSetLowOff = 4341,
  kNPcmdSetHigh = 4342,
  kNPcmdSetHighOff = 4343,
  kNPcmdFullscreen = 4344,
  kNPcmdRatio = 4345,
  kNPcmdToolNext = 4346,
  kNPcmdToolPrev = 4347,
  kNPcmdSubsample = 4348
};

// Which handler a code goes to (npCtrlCommand's routing).
enum {
  kNPcmdFamilyNone = 0,  // codes 0 and below: nothing at all
  kNPcmdFamilyApp = 1,
  kNPcmdFamilyView = 2,
  kNPcmdFamilySelect = 3,
  kNPcmdFamilyDemo = 4,
  kNPcmdFamilyNode = 5  // everything else: applied to the current node or walked
};
int npCtrlCommandFamily(int code);

// Runs one command (main thread). Refused with err 6238 until gCtrlInitialized is set.
void npCtrlCommand(int code, NPdata* data);
// Applies a node command to map.currentNode.
void npCtrlApplyToCurrent(int code, NPdata* data);
// Applies a node command to node and everything below it, children first. Links are visited
// once, from the node they start at, and never descended.
void npCtrlApplyToBranch(int code, NPnode* node, NPdata* data);

// Hands a command from any thread to the main thread; it runs at the start of the next frame.
// Refused with err 6238 (as npCtrlCommand is) until commands are enabled.
void npCtrlCommandPost(int code, NPdata* data);
// Runs the commands handed over since the last call, in the order they were posted. Called by
// the display callback at the start of each frame, on the main thread, with the scene lock held
// (the same hold as the frame's updates). Returns how many ran.
int npCtrlCommandDrain(NPdata* data);
// Commands waiting for the next drain.
int npCtrlCommandPending(void);
enum { kNPcmdQueueMax = 1024 };
