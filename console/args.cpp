// Command-line flags (first frame) and the help pages (before start-up). Everything here goes to
// standard output only.
#include "console/args.h"

#include <cstdlib>
#include <cstring>

#include "core/constants.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "files/file_load.h"
#include "net/osc.h"
#include "files/globals.h"
#include "platform/os.h"

#define NP_B "+------------------------------------------------------------+"
#define NP_S "|------------------------------------------------------------|"
#define NP_E "|                                                            |"

namespace {

const char* const kHelp1[] = {
    NP_B,
    "|              Qaro Console Help... DON'T PANIC!             |",
    NP_S,
    NP_E,
    "|  ?  or 'help' or '/?' to show (this) help menu             |",
    "| -f  file(path) to load ex: -f qaro0001.csv                 |",
    "| -u  URL Browser record_id path ex: \"localhost/id.html?id=\" |",
    "| -p  UDP ports Tx followed by Rx ex: -p 9000 8000           |",
    "| -o  OSC IP & ports: -o 192.168.0.11 9000 192.168.0.11 8000 |",
    "| -n  any mapItem as CSV: 'mapPath,item,element,type,value'  |",
    "| -v  display app version                                    |",
    NP_E,
    NP_S,
    "| multiple flags ex: qaro -f qaro0001.csv -o 0 9000 0 8000   |",
    NP_E,
    "| '-f' to load file qaro0001.csv                             |",
    "| '-o' with IP = 0 will autoset IP by listening to Rx port   |",
    NP_E,
    NP_S,
    NP_B,
    nullptr,
};

const char* const kHelp2[] = {
    NP_B,
    "| '-f'  File name to load, can include file path.            |",
    NP_E,
    "| ex: qaro -f qaro0001.csv                                   |",
    NP_E,
    "| On startup will load file qaro0001.csv                     |",
    "| Can also specify multiple file types and relative paths.   |",
    "| *future support for directory trees and *.* wildcards.     |",
    NP_E,
    "| ex: qaro -f map00001.jpg -f \"../usr/csv/*.*\"               |",
    NP_E,
    NP_S,
    "| '-u'  URL used for Browser Query to view by record_id      |",
    NP_E,
    "| ex: qaro -u \"http://localhost/docs/id.html?id=\"            |",
    NP_E,
    "| URL points to a web service page generated per record_id   |",
    "| Launches default browser with record_id of active node.    |",
    NP_E,
    "| ex: \"http://localhost/docs/id.html?id=42\"                  |",
    NP_E,
    NP_B,
    nullptr,
};

const char* const kHelp3[] = {
    NP_B,
    "| '-p'  Ports to use for networking such as OSC over UDP     |",
    NP_E,
    "| ex: qaro -p 9000 8000                                      |",
    NP_E,
    "| Setup a bi-directional OSC connection with Tx port = 9000  |",
    "| Autodetects Tx and Rx IP by listeing on Rx port = 8000     |",
    "| *future support planned for additional protocols.          |",
    NP_E,
    NP_S,
    "| '-o'  OSC connection TxRx with both IP's and ports.        |",
    NP_E,
    "| uses 4 parameters: TxIP TxPort RxIP RxPort                 |",
    NP_E,
    "| ex: qaro -o 192.168.0.11 9000 192.168.0.11 8000            |",
    NP_E,
    "| Can manually specify both pairs of TxRx IP and ports, or   |",
    "| set IP = 0 to autodetect IP(s) by listening on Rx port.    |",
    NP_E,
    "| ex: qaro -o 0 9000 0 8000                                  |",
    NP_E,
    NP_B,
    nullptr,
};

const char* const kHelp4[] = {
    NP_B,
    "| '-n'  Any mapItem & value, formatted as CSV row in quotes. |",
    NP_E,
    "| uses 5 parameters: mapPath item element type value         |",
    NP_E,
    "| ex: qaro -n np_gl 1 fullscreen i 0                         |",
    NP_E,
    "| Causes app to startup in a window, fullscreen = 0 for OFF  |",
    "| Note that certain parameters need double quotes!           |",
    NP_E,
    "| ex: qaro -n np_gl 1 clear_rgba ffff \"0,0.4,0,1.0\"          |",
    NP_E,
    "| Sets the background clear buffer color to a forest green.  |",
    NP_E,
    "| also see:                                                  |",
    NP_E,
    "| qaroglobals.csv for mapping global startup values.         |",
    "| qaroosc.csv for mapping data and commands to OSC Schema.   |",
    NP_E,
    NP_B,
    " - END HELP -",
    nullptr,
};

// "-h" and "--help", which every command-line user tries first.
bool isHelpDash(const char* arg) {
  return strncmp(arg, "-h", 2) == 0 || strncmp(arg, "--help", 6) == 0;
}

void printVersion(void) {
  npPrintf("%s v%d.%d.%d\n", kNPappName, kNPappVer, kNPappVerMajor, kNPappVerMinor);
}

void printHelpPage(int page) {
  for (const char* const* line = kNPhelpPage[page]; *line; line++) npPrintf("%s\n", *line);
  npPrintf("%s", kNPhelpPageEnd[page]);
}

// The arguments after index i up to the first that begins with "-" or the end.
int paramCount(int i, int argc, char** argv) {
  int n = 0;
  for (int k = i + 1; k < argc && argv[k] && argv[k][0] != '-'; k++) n++;
  return n;
}

// One "-n" map item: five parameters, or the one CSV row that the help page shows,
// 'mapPath,item,element,type,value' (the value is the rest of the row, in double quotes or not).
struct ArgMapItem {
  const char* element;
  const char* type;
  const char* value;
  char rowElement[128], rowType[16], rowValue[kNPosPathMax];  // the fields of the row form
};

// Copies the field that ends at the next comma (the last one: the rest) and moves past it.
bool rowField(const char** row, char* field, size_t size, bool last) {
  const char* start = *row;
  const char* end = last ? start + strlen(start) : strchr(start, ',');
  if (!end) return false;
  if (last && end - start >= 2 && start[0] == '"' && end[-1] == '"') {
    start++;
    end--;
  }
  size_t length = (size_t)(end - start);
  if (length >= size) return false;
  memcpy(field, start, length);
  field[length] = '\0';
  *row = *end ? end + 1 : end;
  return true;
}

bool mapRow(const char* row, ArgMapItem* item) {
  char skipped[kNPosPathMax];
  if (!(rowField(&row, skipped, sizeof skipped, false) &&  // mapPath
        rowField(&row, skipped, sizeof skipped, false) &&  // item
        rowField(&row, item->rowElement, sizeof item->rowElement, false) &&
        rowField(&row, item->rowType, sizeof item->rowType, false) &&
        rowField(&row, item->rowValue, sizeof item->rowValue, true)))
    return false;
  item->element = item->rowElement;
  item->type = item->rowType;
  item->value = item->rowValue;
  return true;
}

// The arguments "-n" at i takes, and whether they make a whole map item (then in *item).
int mapItemArgs(int i, int argc, char** argv, bool* whole, ArgMapItem* item) {
  int params = paramCount(i, argc, argv);
  *whole = false;
  if (params >= 5) {
    item->element = argv[i + 3];
    item->type = argv[i + 4];
    item->value = argv[i + 5];
    *whole = true;
    return 5;
  }
  if (params >= 1 && mapRow(argv[i + 1], item)) {
    *whole = true;
    return 1;
  }
  return i + 1 < argc && argv[i + 1] ? 1 : 0;
}

// How many arguments after flag i the flag passes over; the first frame and the OSC settings
// at start-up walk the command line alike.
int passOver(int type, int i, int argc, char** argv) {
  bool hasNext = i + 1 < argc && argv[i + 1];
  bool whole = false;
  ArgMapItem item;
  switch (type) {
    case kNPargMapItem: return mapItemArgs(i, argc, argv, &whole, &item);
    case kNPargC: return paramCount(i, argc, argv) >= 2 ? 2 : 0;
    case kNPargUrl:
    case kNPargFile: return hasNext ? 1 : 0;
    case kNPargPorts: return 2;
    case kNPargOsc: return 4;
    default: return 0;
  }
}

// A port number: digits only, 0 to 65535.
bool readPort(const char* text, int* port) {
  if (!text || !text[0]) return false;
  long v = 0;
  for (const char* p = text; *p; p++) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    if (v > 65535) return false;
  }
  *port = (int)v;
  return true;
}

