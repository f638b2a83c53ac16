// Command-line flags on the first frame, and the help pages before start-up.
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/init.h"
#include "console/args.h"
#include "core/msg.h"
#include "files/file_load.h"
#include "platform/os.h"
#include "support/fixture.h"
#include "support/run_folder.h"

// A macro and not a constant, so that it joins the string literals next to it at compile time.
#define NP_TEST_B "+------------------------------------------------------------+"

namespace {

// Owns the argument strings and the pointer array built on them. A copied Argv would hold pointers
// into the strings of the original, so the tests build it in place.
struct Argv {
  explicit Argv(std::vector<std::string> args) : texts(std::move(args)) {
    texts.insert(texts.begin(), "qaro");
    // The pointers are taken after the program name is inserted, since inserting moves the strings
    // and would leave earlier pointers wrong.
    for (std::string& t : texts) ptrs.push_back(&t[0]);
    // The closing NULL follows the convention for main's argv and is not counted by argc.
    ptrs.push_back(nullptr);
  }
  int argc() const { return (int)texts.size(); }
  char** argv() { return ptrs.data(); }
  std::vector<std::string> texts;
  std::vector<char*> ptrs;
};

std::string npTestFile(const std::string& name, const std::string& text) {
  std::string path = testing::TempDir() + name;
  FILE* f = fopen(path.c_str(), "w");
  if (f) {
    fputs(text.c_str(), f);
    fclose(f);
  }
  // The path is returned even if the file could not be written, and the test then fails where it
  // expects the load to be reported.
  return path;
}

int npCount(const std::string& text, const std::string& what) {
  int n = 0;
  // The search goes on one character after each hit, so overlapping matches are counted too.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

}  // namespace

class ArgsTest : public NPdataTest {
 protected:
  // Runs the first frame's flags; gives what they printed, once any load has ended.
  std::string process(std::vector<std::string> args) {
    // The arguments live only until this method returns. The wait for the load below keeps them in
    // place while a load started by "-f" may be running, and lets its messages reach the captured
    // text.
    Argv a(std::move(args));
    out_->clear();
    npProcessArgs(a.argc(), a.argv(), data_);
    npFileLoadWait();
    return out_->text();
  }
};

TEST(ArgType, ByTheirFirstCharacters) {
  // "-f", "-v" and "help" match as beginnings, so "-files", "-vx" and "helpme" count, while "hel"
  // and "--hel" are too short to match anything.
  struct { const char* arg; int type; } cases[] = {
      {"-n", 1}, {"-c", 2}, {"-u", 3}, {"-f", 4}, {"-files", 4}, {"-p", 5}, {"-o", 6},
      {"?", 7},  {"?x", 7}, {"/?", 7}, {"help", 7}, {"helpme", 7}, {"-v", 8}, {"-vx", 8},
      {"-h", 7}, {"--help", 7}, {"-?", 0}, {"x", 0},  {"", 0},   {"-", 0},   {"hel", 0},
      {"--hel", 0}, {"--", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(npArgType(c.arg), c.type) << c.arg;
}

TEST_F(ArgsTest, EachArgumentIsEchoedWithItsType) {
  // Five arguments with the program name. "-p" takes the two after it, so the next one echoed is
  // argv[4].
  std::string out = process({"-p", "9000", "8000", "x"});
  EXPECT_NE(out.find(" c: 5  argv[1]: -p\n  type 5\n"), std::string::npos);
  EXPECT_NE(out.find(" c: 5  argv[4]: x\n  type 0\n"), std::string::npos);
  EXPECT_EQ(out.find("argv[2]"), std::string::npos);  // parameters are not flags
  EXPECT_NE(out.find("err 1010 - unknown console flag: x\n"), std::string::npos);
}

TEST_F(ArgsTest, UnknownFlagIsQuotedToThirtyTwoCharacters) {
  std::string out = process({std::string(40, 'z')});
  EXPECT_NE(out.find("err 1010 - unknown console flag: " + std::string(32, 'z') + "\n"),
            std::string::npos);
}

TEST_F(ArgsTest, FiveMapItemParametersThenAFile) {
  std::string tags = npTestFile("args_tags.csv",
                                "id,record_id,table_id,title,description\n1,5,0,Five,d\n");
  // The values a to e are no valid map item, but the first frame checks only that five are there.
  // The "-f" after them is reached at the right place.
  std::string out = process({"-n", "a", "b", "c", "d", "e", "-f", tags});
  EXPECT_EQ(out.find("err"), std::string::npos) << out;
  EXPECT_NE(out.find("File Open: " + tags), std::string::npos) << out;
  EXPECT_NE(out.find("Total Tags: 1"), std::string::npos) << out;
}

TEST_F(ArgsTest, TooFewMapItemParametersPassOverOne) {
  std::string tags = npTestFile("args_tags2.csv",
                                "id,record_id,table_id,title,description\n1,5,0,Five,d\n");
  // Four arguments follow "-n", one too few. The walk then skips a alone, reports b as unknown and
  // finds "-f" again, so one bad flag does not swallow the rest of the line.
  std::string out = process({"-n", "a", "b", "-f", tags});
  EXPECT_NE(out.find("err 3231 - flag '-n' expects 5 parameters\n"), std::string::npos);
  EXPECT_EQ(out.find("argv[2]: a"), std::string::npos);  // a is passed over
  EXPECT_NE(out.find("err 1010 - unknown console flag: b\n"), std::string::npos);
  EXPECT_NE(out.find("File Open: " + tags), std::string::npos) << out;
}

TEST_F(ArgsTest, MapItemAsTheOneCsvRowTheHelpPageShows) {
  std::string tags = npTestFile("args_tags7.csv",
                                "id,record_id,table_id,title,description\n1,5,0,Five,d\n");
  // A single argument with the five fields joined by commas counts as complete, so the walk moves
  // on by one argument and not by five.
  std::string out = process({"-n", "np_gl,1,fullscreen,i,0", "-f", tags});
  EXPECT_EQ(out.find("err"), std::string::npos) << out;
  EXPECT_NE(out.find("File Open: " + tags), std::string::npos) << out;
  // a row short of its five fields is no map item: the one argument is passed over
  out = process({"-n", "np_gl,1,fullscreen", "x"});
  EXPECT_NE(out.find("err 3231 - flag '-n' expects 5 parameters\n"), std::string::npos) << out;
  EXPECT_NE(out.find("err 1010 - unknown console flag: x\n"), std::string::npos) << out;
}

TEST_F(ArgsTest, MapItemFlagLastOnTheLine) {
  // With nothing after the flag, the walk has to report the error and end without looking for an
  // argument to skip.
  std::string out = process({"-n"});
  EXPECT_NE(out.find("err 3231 - flag '-n' expects 5 parameters\n"), std::string::npos);
}

// "-n" sets its map item at start-up, as a globals file's row would, so a window setting decides
// how the window opens; the first frame then passes its five parameters over.
TEST(MapItemFlag, SetsItsItemAtStartUpAsAGlobalsFileRowWould) {
  // The numbers in each case are the settings expected after start-up. Where a case leaves an item
  // alone they are the defaults: fullscreen 1, position 40,40 and green 0.
  struct Case {
    std::vector<const char*> args;
    int fullscreen, x, y;
    float green;
    const char* printed;  // "" for nothing of the kind
  } cases[] = {
      {{"-n", "np_gl", "1", "fullscreen", "i", "0"}, 0, 40, 40, 0.0f, "flag '-n': fullscreen\n 0\n"},
      {{"-n", "np_gl", "1", "fullscreen", "i", "0", "-n", "np_gl", "1", "position_xy", "ii",
        "100,120", "-n", "np_gl", "1", "background_rgba", "ffff", "0,0.4,0,1.0"},
       0, 100, 120, 0.4f, ""},
      // the flags are walked as the first frame walks them: "-f" takes the next argument
      {{"-f", "-n", "np_gl", "1", "fullscreen", "i", "0"}, 1, 40, 40, 0.0f, ""},
      {{"-p", "1", "2", "-n", "np_gl", "1", "fullscreen", "i", "0"}, 0, 40, 40, 0.0f, ""},
      {{"-n", "np_gl", "1", "fullscreen", "-n", "np_gl", "1", "fullscreen", "i", "0"}, 0, 40, 40,
       0.0f, ""},
      // a value out of range or unreadable, and an unknown element, change nothing
      {{"-n", "np_gl", "1", "fullscreen", "i", "7"}, 1, 40, 40, 0.0f,
       "warn 8335 - bad or out of range value for fullscreen: 7, kept\n"},
      {{"-n", "np_gl", "1", "position_xy", "ii", "abc"}, 1, 40, 40, 0.0f, "warn 8335"},
      {{"-n", "np_gl", "1", "no_such", "i", "0"}, 1, 40, 40, 0.0f,
       "warn 8324 - unknown npMapItemPtr element\n"},
      {{"-n", "np_gl", "1", "fullscreen", "q", "0"}, 1, 40, 40, 0.0f,
       "err 8333 - unknown type tag: q\n"},
      // the one-argument row of the help page; the value is the rest, quoted or not
      {{"-n", "np_gl,1,fullscreen,i,0"}, 0, 40, 40, 0.0f, "flag '-n': fullscreen\n"},
      {{"-n", "np_gl,1,position_xy,ii,100,120", "-n", "np_gl,1,background_rgba,ffff,\"0,0.4,0,1.0\""},
       1, 100, 120, 0.4f, ""},
      {{"-n", "np_gl,1,fullscreen,i"}, 1, 40, 40, 0.0f, ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const char* a : c.args) line += std::string(a) + " ";
    SCOPED_TRACE(line);
    // Each case starts up in its own child process, so no setting carries over to the next. The
    // arguments are stored in data->io before npInitSubsystems, which applies the "-n" items. The
    // child exits with 0 when the settings and the printed text match, and otherwise prints what
    // it found and exits with 3.
    EXPECT_EXIT(
        {
          NPtestArgs args;
          std::vector<std::string> texts(c.args.begin(), c.args.end());
          texts.insert(texts.begin(), "qaro");
          std::vector<char*> argv;
          for (std::string& t : texts) argv.push_back(&t[0]);
          argv.push_back(nullptr);
          std::string printed;
          NPdata* data = npTestInitData(args);
          data->io.argc = (int)texts.size();
          data->io.argv = argv.data();
          {
            NPoutputCapture capture;
            npInitSubsystems(data);
            printed = capture.text();
          }
          NPgl* gl = &data->io.gl;
          bool good = gl->fullscreen == c.fullscreen && gl->position_xy.x == c.x &&
                      gl->position_xy.y == c.y &&
                      std::fabs(data->io.background_rgba[1] - c.green) < 1e-6f &&
                      printed.find(c.printed) != std::string::npos;
          if (!good)
            fprintf(stderr, "fullscreen %d at %d,%d green %f\n%s", gl->fullscreen,
                    gl->position_xy.x, gl->position_xy.y, data->io.background_rgba[1],
                    printed.c_str());
          _exit(good ? 0 : 3);  // no leak check: the record stays in use
        },
        testing::ExitedWithCode(0), "");
  }
}

TEST_F(ArgsTest, TheFirstFramePassesACompleteMapItemOverQuietly) {
  // The item on the line would set fullscreen to 0, so a first frame that applied it again would
  // change this 1.
  data_->io.gl.fullscreen = 1;
  std::string out = process({"-n", "np_gl", "1", "fullscreen", "i", "0"});
  // The whole output is compared, so a warning, or an echo of one of the five parameters, would
  // fail the test.
  EXPECT_EQ(out, " c: 7  argv[1]: -n\n  type 1\n");
  EXPECT_EQ(data_->io.gl.fullscreen, 1) << "set once, at start-up";
}

TEST_F(ArgsTest, TwoCParametersThenAFile) {
  std::string tags = npTestFile("args_tags3.csv",
                                "id,record_id,table_id,title,description\n1,5,0,Five,d\n");
  // "-c" takes a and b without using them as flags, and the file after them still loads.
  std::string out = process({"-c", "a", "b", "-f", tags});
  EXPECT_EQ(out.find("err"), std::string::npos) << out;
  EXPECT_NE(out.find("File Open: " + tags), std::string::npos) << out;
}

TEST_F(ArgsTest, CWithoutItsParametersEndsTheProgramBeforeAnythingLoads) {
  std::string tags = npTestFile("args_tags4.csv",
                                "id,record_id,table_id,title,description\n1,5,0,Five,d\n");
  // The output goes to stderr because that is what the exit test matches. The $ at the end of the
  // pattern demands that nothing follows the error, so the file after "-c" was not opened, and
  // exit code 5 would show that npProcessArgs had returned.
  EXPECT_EXIT(
      {
        npSetOutput(stderr);
        Argv a({"-c", "a", "-f", tags});
        npProcessArgs(a.argc(), a.argv(), data_);
        npFileLoadWait();
        exit(5);  // not reached
      },
      testing::ExitedWithCode(1), "err 3231 - flag '-c' expects 2 parameters\n$");
  EXPECT_EXIT(
      {
        npSetOutput(stderr);
        Argv a({"-c"});
        npProcessArgs(a.argc(), a.argv(), data_);
        exit(5);
      },
      testing::ExitedWithCode(1), "err 3231 - flag '-c' expects 2 parameters");
}

TEST_F(ArgsTest, PortsAsTheLastTwoArgumentsEndQuietly) {
  // The second port is missing, and still no error is printed and 9000 is not taken for an unknown
  // flag. The exact comparison shows both, and "-o" with two of its four values behaves the same.
  std::string out = process({"-p", "9000"});
  EXPECT_EQ(out, " c: 3  argv[1]: -p\n  type 5\n");
  out = process({"-o", "0", "9000"});
  EXPECT_EQ(out, " c: 4  argv[1]: -o\n  type 6\n");
}

TEST_F(ArgsTest, OscTakesFourParametersWhateverTheyAre) {
  // The four values look like flags and "-c" is a real one, but they are passed over by count. The
  // single error is the one for zz, the fifth argument after "-o".
  std::string out = process({"-o", "-a", "-b", "-c", "-d", "zz"});
  EXPECT_EQ(npCount(out, "err"), 1) << out;
  EXPECT_NE(out.find("unknown console flag: zz"), std::string::npos);
}

TEST_F(ArgsTest, FilesCountsAsTheFileFlag) {
  std::string tags = npTestFile("args_tags5.csv",
                                "id,record_id,table_id,title,description\n1,5,0,Five,d\n");
  std::string out = process({"-files", tags});
  EXPECT_NE(out.find("  type 4\n"), std::string::npos);
  EXPECT_NE(out.find("File Open: " + tags), std::string::npos) << out;
}

TEST_F(ArgsTest, FileFlagWithoutAPath) {
  std::string out = process({"-f"});
  EXPECT_NE(out.find("err 3238 - flag '-f' expects a file-path name\n"), std::string::npos);
}

TEST_F(ArgsTest, FileThatIsNotANodeTableLeavesNoLoadingFlag) {
  std::string tags = npTestFile("args_tags6.csv",
                                "id,record_id,table_id,title,description\n1,5,0,Five,d\n");
  std::string image = npTestFile("args_image.jpg", "not really an image");
  // The paths are a tag file, a file that is no real image and one that does not exist. A loading
  // flag left set by one of them would make the program look busy after the load had ended.
  for (const std::string& path : {tags, image, testing::TempDir() + "missing.csv"}) {
    process({"-f", path});
    EXPECT_EQ(data_->io.file.loading.load(), 0) << path;
  }
}

TEST_F(ArgsTest, HelpFlagsLaterOnTheLine) {
  // Later on the line these flags are accepted without an error. "-?" has type 0 here and is
  // reported as unknown, although npPrintHelp takes it as a first argument.
  std::string out = process({"help", "?", "-v", "-h", "--help"});
  EXPECT_EQ(out.find("err"), std::string::npos) << out;
  out = process({"-?"});
  EXPECT_NE(out.find("err 1010 - unknown console flag: -?\n"), std::string::npos);
}

TEST_F(ArgsTest, UrlIsCopiedAndTheLastOneWins) {
  // The strings passed in are gone once process returns, so reading browserUrl afterwards relies
  // on the text having been copied.
  process({"-u", "http://a.example/?id=", "-u", "http://b.example/rec?id="});
  EXPECT_STREQ(data_->io.browserUrl, "http://b.example/rec?id=");
  std::string out = process({"-u"});
  EXPECT_NE(out.find("err 3238 - flag '-u' expects a URL parameter\n"), std::string::npos);
  // A "-u" with no parameter leaves the earlier address in place.
  EXPECT_STREQ(data_->io.browserUrl, "http://b.example/rec?id=");
}

TEST_F(ArgsTest, UrlTooLongIsRefused) {
  std::string fits = "http://x/" + std::string(kNPurlMax - 1 - 9, 'a');
  process({"-u", fits});
  EXPECT_EQ(std::string(data_->io.browserUrl), fits);

  std::string tooLong = fits + "b";
  std::string out = process({"-u", tooLong, "-p"});
  EXPECT_NE(out.find("err 3239"), std::string::npos) << out.substr(0, 200);
  // An address that is too long is refused as a whole: the old one stays, and no shortened form is
  // stored.
  EXPECT_EQ(std::string(data_->io.browserUrl), fits);
  EXPECT_NE(out.find("argv[3]: -p"), std::string::npos);  // the URL is still passed over
}

TEST_F(ArgsTest, NeverReadsPastArgc) {
  // entries after argc are not arguments, even when the array goes on
  Argv a({"-f", "-u", "-n", "-c"});
  // This test calls npProcessArgs itself, since process passes the true argument count and here
  // the count has to be smaller than the array.
  out_->clear();
  // A count of 2 covers the program name and "-f". Taking "-u" as the path, or as the next flag,
  // would mean reading past argc.
  npProcessArgs(2, a.argv(), data_);  // only "-f", without its path
  std::string out = out_->text();
  EXPECT_NE(out.find("err 3238 - flag '-f' expects a file-path name\n"), std::string::npos);
  EXPECT_EQ(out.find("argv[2]"), std::string::npos);
}

// -- help pages --

class HelpTest : public ::testing::Test {
 protected:
  // Keys come from a pipe holding keys; nothing else is ever written to it.
  void keys(const std::string& k) {
    // The keys are written before anything reads them, which works because a few bytes fit in the
    // pipe's buffer. Closing the write end makes the reader meet end of input after the last key,
    // so it cannot block.
    int fd[2];
    ASSERT_EQ(pipe(fd), 0);
    ASSERT_EQ(write(fd[1], k.data(), k.size()), (ssize_t)k.size());
    close(fd[1]);
    nposSetKeyInput(fd[0]);
  }
  // For flags and keys that let npPrintHelp return. Where it ends the program, the tests call it
  // in a child process.
  std::string help(const char* flag) {
    Argv a({flag});
    NPoutputCapture out;
    npPrintHelp(a.argv());
    return out.text();
  }
};

TEST_F(HelpTest, EveryFrameLineIs62Characters) {
  int lines = 0;
  for (int page = 0; page < kNPhelpPages; page++) {
    // Each page is a list of lines closed by a NULL.
    for (const char* const* line = kNPhelpPage[page]; *line; line++) {
      if ((*line)[0] == '|' || (*line)[0] == '+') {
        EXPECT_EQ(strlen(*line), 62u) << *line;
        lines++;
      }
    }
  }
  // The four pages have 84 frame lines together. A line that lost its opening character would slip
  // past the length check above, and this count catches it.
  EXPECT_EQ(lines, 20 + 22 + 22 + 20);
}

TEST_F(HelpTest, PagesThenEnterStartsTheProgram) {
  // The two spaces and the newline turn the first three pages. On the last page x and q are
  // ignored, and the carriage return counts as Enter and lets npPrintHelp return.
  keys("  \nxq\r");  // any key turns a page; on the last only Enter (or Esc) counts
  std::string out = help("help");
  // rfind with position 0 can match only at the start, so this checks that the text begins with
  // the version and the top of the frame.
  EXPECT_EQ(out.rfind("Qaro+Vu v0.205.1\n\n" NP_TEST_B "\n", 0), 0u) << out.substr(0, 100);
  EXPECT_NE(out.find("|              Qaro Console Help... DON'T PANIC!             |\n"),
            std::string::npos);
  EXPECT_NE(out.find(NP_TEST_B "\n\n 'Esc' exits or 'space' continues... \n\n" NP_TEST_B "\n"
                     "| '-f'  File name to load"),
            std::string::npos);
  EXPECT_NE(out.find("| '-p'  Ports to use"), std::string::npos);
  EXPECT_NE(out.find(NP_TEST_B "\n - END HELP -\n\n'Esc' exits or 'Enter' to Startup... "),
            std::string::npos);
  // Three prompts for four pages, as the last page has a prompt of its own.
  EXPECT_EQ(npCount(out, "continues... "), 3);
}

TEST_F(HelpTest, EscOnAnyPageEndsTheProgram) {
  const char* flags[] = {"?", "/?", "-?", "help", "-h", "--help"};
  // The sets press Esc on the first, second, third and last page, the last one after two keys that
  // are ignored there.
  const char* keySets[] = {"\033", " \033", "  \033", "   ab\033"};
  for (const char* flag : flags) {
    for (const char* k : keySets) {
      SCOPED_TRACE(std::string(flag) + " keys " + std::to_string(strlen(k)));
      // The pipe is set up inside the child, so the key input of the test process stays as it was.
      EXPECT_EXIT(
          {
            keys(k);
            npSetOutput(stderr);
            Argv a({flag});
            npPrintHelp(a.argv());
            exit(5);  // not reached
          },
          testing::ExitedWithCode(0), "Qaro Console Help");
    }
  }
}

TEST_F(HelpTest, EndOfInputCountsAsEsc) {
  // The input ends on the first page, on the second, on the last, and on the last after ignored
  // keys. A last page that waited for Enter alone would loop here without end.
  for (const char* k : {"", " ", "   ", "   xyz"}) {
    EXPECT_EXIT(
        {
          keys(k);
          npSetOutput(stderr);
          Argv a({"help"});
          npPrintHelp(a.argv());
          exit(5);
        },
        testing::ExitedWithCode(0), "");
  }
}

TEST_F(HelpTest, VersionFlagPrintsTheVersionAndEnds) {
  // The pattern is anchored at both ends, so the version line is the whole output and no help page
  // follows it.
  for (const char* flag : {"-v", "-vx"}) {
    EXPECT_EXIT(
        {
          npSetOutput(stderr);
          Argv a({flag});
          npPrintHelp(a.argv());
          exit(5);
        },
        testing::ExitedWithCode(0), "^Qaro\\+Vu v0\\.205\\.1\n$");
  }
}

TEST_F(HelpTest, OtherFirstArgumentsReturnAtOnce) {
  // No keys are set for these flags: npPrintHelp has to print nothing and return without asking
  // for one.
  for (const char* flag : {"-f", "x", "-u", "hel", ""}) {
    EXPECT_EQ(help(flag), "") << flag;
  }
}

TEST(HelpBinary, HelpWithoutATerminalEndsAtOnce) {
  NPrunResult r = npTestRun(npTestQaroBinary(), {"help"}, "", 20.0);
  EXPECT_FALSE(r.killed);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Qaro Console Help"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Starting..."), std::string::npos);  // ended before start-up
  // End of input at the first prompt counts as Esc, so the second page is not reached.
  EXPECT_EQ(npCount(r.out, "continues... "), 1);
}

TEST(HelpBinary, DashHAndDashDashHelpShowTheHelpInsteadOfStarting) {
  // Both flags are tried on the real program, where "Starting..." in the output would mean that
  // start-up had begun.
  for (const char* flag : {"-h", "--help"}) {
    NPrunResult r = npTestRun(npTestQaroBinary(), {flag}, "", 20.0);
    EXPECT_FALSE(r.killed) << flag;
    EXPECT_EQ(r.status, 0) << flag;
    EXPECT_NE(r.out.find("Qaro Console Help"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("err 1010"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Starting..."), std::string::npos) << r.out;
  }
}

TEST(HelpBinary, VersionFlag) {
  NPrunResult r = npTestRun(npTestQaroBinary(), {"-v"}, "", 20.0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Qaro+Vu v0.205.1\n");
}

// -- a scene named on the command line --

#include "core/node.h"
#include "files/node_csv.h"

// A scene of two pin trees, written by the program's own node table writer.
static std::string npTestScene(const std::string& name, NPdata* data, int* pins) {
  // The first tree has a root and two children, the second a root and one child, which makes the
  // five pins reported. The nodes stay in data after the file is written.
  NPnode* a = npNodeNew(kNodePin, nullptr, data);
  npNodeNew(kNodePin, a, data);
  npNodeNew(kNodePin, a, data);
  NPnode* b = npNodeNew(kNodePin, nullptr, data);
  npNodeNew(kNodePin, b, data);
  *pins = 5;
  std::string path = testing::TempDir() + name;
  EXPECT_EQ(npWriteNodeFile(path.c_str(), data), 1);
  return path;
}

TEST_F(ArgsTest, FileFlagLoadsANodeTable) {
  int pins = 0;
  std::string path = npTestScene("args_scene.csv", data_, &pins);
  // The counts are taken after npTestScene, because the pins it made are still in the map and the
  // load adds its nodes to them.
  int roots = data_->map.nodeRootCount;
  int total = data_->map.nodeTotal;
  std::string out = process({"-f", path});
  EXPECT_NE(out.find("CSV node table"), std::string::npos) << out;
  EXPECT_EQ(data_->map.nodeRootCount, roots + 2);
  EXPECT_GE(data_->map.nodeTotal, total + pins);
  EXPECT_EQ(data_->io.file.loading.load(), 0);
}

TEST(StartupFile, SceneOnTheCommandLineLoadsOnceTheWindowIsUp) {
  NPtestArgs args;
  // This record serves only to write the scene file. The program under test runs as a separate
  // process and reads that file itself.
  NPdata* data = npTestInitData(args);
  int pins = 0;
  std::string path = npTestScene("startup_scene.csv", data, &pins);

  NPrunFolder run;
  ASSERT_TRUE(run.ok()) << run.error();
  // The run is stopped once "sync time:" appears or after 60 seconds. A program that had ended by
  // itself would give its own exit status and not -1.
  NPrunResult r = npTestRun(run.program(), {"-f", path}, "sync time:", 60.0);
  EXPECT_EQ(r.status, -1) << r.out;  // still running its main loop when stopped
  size_t ready = r.out.find("System Ready...");
  size_t flag = r.out.find(" c: 3  argv[1]: -f\n  type 4\n");
  size_t nodes = r.out.find("CSV node table");
  size_t synced = r.out.find("sync time:");
  // These are assertions because npos is the largest size_t, and a missing text would make the
  // order checks below pass or fail for the wrong reason.
  ASSERT_NE(ready, std::string::npos) << r.out;
  ASSERT_NE(flag, std::string::npos) << r.out;
  ASSERT_NE(nodes, std::string::npos) << r.out;
  ASSERT_NE(synced, std::string::npos) << r.out;
  EXPECT_LT(ready, flag);  // the flags run on the first frame, after the window opened
  EXPECT_LT(flag, nodes);
  // No error but the database layer's report that no server answers at the default address.
  std::string rest;
  size_t start = 0;
  while (start < r.out.size()) {
    size_t end = r.out.find('\n', start);
    // The output may be cut off in the middle of a line when the program is stopped, so the last
    // piece can lack its newline.
    if (end == std::string::npos) end = r.out.size();
    std::string line = r.out.substr(start, end - start);
    // The two lines of the database report are left out, one matched by its beginning and the
    // other in full, and what remains is searched for errors.
    if (line.rfind("mysql err: ", 0) != 0 && line != "err 5468 - failed to connect DB server")
      rest += line + "\n";
    start = end + 1;
  }
  EXPECT_EQ(rest.find("err"), std::string::npos) << r.out;
}

// `make run` starts qaro in its build folder through scripts/run-qaro: a scene path relative to
// the folder the command was typed in still names that file.
TEST(StartupFile, RunScriptResolvesARelativeFileAgainstTheCallersFolder) {
  NPtestArgs args;
  NPdata* data = npTestInitData(args);
  npNodeNew(kNodePin, nullptr, data);
  std::string caller = testing::TempDir() + "run_qaro_caller";
  std::string elsewhere = testing::TempDir() + "run_qaro_elsewhere";
  // Folders left by an earlier run are removed first, so a scene file from that run cannot make
  // the test pass. The quotes keep a temporary path with spaces in one piece.
  ASSERT_EQ(system(("rm -rf '" + caller + "' '" + elsewhere + "' && mkdir -p '" + caller +
                    "/sub' '" + elsewhere + "'").c_str()), 0);
  // The scene exists only below the caller's folder, so "sub/scene.csv" resolved against the build
  // folder or the other folder would find nothing.
  ASSERT_EQ(npWriteNodeFile((caller + "/sub/scene.csv").c_str(), data), 1);

  NPrunFolder run;
  ASSERT_TRUE(run.ok()) << run.error();
  const std::string script = QARO_SOURCE_DIR "/scripts/run-qaro";
  // The first case starts the script in the caller's folder. The second starts it elsewhere and
  // names the caller's folder in QARO_CALLER_DIR, which then has to win over the current folder.
  struct Case {
    const char* name;
    std::vector<std::string> env;  // env's arguments before the script
  } cases[] = {
      {"typed in the caller's folder", {"-C", caller}},
      {"make -C from the caller's folder", {"-C", elsewhere, "QARO_CALLER_DIR=" + caller}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = c.env;
    // "-p" passes "-f" over as one of its two values, so only the second "-f" is a path
    for (const char* a : {"-p", "-f", "0", "-u", "sub/x?id=", "-f", "sub/scene.csv"})
      argv.push_back(a);
    // The script and the program go between env's own arguments and the flags. The finished
    // command is env, its settings, the script, the program and then the flags for it.
    argv.insert(argv.begin() + (long)c.env.size(), {script, run.program()});
    NPrunResult r = npTestRun("/usr/bin/env", argv, "CSV node table", 60.0);
    // The full path in the message shows that the script replaced the relative one before the
    // program saw it.
    EXPECT_NE(r.out.find("File Open: " + caller + "/sub/scene.csv"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("CSV node table"), std::string::npos) << r.out;
    // The program sees "-p" as argument 1, its two values as 2 and 3, "-u" as 4 and the address as
    // 5. An echo of argument 2 would mean that the first "-f" was taken as a flag.
    EXPECT_EQ(r.out.find("argv[2]:"), std::string::npos) << "passed over by -p";
    EXPECT_NE(r.out.find("argv[4]: -u\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("argv[5]:"), std::string::npos) << "the address, passed over";
  }
}
