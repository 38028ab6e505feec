// Test environment helpers: the private temporary area and HOME; no widget here.
#include "support/test_env.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace quelm_test {

namespace {
std::string root_dir;
pid_t root_owner = 0;
}  // namespace

namespace {
constexpr char ROOT_PREFIX[] = "quelm-test-";

// Removes the temporary areas of test processes that are gone: one killed (a time-out, a
// signal) never reached its clean-up at exit. An area is named after its process
// ("quelm-test-PID-XXXXXX"); only this user's whose process no longer exists are removed.
void remove_abandoned_roots(const std::string& base) {
  DIR* d = opendir(base.c_str());
  if (!d) return;
  const size_t k = sizeof ROOT_PREFIX - 1;
  while (dirent* e = readdir(d)) {
    if (strncmp(e->d_name, ROOT_PREFIX, k) != 0) continue;
    char* end = nullptr;
    errno = 0;
    long pid = strtol(e->d_name + k, &end, 10);
    if (errno || end == e->d_name + k || *end != '-' || pid <= 0) continue;
    const std::string path = base + "/" + e->d_name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    if (kill(pid_t(pid), 0) != 0 && errno == ESRCH) remove_tree(path);
  }
  closedir(d);
}
}  // namespace

std::string temp_root() {
  if (root_dir.empty()) {
    const char* t = getenv("TMPDIR");
    const std::string base = t && *t ? t : "/tmp";
    remove_abandoned_roots(base);
    std::string tmpl = base + "/" + ROOT_PREFIX + std::to_string(getpid()) + "-XXXXXX";
    char* d = mkdtemp(tmpl.data());
    if (!d) return "/tmp";
    root_dir = d;
    root_owner = getpid();
    // Tests that end the process early (exit) clean up too.
    static bool registered = false;
    if (!registered) {
      registered = true;
      atexit(remove_temp_root);
    }
  }
  return root_dir;
}

bool remove_tree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) {
    // A test may have taken rights away from its own directories.
    chmod(path.c_str(), 0700);
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        remove_tree(path + "/" + e->d_name);
      }
      closedir(d);
    }
    return rmdir(path.c_str()) == 0;
  }
  return unlink(path.c_str()) == 0;
}

void remove_temp_root() {
  if (root_dir.empty() || getpid() != root_owner) return;
  // A file system a failed test left mounted inside would keep its mount point.
  remove_tree(root_dir);
  root_dir.clear();
}

std::string make_shared_temp_dir(const char* stem, unsigned mode) {
  std::string dir = make_temp_dir(stem);
  chmod(temp_root().c_str(), 0711);
  chmod(dir.c_str(), mode_t(mode));
  return dir;
}

std::string make_temp_dir(const char* stem) {
  static int n = 0;
  std::string dir = temp_root() + "/" + stem + std::to_string(++n);
  mkdir(dir.c_str(), 0700);
  return dir;
}

std::string prepare_home() {
  std::string home = make_temp_dir("home");
  setenv("HOME", home.c_str(), 1);
  return home;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool write_file(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), std::streamsize(data.size()));
  return bool(out);
}

}  // namespace quelm_test
