// Replacing files safely: temporary file in the target's directory, checked writes, rename.
#include "base/logic/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace safe_file {

static void set_why(std::string* why, const std::string& text) {
  if (why) *why = text;
}

static std::string dir_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

static std::string base_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether a link may be followed: another user may plant links in a directory
// that everyone may write, and the sticky bit only keeps them from removing
// ours. A link there is trusted when it is ours or root's.
static bool trusted_link(const std::string& link, const struct stat& st) {
  if (st.st_uid == geteuid() || st.st_uid == 0) return true;
  struct stat dir;
  if (stat(dir_of(link).c_str(), &dir) != 0) return false;
  return !((dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH));
}

std::string resolve_target(const std::string& path, std::string* why) {
  std::string p = path;
  for (int hops = 0; hops < 40; hops++) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    if (!trusted_link(p, st)) {
      set_why(why, "Not following a link of another user: " + p);
      return std::string();
    }
    std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t len = readlink(p.c_str(), target.data(), target.size());
    if (len <= 0 || size_t(len) >= target.size()) {
      set_why(why, "Cannot read the link " + p);
      return std::string();
    }
    std::string t(target.data(), size_t(len));
    if (t[0] == '/')
      p = t;
    else
      p = dir_of(p) + "/" + t;
  }
  set_why(why, "Too many levels of symbolic links: " + path);
  return std::string();
}

mode_t current_umask() {
  mode_t m = umask(022);
  umask(m);
  return m;
}

// Writes all n bytes, going on after short writes and interruptions.
static bool write_all(int fd, const unsigned char* p, size_t n, int& err) {
  while (n > 0) {
    size_t chunk = n > (size_t(1) << 30) ? (size_t(1) << 30) : n;
    ssize_t k = ::write(fd, p, chunk);
    if (k < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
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
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  // Some file systems cannot sync a directory; the rename itself has succeeded.
  (void)fsync(dfd);
  close(dfd);
}

// The hidden name of a file made beside target, less its six random characters.
static std::string beside_prefix(const std::string& target, const char* kind) {
  std::string base = base_of(target);
  if (base.size() > 200) base.resize(200);
  return "." + base + kind;
}

// The user's private folder for the guard copies of files whose own folder takes none.
static std::string private_guard_dir;

void set_private_guard_dir(const std::string& dir) {
  private_guard_dir = dir;
}

// Where a guard copy of target (kind ".bak") or the text its rewrite writes (kind ".new") goes
// in the private folder: its hidden base name, the folder it lies in (as a hash: many folders
// share that one), the kind.
static std::string private_guard_prefix(const std::string& target, const char* kind = ".bak") {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : dir_of(target)) h = (h ^ c) * 1099511628211ull;
  char hex[17];
  snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  std::string base = base_of(target);
  if (base.size() > 200) base.resize(200);
  return "." + base + "." + hex + kind;
}

// The six random characters that end a name made by make_unique.
constexpr size_t UNIQUE_CHARS = 6;

// A new file named prefix and six random characters in dir, made with O_CREAT|O_EXCL
// (mkostemp): nothing that already lies there, link or file, is ever opened. Mode 0600 until
// changed.
static int make_unique(const std::string& dir, const std::string& prefix, std::string& name) {
  std::string tmpl = dir + "/" + prefix + "XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  int fd = mkostemp(buf.data(), O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) name = buf.data();
  return fd;
}

// A new file beside target (see make_unique).
static int make_beside(const std::string& dir, const std::string& target, const char* kind,
                       std::string& name) {
  return make_unique(dir, beside_prefix(target, kind), name);
}

// Gives the finished temporary file the target's name only when nothing lies there: the
// kernel refuses the rename (or the link, where a file system cannot rename so) instead of
// replacing a file that appeared meanwhile.
static bool place_new(const std::string& tmp, const std::string& target, int& err) {
  if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  err = errno;
  if (err != EINVAL && err != ENOSYS) return false;
  if (link(tmp.c_str(), target.c_str()) != 0) {
    err = errno;
    return false;
  }
  unlink(tmp.c_str());
  return true;
}

// Copies the whole file open on from into to, from their starts.
static bool copy_all(int from, int to, int& err) {
  std::vector<unsigned char> chunk(1 << 16);
  for (off_t at = 0;;) {
    ssize_t r = pread(from, chunk.data(), chunk.size(), at);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      err = errno;
      return false;
    }
    if (r == 0) return true;
    if (!write_all(to, chunk.data(), size_t(r), err)) return false;
    at += r;
  }
}