// An address text for a connection: "0" or a dotted IPv4 address that fits the item.
bool isOscIp(const char* text) {
  unsigned char address[4];
  bool any = false;
  return text && strlen(text) < (size_t)kNPoscIpMax && npOscParseAddress(text, address, &any);
}

}  // namespace

const char* const* const kNPhelpPage[kNPhelpPages] = {kHelp1, kHelp2, kHelp3, kHelp4};
const char* const kNPhelpPageEnd[kNPhelpPages] = {
    "\n 'Esc' exits or 'space' continues... ",
    "\n'Esc' exits or 'space' continues... ",
    "\n'Esc' exits or 'space' continues... ",
    "\n'Esc' exits or 'Enter' to Startup... ",
};

void npPrintHelp(char** argv) {
  if (!argv || !argv[0] || !argv[1]) return;
  const char* arg = argv[1];

  if (strncmp(arg, "-v", 2) == 0) {
    printVersion();
    exit(0);
  }
  if (!(strncmp(arg, "?", 1) == 0 || strncmp(arg, "/?", 2) == 0 || strncmp(arg, "-?", 2) == 0 ||
        strncmp(arg, "help", 4) == 0 || isHelpDash(arg)))
    return;

  printVersion();
  npPrintf("\n");
  // the shared key wait counts the end of input as Esc, so nothing waits without a terminal
  for (int page = 0; page < kNPhelpPages - 1; page++) {
    printHelpPage(page);
    if (nposWaitKey() == kNPwaitKeyEsc) exit(0);
    npPrintf("\n\n");
  }
  printHelpPage(kNPhelpPages - 1);
  for (;;) {
    int key = nposWaitKey();
    if (key == kNPwaitKeyEsc) exit(0);
    if (key == kNPwaitKeyEnter) break;
  }
  npPrintf("\n");
}

