// grep-file's scan of a directory: listing, safe opening, line-by-line matching.
#include "widget/logic/grep_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "text/logic/regex.h"

namespace grep_files {

namespace {

bool listed(const char* name) {
  size_t len = strlen(name);
  if (!strcmp(name, ".") || !strcmp(name, "..")) return false;
  if (len >= 3 && !strcmp(name + len - 2, ".o")) return false;
  if (len >= 5 && !strncmp(name, ".___", 4)) return false;
  return true;
}

struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};

// The first matching line of the file open on fp, or -1.
int first_matching_line(FILE* fp) {
  std::string line;
  char chunk[4096];
  int index = 0;
  bool more = true;
  while (more) {
    line.clear();
    bool ended = false;
    // One whole line; only its first MAX_LINE bytes are kept for matching.
    while (!ended) {
      if (!fgets(chunk, sizeof chunk, fp)) {
        more = false;
        break;
      }
      size_t n = strlen(chunk);
      if (n && chunk[n - 1] == '\n') {
        ended = true;
        n--;
      }
      if (line.size() < MAX_LINE + 1) line.append(chunk, std::min(n, MAX_LINE + 1 - line.size()));
    }
    if (!ended && line.empty() && !more) break;  // nothing after the last line end
    if (!line.empty() && line.back() == '\r' && line.size() <= MAX_LINE) line.pop_back();
    if (line.size() > MAX_LINE) line.resize(MAX_LINE);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(line.data());
    const unsigned char* start = nullptr;
    if (regex::re_exec(b, b + line.size(), start) && start == b) return index;
    index++;
  }
  return -1;
}

}  // namespace

bool scan(const std::string& dir, const std::function<bool(const char*)>& keep,
          std::vector<Match>& matches) {
  matches.clear();
  DIR* dp = opendir(dir.c_str());
  if (!dp) return false;
  const int dir_fd = dirfd(dp);
  std::vector<std::string> names;
  while (struct dirent* de = readdir(dp)) {
    if (int(names.size()) >= MAX_FILES) break;
    if (!listed(de->d_name)) continue;
    struct stat st;
    if (fstatat(dir_fd, de->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)) continue;
    names.push_back(de->d_name);
  }
  for (const std::string& name : names) {
    if (keep && !keep(name.c_str())) continue;
    // Opened without blocking and checked before any read: a FIFO would wait for
    // a writer, a device could be anything.
    int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      continue;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::unique_ptr<FILE, FileCloser> fp(fdopen(fd, "rb"));
    if (!fp) {
      close(fd);
      continue;
    }
    int line = first_matching_line(fp.get());
    if (line < 0) continue;
    std::string path = dir == "/" ? "/" + name : dir + "/" + name;
    matches.push_back({path, uint64_t(st.st_dev), uint64_t(st.st_ino), line});
  }
  closedir(dp);
  return true;
}

}  // namespace grep_files
