// For tests of the view-PDF command: the fixed file name in /tmp held by one test at a time
// (across test programs and worktrees), and a viewer that records what it is shown.
#pragma once

#include <FL/Fl.H>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/test_env.h"
#include "widget/QuelmWidget.h"

namespace quelm_test {

// Held while a test plants or reads /tmp/_quelm.pdf; whatever is there when it is released
// (the program's file or what the test planted) goes, also when the test failed.
class ViewFileLock {
 public:
  ViewFileLock() {
    fd_ = open("/tmp/quelm-view-pdf.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~ViewFileLock() {
    remove_tree("/tmp/_quelm.pdf");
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
