// For tests of the view-PDF command: the fixed file name in /tmp held by one test at a time
// (across test programs, worktrees and users), and a viewer that records what it is shown.
#pragma once

#include <FL/Fl.H>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/test_env.h"
#include "support/view_lock.h"
#include "widget/QuelmWidget.h"

namespace quelm_test {

// The view command's fixed file name.
constexpr const char* VIEW_FILE = "/tmp/_quelm.pdf";
// The user the tests run as another user (planting a file at the fixed name as someone else).
constexpr uid_t STAND_IN_UID = 65534;

// Who holds the fixed name when it is neither free, nor this user's, nor the stand-in's: a real
// user's view, which a test leaves alone (root could remove it). -1 when no such user holds it.
inline long view_file_of_another_user() {
  struct stat st;
  if (lstat(VIEW_FILE, &st) != 0 || st.st_uid == geteuid() || st.st_uid == STAND_IN_UID) return -1;
  return long(st.st_uid);
}

// Held while a test plants or reads the fixed name, by one run of the machine at a time,
// whatever the user (see view_lock.h). What the test left there (the program's file or what the
// test planted) goes when it is released, also when the test failed; another user's is left.
class ViewFileLock {
 public:
  ViewFileLock() {
    std::string why;
    fd_ = take_view_lock(true, why);
    if (fd_ < 0) ADD_FAILURE() << why;
  }
  ~ViewFileLock() {
    if (view_file_of_another_user() < 0) remove_tree(VIEW_FILE);
    if (fd_ >= 0) close(fd_);
  }
  ViewFileLock(const ViewFileLock&) = delete;
  ViewFileLock& operator=(const ViewFileLock&) = delete;

 private:
  int fd_ = -1;
};

// A viewer command that copies the file it is given to dir/copy.pdf and then writes its
// path to dir/name.
inline std::string recording_viewer(const std::string& dir) {
  const std::string script = dir + "/viewer.sh";
  write_file(script, "#!/bin/sh\ncp -- \"$1\" '" + dir + "/copy.pdf'\nprintf %s \"$1\" > '" + dir +
                         "/name.part'\nmv '" + dir + "/name.part' '" + dir + "/name'\n");
  chmod(script.c_str(), 0755);
  return script;
}

// Runs view-PDF on w with the recording viewer and waits for it: the path it was shown,
// empty when the command failed or the viewer never ran.
inline std::string view_and_wait(QuelmWidget* w, const std::string& dir) {
  const std::string name = dir + "/name";
  unlink(name.c_str());
  unlink((dir + "/copy.pdf").c_str());
  if (!w->view_PDF(0, nullptr)) return std::string();
  for (int i = 0; i < 500; i++) {
    Fl::wait(0.02);
    struct stat st;
    if (stat(name.c_str(), &st) == 0) return read_file(name);
  }
  return std::string();
}

}  // namespace quelm_test
