// View-PDF in the real program (Esc z) while another user has put something at the fixed
// name /tmp/_quelm.pdf: what they put there is left alone, and the buffer is shown from a
// file that the user alone can read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "e2e/e2e_support.h"
#include "resources/resources.h"
#include "support/view_pdf.h"

namespace {

using e2e::E2eTest;
using e2e::eventually;

class ViewPdf : public E2eTest {};

TEST_F(ViewPdf, WhatAnotherUserPutsAtTheFixedNameIsLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "changing user needs root";
  quelm_test::ViewFileLock lock;
  const std::string fixed = quelm_test::VIEW_FILE;
  // A real user's view there is theirs: root could remove it, but leaves it.
  if (long other = quelm_test::view_file_of_another_user(); other >= 0)
    GTEST_SKIP() << fixed << " belongs to user " << other << ": it is left alone";
  auto clear_fixed = [&] { return system(("rm -rf " + fixed).c_str()) == 0; };
  ASSERT_TRUE(clear_fixed());
  // The private file the program makes goes also when the test fails (the lock clears the
  // fixed name).
  std::string private_file;
  struct Leftover {
    const std::string& path;
    ~Leftover() {
      if (!path.empty()) unlink(path.c_str());
    }
  } leftover{private_file};
  // The user's configuration names a viewer that records what it is shown.
  const Resource* builtin = find_resource("quelmrc");
  ASSERT_TRUE(builtin);
  write_file(home + "/.quelmrc",
             std::string(reinterpret_cast<const char*>(builtin->data), builtin->size) +
                 "pdf_viewer_cmd = " + quelm_test::recording_viewer(data) + "\n");
  const std::string notes = data + "/notes.txt";
  write_file(notes, "private notes\n");
  ASSERT_EQ(run({notes}), 0) << log();
  unsigned long win = 0;
  ASSERT_TRUE(eventually(20000, [&] {
    for (const e2e::XWin& w : windows_of(e2e::listener_pid(port())))
      if (w.name.find("notes.txt") != std::string::npos) win = w.id;
    return win != 0;
  })) << log();

  struct {
    const char* what;
    const char* plant;  // run as user 65534
  } cases[] = {
      {"nothing", nullptr},
      {"a file", "echo planted > /tmp/_quelm.pdf"},
      {"a link", "ln -s /tmp/quelm-no-such-target /tmp/_quelm.pdf"},
      {"a directory", "mkdir /tmp/_quelm.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(clear_fixed());
    struct stat planted;
    if (c.plant) {
      ASSERT_EQ(0, system((std::string("setpriv --reuid=65534 --regid=65534 --clear-groups "
                                       "sh -c '") +
                           c.plant + "'")
                              .c_str()));
      ASSERT_EQ(0, lstat(fixed.c_str(), &planted));
    }
    unlink((data + "/name").c_str());
    keys(win, "Escape z");
    ASSERT_TRUE(eventually(10000, [&] { return !read_file(data + "/name").empty(); })) << log();
    const std::string shown = read_file(data + "/name");
    if (shown != fixed) private_file = shown;
    EXPECT_EQ(c.plant == nullptr, shown == fixed) << shown;
    struct stat st;
    ASSERT_EQ(0, lstat(shown.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(geteuid(), st.st_uid);
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ(0, read_file(data + "/copy.pdf").compare(0, 5, "%PDF-"));
    if (c.plant) {
      struct stat now;
      ASSERT_EQ(0, lstat(fixed.c_str(), &now));
      EXPECT_EQ(planted.st_ino, now.st_ino);
      EXPECT_EQ(65534u, now.st_uid);
      EXPECT_EQ(planted.st_mode, now.st_mode);
      if (S_ISREG(now.st_mode)) {
        EXPECT_EQ("planted\n", read_file(fixed));
      }
    }
  }
}

}  // namespace