// Truncates fd and writes n bytes at its start, then syncs; every step checked.
static bool rewrite(int fd, const unsigned char* data, size_t n, int& err, const char*& step) {
  step = "truncate";
  if (ftruncate(fd, 0) != 0) {
    err = errno;
    return false;
  }
  if (lseek(fd, 0, SEEK_SET) != 0) {
    err = errno;
    return false;
  }
  step = "write";
  if (!write_all(fd, data, n, err)) return false;
  step = "sync";
  if (fsync(fd) != 0) {
    err = errno;
    return false;
  }
  return true;
}

// Puts the backup's bytes back into the file open on fd.
static bool restore_from(int backup, int fd) {
  int err = 0;
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) return false;
  return copy_all(backup, fd, err) && fsync(fd) == 0;
}

// Makes path (nothing may lie there) as a private file holding the n bytes at data, synced.
// False, and nothing left there, when it cannot.
static bool write_new_file(const std::string& path, const unsigned char* data, size_t n) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  int err = 0;
  bool ok = write_all(fd, data, n, err) && fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (!ok) unlink(path.c_str());
  return ok;
}

// Rewrites the target in place, so that it stays the same file (owner, group,
// mode, every hard link): a complete private copy goes beside it first and is
// synced, and so does the text about to be written; then the file is truncated,
// written and synced; any failure puts the copy back. The copy is removed only
// when the file holds either the new bytes or its old ones again.
static bool write_in_place(const std::string& target, const struct stat& st,
                           const unsigned char* data, size_t n, const Options& opt,
                           std::string* why, bool guard_in_private = false) {
  int fd = open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    set_why(why, "Cannot open " + target + ": " + strerror(errno));
    return false;
  }
  struct stat now;
  if (fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != st.st_dev ||
      now.st_ino != st.st_ino) {
    close(fd);
    set_why(why, "The file changed while being saved: " + target);
    return false;
  }
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) (void)fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);

  std::string dir = guard_in_private ? private_guard_dir : dir_of(target);
  std::string backup;
  std::string refused;
  if (guard_in_private && (dir.empty() || !make_private_dir(dir, &refused))) {
    close(fd);
    set_why(why, "Cannot save " + target + ": its folder " + dir_of(target) +
                     " is not writable, and no private folder takes its guard copy" +
                     (refused.empty() ? std::string() : " (" + refused + ")"));
    return false;
  }
  int bfd = guard_in_private ? make_unique(dir, private_guard_prefix(target), backup)
                             : make_beside(dir, target, ".bak", backup);
  if (bfd < 0) {
    int e = errno;
    close(fd);
    set_why(why, "Cannot keep a copy of " + target + " in " + dir + ": " + strerror(e));
    return false;
  }
  int err = 0;
  if (!copy_all(fd, bfd, err) || fsync(bfd) != 0) {
    if (!err) err = errno;
    close(bfd);
    unlink(backup.c_str());
    close(fd);
    set_why(why, "Cannot keep a copy of " + target + ": " + strerror(err));
    return false;
  }
  // What the rewrite is about to write, under the copy's own six characters, complete and
  // synced before the file is cut: should the rewrite be killed half way, the file is still as
  // the cut left it only while it is a proper prefix of this (see guard_copies). Without it (no
  // room for it) the save goes on; a copy left then is only named, never taken back.
  const std::string intended =
      dir + "/" +
      (guard_in_private ? private_guard_prefix(target, ".new") : beside_prefix(target, ".new")) +
      backup.substr(backup.size() - UNIQUE_CHARS);
  bool have_intended = write_new_file(intended, data, n);
  sync_dir(dir);

  const char* step = "write";
  bool ok = true;
  mode_t mode = mode_t(opt.create_mode) & 07777;
  if (opt.force_mode && opt.create_mode >= 0 && (now.st_mode & 07777) != mode &&
      now.st_uid == geteuid() && fchmod(fd, mode) != 0) {
    err = errno;
    step = "set the mode of";
    ok = false;
  }
  ok = ok && rewrite(fd, data, n, err, step);
  bool restored = ok;
  if (!ok) restored = restore_from(bfd, fd);
  if (close(fd) != 0 && ok) {
    // The bytes were synced; a late error still means the file is not trusted.
    err = errno;
    step = "close";
    ok = false;
    int again = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    restored = again >= 0 && restore_from(bfd, again);
    if (again >= 0 && close(again) != 0) restored = false;
  }
  close(bfd);
  if (restored) {
    // The text first: a copy found without it is never taken back.
    if (have_intended) unlink(intended.c_str());
    unlink(backup.c_str());
    sync_dir(dir);
  }
  if (!ok) {
    std::string text = std::string("Cannot ") + step + " " + target + ": " + strerror(err);
    if (!restored) text += "; its old contents are in " + backup;
    set_why(why, text);
    return false;
  }
  return true;
}

