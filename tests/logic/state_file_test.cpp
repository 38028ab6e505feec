// The saved state's file: what is written, how it is read back, and damaged or older states.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "shell/logic/state_file.h"

namespace sf = state_file;

namespace {

sf::State sample() {
  sf::State s;
  s.help_top = 120;
  s.help_x = 30;
  s.help_y = 40;
  s.patterns[sf::SEARCH] = "foo";
  s.patterns[sf::FIND] = "it's";
  s.patterns[sf::REPL] = "";
  s.patterns[sf::REGEXP] = "^a'b'$";
  // Window fields run x, y, w, h, tabs, as the round-trip test shows by expecting "geometry = 10
  // 20 800 600" for this window.
  sf::Window w1{10, 20, 800, 600, {}};
  w1.tabs.push_back({"/home/u/a.c", 5, 2, 0, false, false});
  w1.tabs.push_back({"/home/u/b's file.txt", 100, 7, 3, true, false});
  // Tab fields run filename, position, mark, vshift, current, backup, then original, backup_size,
  // backup_time; the round-trip text traces this one as position 9, mark 0, vshift 1, current 0,
  // backup 1, original '/home/u/c.gz', 31, 1700000000.
  w1.tabs.push_back({"/home/u/._#c.gz", 9, 0, 1, false, true, "/home/u/c.gz", 31, 1700000000});
  sf::Window w2{-5, 0, 300, 200, {}};
  // A backup with an empty original stands for an untitled buffer; its name "._#1" is the numbered
  // form that original_of treats as untitled.
  w2.tabs.push_back({"/tmp/._#1", 0, 0, 0, true, true, "", 0, 5});
  // A backup kept away from its file, so the original must be written out for the reader to know
  // what it stands for.
  w2.tabs.push_back({"/home/u/.quelm-backups/2-it's.txt", 3, 0, 0, false, true, "/d/it's.txt"});
  s.windows = {w1, w2};
  return s;
}

// The window and tab counts are asserted before the loops index into both sides, so a count
// mismatch stops the comparison instead of reading past the shorter vector.
void expect_same(const sf::State& a, const sf::State& b) {
  EXPECT_EQ(a.help_top, b.help_top);
  EXPECT_EQ(a.help_x, b.help_x);
  EXPECT_EQ(a.help_y, b.help_y);
  for (int p = 0; p < sf::N_PATTERNS; p++) EXPECT_EQ(a.patterns[p], b.patterns[p]) << p;
  ASSERT_EQ(a.windows.size(), b.windows.size());
  for (size_t i = 0; i < a.windows.size(); i++) {
    const sf::Window &x = a.windows[i], &y = b.windows[i];
    EXPECT_EQ(x.x, y.x);
    EXPECT_EQ(x.y, y.y);
    EXPECT_EQ(x.w, y.w);
    EXPECT_EQ(x.h, y.h);
    EXPECT_EQ(x.keyboard, y.keyboard) << i;
    ASSERT_EQ(x.tabs.size(), y.tabs.size()) << i;
    for (size_t k = 0; k < x.tabs.size(); k++) {
      EXPECT_EQ(x.tabs[k].filename, y.tabs[k].filename);
      EXPECT_EQ(x.tabs[k].position, y.tabs[k].position);
      EXPECT_EQ(x.tabs[k].mark, y.tabs[k].mark);
      EXPECT_EQ(x.tabs[k].vshift, y.tabs[k].vshift);
      EXPECT_EQ(x.tabs[k].current, y.tabs[k].current);
      EXPECT_EQ(x.tabs[k].backup, y.tabs[k].backup);
      EXPECT_EQ(x.tabs[k].original, y.tabs[k].original);
      EXPECT_EQ(x.tabs[k].backup_size, y.tabs[k].backup_size);
      EXPECT_EQ(x.tabs[k].backup_time, y.tabs[k].backup_time);
      EXPECT_EQ(x.tabs[k].file_size, y.tabs[k].file_size);
      EXPECT_EQ(x.tabs[k].file_time, y.tabs[k].file_time);
      EXPECT_EQ(x.tabs[k].file_nsec, y.tabs[k].file_nsec);
    }
  }
}

// mkdtemp fills in the XXXXXX template in place, so t then holds the created name; on failure dir
// stays empty and the destructor runs no rm.
struct TempDir {
  std::string dir;
  TempDir() {
    char t[] = "/tmp/quelm-test-state-XXXXXX";
    dir = mkdtemp(t) ? t : "";
  }
  ~TempDir() {
    std::string cmd = "rm -rf '" + dir + "'";
    if (!dir.empty()) (void)system(cmd.c_str());
  }
};

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string slurp(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace

TEST(StateFile, RoundTripKeepsEveryFieldAndTheLineFormat) {
  sf::State s = sample();
  std::string text = sf::format(s);
  // rfind(prefix, 0) == 0 is a starts-with check: the text must open with these seven lines in
  // this order, and inner quotes such as in 'it's' are written unescaped.
  EXPECT_EQ(text.rfind("help_location = 120 30 40\n"
                       "search_pattern = 'foo'\n"
                       "find_pattern = 'it's'\n"
                       "repl_pattern = ''\n"
                       "regexp_pattern = '^a'b'$'\n"
                       "state_form = 2\n"
                       "geometry = 10 20 800 600\n",
                       0),
            0u)
      << text;
  // The plain tab's four lines are followed at once by the next tab's filename line: a tab that is
  // no backup writes no backup lines.
  EXPECT_NE(text.find("filename = '/home/u/a.c'\nposition = 5\nthe_mark = 2\n"
                      "vshift = 0, current = 0\nfilename"),
            std::string::npos);
  // A backup tab adds its backup flag, original name, size and time right after its vshift line.
  EXPECT_NE(text.find("vshift = 1, current = 0\nbackup = 1\noriginal = '/home/u/c.gz'\n"
                      "backup_size = 31\nbackup_time = 1700000000\n"),
            std::string::npos)
      << text;
  expect_same(s, sf::parse(text));
}

TEST(StateFile, TheWindowThatHadTheKeyboardIsNamedWhereOlderReadersPassOver) {
  sf::State s = sample();
  // Only the second window is marked, so the focus line must appear under its geometry and nowhere
  // else.
  s.windows[1].keyboard = true;
  std::string text = sf::format(s);
  // After the geometry, before any tab: a line that belongs to no tab.
  EXPECT_NE(text.find("geometry = -5 0 300 200\nfocus = 1\nfilename = '/tmp/._#1'\n"),
            std::string::npos)
      << text;
  // With the line already found above, equal first and last positions mean "focus" appears exactly
  // once.
  EXPECT_EQ(text.find("focus"), text.rfind("focus"));
  expect_same(s, sf::parse(text));
  // Without it, no window is named.
  s.windows[1].keyboard = false;
  // Formatting with no window marked and parsing back must give no keyboard window, so parse does
  // not pick one by default.
  for (const sf::Window& w : sf::parse(sf::format(s)).windows) EXPECT_FALSE(w.keyboard);
}

TEST(StateFile, KeptBackupsAreNamedWhereOlderReadersPassOver) {
  sf::State s = sample();
  // The middle name holds a newline; it cannot be written on one line and is left out of the text.
  s.kept = {"/h/.quelm-backups/1-b's.txt", "/d/._#two\nlines", "/d/._#a.txt"};
  std::string text = sf::format(s);
  // After the form line, before any window: lines that belong to no tab.
  EXPECT_NE(text.find("state_form = 2\nkept_backup = '/h/.quelm-backups/1-b's.txt'\n"
                      "kept_backup = '/d/._#a.txt'\ngeometry = "),
            std::string::npos)
      << text;
  // Searching for "two" proves no part of the newline name leaked into the text, not even its
  // second line.
  EXPECT_EQ(text.find("two"), std::string::npos) << "a name holding a newline";
  sf::State back = sf::parse(text);
  EXPECT_TRUE(back.whole);
  expect_same(s, back);
  // Parse returns only the two writable kept names, in their written order; the next check shows
  // the text ends with an end_of_state line after the windows.
  EXPECT_EQ(back.kept, (std::vector<std::string>{"/h/.quelm-backups/1-b's.txt", "/d/._#a.txt"}));
  // The parts of the text, for the handler of a fatal signal.
  EXPECT_EQ(
      sf::format_kept(s.kept) + sf::format_windows(s.windows),
      text.substr(text.find("kept_backup"), text.rfind("end_of_state") - text.find("kept_backup")));
}

TEST(StateFile, QuotesInPatternsAndNamesLoseNothing) {
  // A quote used to end the pattern there and make every later line unreadable.
  sf::State s;
  // Quotes at the start, middle and end of a pattern, and two in a row, all of which must survive
  // the quoting.
  s.patterns[sf::SEARCH] = "'";
  s.patterns[sf::FIND] = "a'b";
  s.patterns[sf::REPL] = "''";
  s.patterns[sf::REGEXP] = "x'";
  sf::Window w{0, 0, 100, 100, {}};
  w.tabs.push_back({"/d/it's", 1, 1, 0, false, false});
  w.tabs.push_back({"/d/'q'", 2, 2, 0, true, false});
  // The same window twice, so the reader must also recover the second window after lines holding
  // quotes.
  s.windows = {w, w};
  expect_same(s, sf::parse(sf::format(s)));
}

TEST(StateFile, ReaderIsLineBasedAndBounded) {
  struct Case {
    const char* name;
    std::string text;
    size_t windows;
    size_t tabs_first;
    std::string search;
  };
  // 5000 bytes is over the name limit, so that tab is dropped; a 400-byte pattern is cut to its
  // first 255 bytes.
  std::string longname(5000, 'n');
  std::string longpat(400, 'p');
  Case cases[] = {
      {"empty", "", 0, 0, ""},
      {"no help line: patterns still read",
       "search_pattern = 'x'\nfind_pattern = ''\ngeometry = 1 2 3 4\nfilename = '/a'\n", 1, 1, "x"},
      {"one quote only leaves the pattern",
       "help_location = -1 0 0\nsearch_pattern = 'x\ngeometry = 1 2 3 4\nfilename = '/a'\n", 1, 1,
       ""},
      {"pattern cut to 255", "help_location = -1 0 0\nsearch_pattern = '" + longpat + "'\n", 0, 0,
       longpat.substr(0, 255)},
      {"name over the limit dropped, next tab kept",
       "geometry = 1 2 3 4\nfilename = '/" + longname + "'\nposition = 3\nfilename = '/b'\n", 1, 1,
       ""},
      {"bad geometry drops its tabs",
       "geometry = 1 2 x 4\nfilename = '/a'\ngeometry = 1 2 3 4\nfilename = '/b'\n", 1, 1, ""},
      {"zero size is no window", "geometry = 1 2 0 4\nfilename = '/a'\n", 0, 0, ""},
      {"huge numbers refused", "geometry = 1 2 99999999999999999999 4\nfilename = '/a'\n", 0, 0,
       ""},
      {"tab before any window ignored", "filename = '/a'\ngeometry = 1 2 3 4\n", 0, 0, ""},
      {"garbage between tabs passed over",
       "geometry = 1 2 3 4\nfilename = '/a'\nzzz\nposition = 2\nfilename = '/b'\n", 1, 2, ""},
      {"window without tabs dropped", "geometry = 1 2 3 4\ngeometry = 5 6 7 8\n", 0, 0, ""},
  };
  // The first window's tabs are checked only when a window is expected and one was read, so a
  // missing window fails on the count alone.
  for (const Case& c : cases) {
    sf::State s = sf::parse(c.text);
    EXPECT_EQ(s.windows.size(), c.windows) << c.name;
    if (c.windows && !s.windows.empty()) {
      EXPECT_EQ(s.windows[0].tabs.size(), c.tabs_first) << c.name;
    }
    EXPECT_EQ(s.patterns[sf::SEARCH], c.search) << c.name;
  }
  // Negative offsets come back as 0; the later line of a tab still applies.
  sf::State s = sf::parse(
      "geometry = 1 2 3 4\nfilename = '/a'\nposition = -5\nthe_mark = 9\n"
      "vshift = -1, current = 1\n");
  ASSERT_EQ(s.windows.size(), 1u);
  // position -5 comes back as 0, as does vshift -1, while current = 1 from that same vshift line
  // still applies.
  EXPECT_EQ(s.windows[0].tabs[0].position, 0);
  EXPECT_EQ(s.windows[0].tabs[0].mark, 9);
  EXPECT_EQ(s.windows[0].tabs[0].vshift, 0);
  EXPECT_TRUE(s.windows[0].tabs[0].current);
}

TEST(StateFile, NamesWithANewlineAreNotWrittenNorPatterns) {
  sf::State s;
  // A newline in a pattern could otherwise start a new geometry line; the pattern is instead
  // written empty.
  s.patterns[sf::SEARCH] = "a\ngeometry = 1 1 1 1";
  sf::Window w{0, 0, 10, 10, {}};
  // A tab name holding a newline is dropped, so its text cannot plant a window or a filename line
  // of its own.
  w.tabs.push_back(
      {"/d/evil\ngeometry = 1 1 1 1\nfilename = '/etc/passwd'", 0, 0, 0, false, false});
  w.tabs.push_back({"/d/good", 0, 0, 0, true, false});
  s.windows = {w};
  sf::State back = sf::parse(sf::format(s));
  EXPECT_EQ(back.patterns[sf::SEARCH], "");
  ASSERT_EQ(back.windows.size(), 1u);
  ASSERT_EQ(back.windows[0].tabs.size(), 1u);
  EXPECT_EQ(back.windows[0].tabs[0].filename, "/d/good");
  // A window whose only tab cannot be written is left out.
  sf::Window bad{0, 0, 10, 10, {}};
  bad.tabs.push_back({"/x\n", 0, 0, 0, true, false});
  s.windows = {bad};
  // With its only tab unwritable, the window itself is left out rather than written empty.
  EXPECT_TRUE(sf::parse(sf::format(s)).windows.empty());
}

TEST(StateFile, PlanSeedsWithTheFirstOpenableTabAndKeepsTheCurrentOne) {
  // Builds a 10 by 10 window at the origin from (name, current) pairs, with every tab at position,
  // mark and vshift 0 and no backup.
  auto win = [](std::initializer_list<std::pair<const char*, bool>> tabs) {
    sf::Window w{0, 0, 10, 10, {}};
    for (auto& t : tabs) w.tabs.push_back({t.first, 0, 0, 0, t.second, false});
    return w;
  };
  // The predicate opens a tab unless its name contains the given text; "none" matches no name
  // here, so every tab opens.
  auto open_unless = [](const char* bad) {
    return [bad](const sf::Tab& t) { return t.filename.find(bad) == std::string::npos; };
  };
  struct Case {
    const char* name;
    sf::Window w;
    const char* bad;
    std::vector<size_t> order;
    int current;
  };
  Case cases[] = {
      {"current tab in the middle",
       win({{"/a", false}, {"/b", true}, {"/c", false}}),
       "none",
       {0, 1, 2},
       1},
      {"missing or enciphered first tab: the second seeds",
       win({{"/gone", false}, {"/b", false}, {"/c", true}}),
       "gone",
       {1, 2},
       1},
      {"current tab gone: last opened stays current",
       win({{"/a", false}, {"/gone", true}, {"/c", false}}),
       "gone",
       {0, 2},
       1},
      {"nothing openable", win({{"/gone1", true}, {"/gone2", false}}), "gone", {}, -1},
      {"two marked: the last wins",
       win({{"/a", true}, {"/b", true}, {"/c", false}}),
       "none",
       {0, 1, 2},
       1},
  };
  // order holds indices into w.tabs, while current indexes order; for gone, b, c with c current,
  // order is {1, 2} and current 1 picks c, and -1 means nothing opened.
  for (const Case& c : cases) {
    sf::Plan p = sf::plan(c.w, open_unless(c.bad));
    EXPECT_EQ(p.order, c.order) << c.name;
    EXPECT_EQ(p.current, c.current) << c.name;
  }
}

TEST(StateFile, BackupNamesAndTheirOriginals) {
  // The prefix goes before the last path component; a name with no slash gets it in front.
  EXPECT_EQ(sf::backup_name("/home/u/a.c.gz"), "/home/u/._#a.c.gz");
  EXPECT_EQ(sf::backup_name("rel"), "._#rel");

  // original_of strips the prefix from the last component; a number after it, as in ._#3, marks an
  // untitled buffer with no file.
  sf::Original o = sf::original_of("/home/u/._#a.c.gz");
  EXPECT_TRUE(o.is_backup);
  EXPECT_FALSE(o.untitled);
  EXPECT_EQ(o.file, "/home/u/a.c.gz");
  o = sf::original_of("/home/u/._#3");
  EXPECT_TRUE(o.is_backup);
  EXPECT_TRUE(o.untitled);
  EXPECT_EQ(o.file, "");
  // The prefix counts only at the start of the last component and with something after it.
  EXPECT_FALSE(sf::original_of("/home/u/a._#b").is_backup);
  EXPECT_FALSE(sf::original_of("/home/u/._#").is_backup);
  EXPECT_FALSE(sf::original_of("/home/._#u/a").is_backup);
  // Untitled buffers' backups are numbered, as the backup writer names them.
  for (const char* name : {"/d/._#1", "/d/._#12", "/._#2"})
    EXPECT_TRUE(sf::original_of(name).untitled) << name;

  // A backup kept elsewhere says what it stands for; one beside its file need not.
  sf::Tab t;
  t.filename = "/h/.quelm-backups/2-a.c";
  t.original = "/d/a.c";
  // stands_for takes the recorded original when there is one; without it a name outside the ._#
  // form is no backup.
  o = sf::stands_for(t);
  EXPECT_TRUE(o.is_backup && !o.untitled);
  EXPECT_EQ(o.file, "/d/a.c");
  t.original.clear();
  EXPECT_FALSE(sf::stands_for(t).is_backup);
  t.filename = "/h/.quelm-backups/._#3";
  EXPECT_TRUE(sf::stands_for(t).untitled);
}

TEST(StateFile, WriteIsPrivateAndAFailureHalfWayLeavesTheOldFileWhole) {
  TempDir t;
  ASSERT_FALSE(t.dir.empty());
  std::string file = sf::path(t.dir, false);
  // The debug flag only changes the file name, to .quelmstate-debug under the given directory.
  EXPECT_EQ(sf::path("/h", true), "/h/.quelmstate-debug");
  sf::State s = sample();
  ASSERT_TRUE(sf::write(file, s));
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The file is created private: read and write for its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string before = slurp(file);
  EXPECT_EQ(before, sf::format(s));

  // A much larger state, written by a process that may write only 200 bytes.
  sf::State big = sample();
  // 201 windows make the text far longer than the 200 bytes the child may write.
  for (int i = 0; i < 200; i++) big.windows.push_back(big.windows[0]);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // With SIGXFSZ ignored, passing the size limit makes the write fail with an error instead of
    // killing the child, so write must report false and the child exits 3.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {200, 200};
    setrlimit(RLIMIT_FSIZE, &rl);
    _exit(sf::write(file, big) ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  // The old file is unchanged byte for byte and still parses to the first state.
  EXPECT_EQ(slurp(file), before);
  expect_same(sf::parse(slurp(file)), s);
  // No temporary left beside it.
  std::string cmd = "test $(ls -A '" + t.dir + "' | wc -l) -eq 1";
  EXPECT_EQ(system(cmd.c_str()), 0);
}

namespace {

// A backup of a file whose name holds a newline and a backslash, and the file as it was.
sf::State with_odd_original() {
  sf::State s;
  sf::Window w{0, 0, 100, 100, {}};
  sf::Tab t{
      "/h/.quelm-backups/1-two_lines\\.txt", 4, 0, 0, true, true, "/d/two\nlines\\.txt", 9, 7};
  t.file_size = 5;
  t.file_time = 1700000000;
  t.file_nsec = 123456789;
  w.tabs.push_back(t);
  t.filename = "/d/._#plain";
  t.original = "/d/plain";
  // -1, 0, -1 for size, time and nanoseconds, to show these values also survive the round trip.
  t.file_size = -1;
  t.file_time = 0;
  t.file_nsec = -1;
  w.tabs.push_back(t);
  s.windows = {w};
  return s;
}

}  // namespace

TEST(StateFile, AnOriginalHoldingANewlineAndTheFileAsItWasComeBack) {
  sf::State s = with_odd_original();
  std::string text = sf::format(s);
  // The escaped form writes the newline as \n and doubles the backslash, under its own key
  // original_escaped.
  EXPECT_NE(text.find("original_escaped = '/d/two\\nlines\\\\.txt'\n"), std::string::npos) << text;
  // The file_time line carries seconds and nanoseconds together.
  EXPECT_NE(text.find("file_size = 5\nfile_time = 1700000000 123456789\n"), std::string::npos);
  EXPECT_EQ(text.find("\nlines"), std::string::npos) << "a newline in the text of a name";
  sf::State back = sf::parse(text);
  EXPECT_TRUE(back.whole);
  expect_same(s, back);
  // An escape the writer never makes leaves the name unknown.
  for (const char* bad : {"original_escaped = '/d/a\\qb'\n", "original_escaped = '/d/a\\'\n"}) {
    // A \q escape, or a backslash just before the closing quote, is one the writer never makes, so
    // original stays empty while the tab is still read.
    sf::State odd = sf::parse(
        "help_location = -1 0 0\ngeometry = 0 0 9 9\nfilename = '/d/._#a'\n"
        "backup = 1\n" +
        std::string(bad));
    ASSERT_EQ(odd.windows.size(), 1u);
    EXPECT_EQ(odd.windows[0].tabs[0].original, "") << bad;
  }
}

TEST(StateFile, OnlyAWholeStateIsWhole) {
  std::string good = sf::format(sample());
  EXPECT_TRUE(sf::parse(good).whole);
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"cut in half", good.substr(0, good.size() / 2)},
      {"cut at a line", good.substr(0, good.rfind('\n', good.size() - 2) + 1)},
      {"random bytes", std::string("\x8f\x01zz = \xff\n\x00\x13", 11)},
      {"grown with zeros", good + std::string(10000, '\0')},
      {"a line of no key", good.substr(0, 40) + "garbage\n" + good.substr(40)},
      {"past its end", good + "geometry = 0 0 9 9\n"},
  };
  // Each damaged text, whether cut, padded, carrying a stray line or a line past the end, must not
  // count as whole.
  for (const Case& c : cases) EXPECT_FALSE(sf::parse(c.text).whole) << c.what;
  // What an older program wrote has neither mark and is whole as it stands; cut before its
  // five first lines, it is not.
  const std::string older =
      "help_location = -1 0 0\nsearch_pattern = 'a'\nfind_pattern = ''\nrepl_pattern = ''\n"
      "regexp_pattern = ''\ngeometry = 0 0 9 9\nfilename = '/d/a.txt'\nposition = 3\n";
  sf::State old_state = sf::parse(older);
  // Text with neither the form line nor the end line is taken as written by an older program and
  // counts as whole as it stands.
  EXPECT_TRUE(old_state.whole);
  ASSERT_EQ(old_state.windows.size(), 1u);
  EXPECT_EQ(old_state.windows[0].tabs[0].position, 3);
  // Cut to 40 bytes, inside its first five lines, the same older text is no longer whole.
  EXPECT_FALSE(sf::parse(older.substr(0, 40)).whole);
  // A state of this program read by an older one: the form line stands where it passes over
  // lines, before any window.
  EXPECT_LT(good.find("state_form = 2\n"), good.find("geometry = "));
  // What a cut state still holds is read all the same.
  EXPECT_EQ(sf::parse(good.substr(0, good.find("filename = '/home/u/._#c.gz'"))).windows.size(),
            1u);
}
