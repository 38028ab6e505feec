// grep-file's scan: which files of a directory are read, the first line that
// matches at its start, line ends removed, and files that are not regular.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "widget/logic/grep_files.h"
#include "text/logic/regex.h"

namespace {

class GrepFiles : public ::testing::Test {
 protected:
  std::string dir;
  std::vector<std::string> made;
  void SetUp() override {
    regex::reset();
    dir = quelm_test::make_temp_dir("grep");
  }
  void TearDown() override {
    for (auto it = made.rbegin(); it != made.rend(); ++it) remove(it->c_str());
    rmdir(dir.c_str());
    regex::reset();
  }
  void put(const std::string& name, const std::string& data) {
    ASSERT_TRUE(quelm_test::write_file(dir + "/" + name, data));
    made.push_back(dir + "/" + name);
  }
  // "name:line" of every match, sorted (directory order is the system's).
  std::vector<std::string> scan(const char* pattern, bool only_c = false) {
    EXPECT_EQ(regex::my_re_comp(pattern), nullptr);
    std::vector<grep_files::Match> m;
    EXPECT_TRUE(grep_files::scan(
        dir,
        [only_c](const char* name) {
          std::string n = name;
          return !only_c || (n.size() > 2 && n.compare(n.size() - 2, 2, ".c") == 0);
        },
        m));
    std::vector<std::string> out;
    for (const auto& x : m) {
      EXPECT_EQ(x.path.rfind(dir + "/", 0), 0u);
      struct stat st;
      EXPECT_EQ(stat(x.path.c_str(), &st), 0);
      EXPECT_EQ(x.dev, uint64_t(st.st_dev));
      EXPECT_EQ(x.ino, uint64_t(st.st_ino));
      out.push_back(x.path.substr(dir.size() + 1) + ":" + std::to_string(x.line));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(GrepFiles, FirstLineMatchingAtItsStart) {
  put("a.c", "int x;\n  main here\nmain() {\nmain again\n");
  put("b.c", "main\n");
  put("c.txt", "main\n");
  put("d.c", "no match in main\n");
  put("e.o", "main\n");    // object files are not listed
  put(".___e", "main\n");  // nor resource forks
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
  made.push_back(dir + "/sub");
  EXPECT_EQ(scan("main"), (std::vector<std::string>{"a.c:2", "b.c:0", "c.txt:0"}));
  EXPECT_EQ(scan("main", true), (std::vector<std::string>{"a.c:2", "b.c:0"}));
  EXPECT_EQ(scan("nothing"), std::vector<std::string>{});
}

TEST_F(GrepFiles, LineEndsAreRemovedBeforeMatching) {
  put("crlf.txt", "one\r\ntwo\r\n");
  put("lf.txt", "two\nx\n");
  put("last.txt", "a\ntwo");  // no line end after the last line
  EXPECT_EQ(scan("two$"), (std::vector<std::string>{"crlf.txt:1", "last.txt:1", "lf.txt:0"}));
  // A long line counts as one line: the next one keeps its number.
  put("long.txt", std::string(40000, 'y') + "\ntwo\n");
  EXPECT_EQ(scan("^two"),
            (std::vector<std::string>{"crlf.txt:1", "last.txt:1", "lf.txt:0", "long.txt:1"}));
  // The expression sees the first 16383 bytes of a line.
  EXPECT_EQ(scan("^y*$"), (std::vector<std::string>{"long.txt:0"}));
}

TEST_F(GrepFiles, AFifoIsNotReadAndDoesNotBlock) {
  ASSERT_EQ(mkfifo((dir + "/pipe.c").c_str(), 0600), 0);
  made.push_back(dir + "/pipe.c");
  put("real.c", "x\n");
  // No writer ever comes: opening it for reading the usual way would wait forever.
  EXPECT_EQ(scan("x"), (std::vector<std::string>{"real.c:0"}));
}

TEST_F(GrepFiles, AnUnreadableDirectory) {
  std::vector<grep_files::Match> m;
  ASSERT_EQ(regex::my_re_comp("x"), nullptr);
  EXPECT_FALSE(grep_files::scan(dir + "/none", nullptr, m));
  EXPECT_TRUE(m.empty());
}

}  // namespace