int npArgType(const char* arg) {
  if (!arg) return kNPargUnknown;
  if (strncmp(arg, "-n", 2) == 0) return kNPargMapItem;
  if (strncmp(arg, "-c", 2) == 0) return kNPargC;
  if (strncmp(arg, "-f", 2) == 0) return kNPargFile;
  if (strncmp(arg, "-u", 2) == 0) return kNPargUrl;
  if (strncmp(arg, "-p", 2) == 0) return kNPargPorts;
  if (strncmp(arg, "-o", 2) == 0) return kNPargOsc;
  if (strncmp(arg, "?", 1) == 0 || strncmp(arg, "/?", 2) == 0 || strncmp(arg, "help", 4) == 0 ||
      isHelpDash(arg))
    return kNPargHelp;
  if (strncmp(arg, "-v", 2) == 0) return kNPargVersion;
  return kNPargUnknown;
}

void npApplyArgMapItems(int argc, char** argv, NPdata* data) {
  if (!argv || !data) return;
  for (int i = 1; i < argc && argv[i]; i++) {
    int type = npArgType(argv[i]);
    int params = passOver(type, i, argc, argv);
    if (type == kNPargC && params == 0) return;  // the program ends on the first frame
    bool whole = false;
    ArgMapItem item;
    if (type == kNPargMapItem && (mapItemArgs(i, argc, argv, &whole, &item), whole)) {
      // mapPath and item are not needed to find the item: its element names it
      npPrintf("flag '-n': %.64s\n", item.element);
      npSetMapItemText(item.element, item.type, item.value, data);
    }
    i += params;
  }
}