// Whether name is prefix followed by six letters or digits.
static bool is_unique_of(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + UNIQUE_CHARS || name.compare(0, prefix.size(), prefix) != 0)
    return false;
  for (size_t i = prefix.size(); i < name.size(); i++)
    if (!isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// Whether name is beside_prefix(target, kind) followed by six letters or digits.
static bool is_made_beside(const std::string& name, const std::string& target, const char* kind) {
  return is_unique_of(name, beside_prefix(target, kind));
}

bool is_temporary_of(const std::string& name, const std::string& target) {
  return is_made_beside(name, target, ".tmp");
}

bool is_guard_copy_of(const std::string& name, const std::string& target) {
  return is_made_beside(name, target, ".bak");
}

// Calls found(dfd, name, st) for each of this user's regular files in dir whose name passes
// match.
template <typename Match, typename Found>
static void scan_own_files(const std::string& dir, Match match, Found found) {
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  DIR* d = fdopendir(dfd);
  if (!d) {
    close(dfd);
    return;
  }
  while (struct dirent* e = readdir(d)) {
    if (e->d_name[0] != '.' || !match(e->d_name)) continue;
    struct stat st;
    if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == geteuid())
      found(dfd, e->d_name, st);
  }
  closedir(d);  // closes dfd
}

// Calls found(path, st) for each file of kind (".bak": the guard copies, ".new": the texts
// their rewrites were writing) made for target by a rewrite in place, of this user: beside it,
// and in the private folder when that is this user's own.
template <typename Found>
static void scan_made_for(const std::string& target, const char* kind, Found found) {
  std::string dir = dir_of(target);
  scan_own_files(
      dir, [&](const char* name) { return is_made_beside(name, target, kind); },
      [&](int, const char* name, const struct stat& st) { found(dir + "/" + name, st); });
  struct stat pst;
  if (private_guard_dir.empty() || lstat(private_guard_dir.c_str(), &pst) != 0 ||
      !S_ISDIR(pst.st_mode) || pst.st_uid != geteuid())
    return;
  const std::string prefix = private_guard_prefix(target, kind);
  scan_own_files(
      private_guard_dir, [&](const char* name) { return is_unique_of(name, prefix); },
      [&](int, const char* name, const struct stat& st) {
        found(private_guard_dir + "/" + name, st);
      });
}

template <typename Found>
static void scan_guard_copies(const std::string& target, Found found) {
  scan_made_for(target, ".bak", found);
}

// Opens one of this user's regular files for reading, never through a link.
static int open_own_file(const std::string& path, struct stat& st) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether the first n bytes of the files open on a and b are the same.
static bool same_bytes(int a, int b, uint64_t n) {
  std::vector<unsigned char> x(1 << 16), y(1 << 16);
  for (uint64_t at = 0; at < n;) {
    size_t want = size_t(std::min<uint64_t>(x.size(), n - at));
    ssize_t ra = pread(a, x.data(), want, off_t(at));
    if (ra < 0 && errno == EINTR) continue;
    if (ra <= 0) return false;
    size_t got = 0;
    while (got < size_t(ra)) {
      ssize_t rb = pread(b, y.data() + got, size_t(ra) - got, off_t(at + got));
      if (rb < 0 && errno == EINTR) continue;
      if (rb <= 0) return false;
      got += size_t(rb);
    }
    if (memcmp(x.data(), y.data(), size_t(ra)) != 0) return false;
    at += uint64_t(ra);
  }
  return true;
}

