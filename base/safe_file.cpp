// Replacing files safely: temporary file in the target's directory, checked writes, rename.
#include "base/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace safe_file {

static void set_why(std::string* why, const std::string& text) {
  if (why) *why = text;
}

// The parent directory of path: "a/b/c" gives "a/b", "/c" gives "/", and a bare "c" gives ".".
static std::string dir_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The part after the last slash: "a/b/c" gives "c"; a path without a slash comes back whole.
static std::string base_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows a chain of symbolic links so that the rename replaces the file the links lead to, not
// the link itself. It stops at the first name that is no link or cannot be lstat'ed, which covers
// a new file. It gives an empty string when readlink fails, is cut short, or 40 hops pass. A
// relative target is joined to the link's directory, so "/d/l" pointing to "x" gives "/d/x".
std::string resolve_target(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; hops++) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    // A size of 0 falls back to PATH_MAX. The extra byte lets a result that fills the buffer be
    // caught as cut short.
    std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t len = readlink(p.c_str(), target.data(), target.size());
    if (len <= 0 || size_t(len) >= target.size()) return std::string();
    std::string t(target.data(), size_t(len));
    if (t[0] == '/')
      p = t;
    else
      p = dir_of(p) + "/" + t;
  }
  return std::string();  // a loop of links
}

mode_t current_umask() {
  // umask can only be read by replacing it, so the old mask is put back at once.
  mode_t m = umask(022);
  umask(m);
  return m;
}

// Writes all n bytes, going on after short writes and interruptions.
static bool write_all(int fd, const unsigned char* p, size_t n, int& err) {
  while (n > 0) {
    // Each call asks for at most 2^30 bytes.
    size_t chunk = n > (size_t(1) << 30) ? (size_t(1) << 30) : n;
    ssize_t k = ::write(fd, p, chunk);
    if (k < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    // A write of nothing would repeat forever, so it counts as a full device.
    if (k == 0) {
      err = ENOSPC;
      return false;
    }
    p += k;
    n -= size_t(k);
  }
  return true;
}

static void sync_dir(const std::string& dir) {
  // Syncing the directory makes the rename's new directory entry durable.
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  // Some file systems cannot sync a directory; the rename itself has succeeded.
  (void)fsync(dfd);
  close(dfd);
}

// The data goes into a temporary file beside the target, which is chowned, chmodded, optionally
// fsynced and closed, then renamed over the target. On any failure only the temporary file is
// removed and the target stays as it was.
bool write(const std::string& path, const void* data, size_t n, const Options& opt,
           std::string* why) {
  if (path.empty()) {
    set_why(why, "No file name");
    return false;
  }
  std::string target = resolve_target(path);
  if (target.empty()) {
    set_why(why, "Too many levels of symbolic links: " + path);
    return false;
  }
  struct stat st;
  bool exists = stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    set_why(why, "Not a regular file: " + target);
    return false;
  }
  // Replacing by rename needs only the directory's permission: a file its owner
  // made read-only is refused here as an open for writing would refuse it.
  if (exists && access(target.c_str(), W_OK) != 0) {
    set_why(why, "Cannot write " + target + ": " + strerror(errno));
    return false;
  }
  // Here errno is still stat's. Only ENOENT means the file is simply new.
  if (!exists && errno != ENOENT) {
    set_why(why, "Cannot reach " + target + ": " + strerror(errno));
    return false;
  }
  // An existing file keeps its permission bits unless force_mode is set. Otherwise a non-negative
  // create_mode is used, else 0666 less the umask: umask 022 gives 0644.
  mode_t mode;
  if (exists && !opt.force_mode)
    mode = st.st_mode & 07777;
  else if (opt.create_mode >= 0)
    mode = mode_t(opt.create_mode) & 07777;
  else
    mode = 0666 & ~current_umask();

  std::string dir = dir_of(target);
  std::string base = base_of(target);
  // This keeps the temporary name at most 211 bytes: "." + 200 + ".tmpXXXXXX".
  if (base.size() > 200) base.resize(200);
  std::string tmpl = dir + "/." + base + ".tmpXXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  // mkostemp rewrites the XXXXXX in place, hence the writable copy.
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    set_why(why, "Cannot create a file in " + dir + ": " + strerror(errno));
    return false;
  }
  std::string tmp(name.data());
  int err = 0;
  const char* step = "write";
  bool ok = write_all(fd, static_cast<const unsigned char*>(data), n, err);
  if (ok) {
    // Ownership first: changing the owner may clear set-id bits that the mode then restores.
    if (exists && (st.st_uid != geteuid() || st.st_gid != getegid()))
      (void)fchown(fd, st.st_uid, st.st_gid);
    if (fchmod(fd, mode) != 0) {
      err = errno;
      step = "set the mode of";
      ok = false;
    }
  }
  if (ok && opt.sync && fsync(fd) != 0) {
    err = errno;
    step = "sync";
    ok = false;
  }
  // close runs after any failure too. Its error counts only when nothing failed before, so the
  // first step's errno is the one reported.
  if (close(fd) != 0 && ok) {
    err = errno;
    step = "close";
    ok = false;
  }
  if (ok && rename(tmp.c_str(), target.c_str()) != 0) {
    err = errno;
    step = "rename";
    ok = false;
  }
  if (!ok) {
    unlink(tmp.c_str());
    set_why(why, std::string("Cannot ") + step + " " + target + ": " + strerror(err));
    return false;
  }
  if (opt.sync) sync_dir(dir);
  return true;
}

// Advances at by each byte written, so after a failure at shows how far the write got. A write of
// zero counts as failure.
bool pwrite_all(int fd, const void* data, size_t n, uint64_t& at) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = pwrite(fd, p, n, off_t(at));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
    at += uint64_t(w);
  }
  return true;
}

bool make_private_dir(const std::string& dir, std::string* why) {
  // If mkdir fails, an existing entry is accepted only if it is a directory (lstat, so a link is
  // refused) owned by this user. Group and other bits are then cleared: 0755 becomes 0700.
  if (mkdir(dir.c_str(), 0700) == 0) return true;
  int err = errno;
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) {
    // The reason is mkdir's errno, not lstat's.
    set_why(why, "Cannot create " + dir + ": " + strerror(err));
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    set_why(why, "Not a directory: " + dir);
    return false;
  }
  if (st.st_uid != geteuid()) {
    // Private data never goes into another user's directory.
    set_why(why, "Not owned by this user: " + dir);
    return false;
  }
  if ((st.st_mode & 077) && chmod(dir.c_str(), st.st_mode & 0700) != 0) {
    set_why(why, "Cannot protect " + dir + ": " + strerror(errno));
    return false;
  }
  return true;
}

}  // namespace safe_file