void npProcessArgs(int argc, char** argv, NPdata* data) {
  if (!argv || !data) return;
  for (int i = 1; i < argc && argv[i]; i++) {
    const char* arg = argv[i];
    int type = npArgType(arg);
    npPrintf(" c: %d  argv[%d]: %s\n  type %d\n", argc, i, arg, type);
    bool hasNext = i + 1 < argc && argv[i + 1];

    switch (type) {
      case kNPargUnknown:
        npPrintf("err 1010 - unknown console flag: %.32s\n", arg);
        break;
      case kNPargMapItem: {
        // the item was set at start-up, before the window opened (npApplyArgMapItems)
        bool whole = false;
        ArgMapItem item;
        int taken = mapItemArgs(i, argc, argv, &whole, &item);
        if (!whole) npPrintf("err 3231 - flag '-n' expects 5 parameters\n");
        i += taken;
        break;
      }
      case kNPargC:
        if (passOver(type, i, argc, argv) < 2) {
          npPrintf("err 3231 - flag '-c' expects 2 parameters\n");
          exit(1);
        }
        i += 2;
        break;
      case kNPargUrl:
        if (hasNext) {
          const char* url = argv[++i];
          size_t length = strnlen(url, kNPurlMax);
          if (length >= kNPurlMax) {
            npPrintf("err 3239 - flag '-u' URL longer than %d characters, not used\n",
                     kNPurlMax - 1);
          } else {
            memcpy(data->io.browserUrl, url, length);
            data->io.browserUrl[length] = '\0';
          }
        } else {
          npPrintf("err 3238 - flag '-u' expects a URL parameter\n");
        }
        break;
      case kNPargFile:
        // motion holds back until the load has read what it is; the loader clears the flag
        // again when its last load ends, whatever the file held
        if (hasNext) {
          data->io.file.loading = 1;
          npLoadFileByType(argv[++i], data);
        } else {
          npPrintf("err 3238 - flag '-f' expects a file-path name\n");
        }
        break;
      case kNPargPorts:
      case kNPargOsc:
        i += passOver(type, i, argc, argv);  // applied at start-up (npProcessOscArgs)
        break;
      default:
        break;  // help and version act only as the first argument, before start-up
    }
  }
}

void npProcessOscArgs(int argc, char** argv, NPdata* data) {
  if (!argv || !data) return;
  NPoscItem* item = &data->io.osc.items[0];
  for (int i = 1; i < argc && argv[i]; i++) {
    int type = npArgType(argv[i]);
    if (type == kNPargPorts) {
      int tx = 0, rx = 0;
      if (i + 2 < argc && readPort(argv[i + 1], &tx) && readPort(argv[i + 2], &rx)) {
        item->tx_port = tx;
        item->rx_port = rx;
      } else {
        npPrintf("err 3240 - flag '-p' expects TxPort RxPort, each 0 to 65535; OSC ports kept\n");
      }
    } else if (type == kNPargOsc) {
      int tx = 0, rx = 0;
      if (i + 4 < argc && isOscIp(argv[i + 1]) && readPort(argv[i + 2], &tx) &&
          isOscIp(argv[i + 3]) && readPort(argv[i + 4], &rx)) {
        snprintf(item->tx_ip, sizeof item->tx_ip, "%s", argv[i + 1]);
        item->tx_port = tx;
        snprintf(item->rx_ip, sizeof item->rx_ip, "%s", argv[i + 3]);
        item->rx_port = rx;
      } else {
        npPrintf(
            "err 3241 - flag '-o' expects TxIP TxPort RxIP RxPort (IP 0 or a.b.c.d, ports 0 to "
            "65535); OSC settings kept\n");
      }
    }
    i += passOver(type, i, argc, argv);
  }
}