// Whether target is still as the rewrite in place that made the guard copy at copy left it
// when it was killed: that rewrite kept the text it was writing beside its copy (the same six
// characters, kind ".new"), and the file is a proper prefix of that text (the rewrite cut the
// file and never came to its end), other than the copy's own bytes (the cut had begun). Any
// later change of the file, by another program or by a save that ended (which removes that
// text), makes it something else; a copy without that text is never taken as such.
static bool still_as_cut(const std::string& target, const std::string& copy) {
  size_t slash = copy.rfind('/');
  std::string name = copy.substr(slash + 1);
  if (name.size() < UNIQUE_CHARS + 4) return false;
  const std::string tail = name.substr(name.size() - UNIQUE_CHARS);
  const std::string prefix = name.substr(0, name.size() - UNIQUE_CHARS - 4);  // less ".bak"
  const std::string intended = copy.substr(0, slash + 1) + prefix + ".new" + tail;
  struct stat ist, fst, cst;
  int ifd = open_own_file(intended, ist);
  if (ifd < 0) return false;
  int ffd = open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  bool cut = ffd >= 0 && fstat(ffd, &fst) == 0 && S_ISREG(fst.st_mode) &&
             fst.st_size < ist.st_size && same_bytes(ffd, ifd, uint64_t(fst.st_size));
  if (cut) {
    int cfd = open_own_file(copy, cst);
    cut = cfd >= 0 && !(cst.st_size == fst.st_size && same_bytes(ffd, cfd, uint64_t(cst.st_size)));
    if (cfd >= 0) close(cfd);
  }
  if (ffd >= 0) close(ffd);
  close(ifd);
  return cut;
}

std::vector<GuardCopy> guard_copies(const std::string& path) {
  std::vector<GuardCopy> out;
  std::string target = resolve_target(path);
  if (target.empty()) return out;
  scan_guard_copies(target, [&](const std::string& p, const struct stat& st) {
    out.push_back({p, int64_t(st.st_size), int64_t(st.st_mtime), still_as_cut(target, p)});
  });
  std::stable_sort(out.begin(), out.end(),
                   [](const GuardCopy& a, const GuardCopy& b) { return a.mtime > b.mtime; });
  return out;
}

// What earlier writes to target that never came to their end left beside it (the process was
// killed): their temporary files go, and so do guard copies no longer than the file now is
// (size bytes); a longer one may hold what the file lost, and stays. The texts those rewrites
// were writing go: this write ended, so no copy left is ever taken back for them.
static void remove_leftovers(const std::string& dir, const std::string& target, size_t size,
                             std::vector<GuardCopy>* kept) {
  std::vector<std::string> gone;
  scan_own_files(
      dir, [&](const char* name) { return is_temporary_of(name, target); },
      [&](int, const char* name, const struct stat&) { gone.push_back(dir + "/" + name); });
  scan_made_for(target, ".new",
                [&](const std::string& p, const struct stat&) { gone.push_back(p); });
  scan_guard_copies(target, [&](const std::string& p, const struct stat& st) {
    if (uint64_t(st.st_size) <= uint64_t(size))
      gone.push_back(p);
    else if (kept)
      kept->push_back({p, int64_t(st.st_size), int64_t(st.st_mtime), false});
  });
  for (const std::string& p : gone) unlink(p.c_str());
}

bool write(const std::string& path, const void* data, size_t n, const Options& opt,
           std::string* why) {
  if (path.empty()) {
    set_why(why, "No file name");
    return false;
  }
  // A name the program invents is written as it stands: whatever another user
  // may have put there (a link, a file with other links) is replaced, never
  // followed or written into.
  std::string target = opt.invented ? path : resolve_target(path, why);
  if (target.empty()) return false;
  struct stat st;
  bool exists = lstat(target.c_str(), &st) == 0;
  int lstat_errno = errno;
  if (exists && opt.invented && S_ISLNK(st.st_mode)) {
    exists = false;  // the link itself is replaced
  } else if (exists && opt.no_replace) {
    set_why(why, "File exists: " + target);
    return false;
  } else if (exists && !S_ISREG(st.st_mode)) {
    set_why(why, "Not a regular file: " + target);
    return false;
  }
  if (!exists && !opt.invented && lstat_errno != ENOENT) {
    set_why(why, "Cannot reach " + target + ": " + strerror(lstat_errno));
    return false;
  }
  // Replacing by rename needs only the directory's permission: a file its owner
  // made read-only is refused here as an open for writing would refuse it. The
  // program's own copies are replaced whatever rights an older copy had.
  if (exists && !opt.invented && access(target.c_str(), W_OK) != 0) {
    set_why(why, "Cannot write " + target + ": " + strerror(errno));
    return false;
  }
  // Mode and owner come from the file only when it is the user's file, or our own copy.
  bool keep = exists && (!opt.invented || st.st_uid == geteuid());
  mode_t mode;
  if (keep && !opt.force_mode)
    mode = st.st_mode & 07777;
  else if (opt.create_mode >= 0)
    mode = mode_t(opt.create_mode) & 07777;
  else
    mode = 0666 & ~current_umask();

  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  // Other names of the same file would keep the old text after a rename.
  if (exists && !opt.invented && st.st_nlink > 1) {
    if (!write_in_place(target, st, bytes, n, opt, why)) return false;
    remove_leftovers(dir_of(target), target, n, opt.kept_copies);
    return true;
  }

  std::string dir = dir_of(target);
  std::string tmp;
  int fd = make_beside(dir, target, ".tmp", tmp);
  if (fd < 0) {
    int e = errno;
    // A file the user may write in a folder they may not: rewritten in place, with its
    // guard copy in the user's private folder.
    if (exists && !opt.invented && (e == EACCES || e == EPERM)) {
      if (!write_in_place(target, st, bytes, n, opt, why, true)) return false;
      remove_leftovers(dir, target, n, opt.kept_copies);
      return true;
    }
    set_why(why, "Cannot create a file in " + dir + ": " + strerror(e));
    return false;
  }
  // Ownership first: changing the owner may clear set-id bits that the mode then
  // restores. A file that the temporary one cannot take over (a group member
  // saving a shared file) is rewritten in place instead, so that it stays theirs.
  if (keep && !opt.invented && (st.st_uid != geteuid() || st.st_gid != getegid()) &&
      fchown(fd, st.st_uid, st.st_gid) != 0) {
    close(fd);
    unlink(tmp.c_str());
    if (!write_in_place(target, st, bytes, n, opt, why)) return false;
    remove_leftovers(dir, target, n, opt.kept_copies);
    return true;
  }
  int err = 0;
  const char* step = "write";
  bool ok = write_all(fd, bytes, n, err);
  if (ok && fchmod(fd, mode) != 0) {
    err = errno;
    step = "set the mode of";
    ok = false;
  }
  if (ok && opt.sync && fsync(fd) != 0) {
    err = errno;
    step = "sync";
    ok = false;
  }
  if (close(fd) != 0 && ok) {
    err = errno;
    step = "close";
    ok = false;
  }
  if (ok &&
      (opt.no_replace ? !place_new(tmp, target, err) : rename(tmp.c_str(), target.c_str()) != 0)) {
    if (!opt.no_replace) err = errno;
    step = "rename";
    ok = false;
  }
  if (!ok) {
    unlink(tmp.c_str());
    set_why(why, std::string("Cannot ") + step + " " + target + ": " + strerror(err));
    return false;
  }
  if (opt.sync) sync_dir(dir);
  remove_leftovers(dir, target, n, opt.kept_copies);
  return true;
}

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
  if (mkdir(dir.c_str(), 0700) == 0) return true;
  int err = errno;
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) {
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
