// Backup names and the backups held by restored buffers (see backup_store.h).
#include "shell/logic/backup_store.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using fault_writer::FixedText;

namespace backup_store {

namespace {

std::vector<Held> entries;
// The fresh directory made by this writing of the state, empty until one is needed.
char fresh_dir[PATH_MAX] = "";

// Tries for names beside the file before giving up on a directory.
constexpr int UNTITLED_TRIES = 100;
constexpr int PRIVATE_TRIES = 1000;

bool has_newline(const FixedText& t) {
  return memchr(t.c_str(), '\n', t.size()) != nullptr;
}

// put at out, and when something is there, over a held backup that nothing needs.
Put put_or_reclaim(const FixedText& out, PutFn put, void* ctx) {
  if (!out.ok() || out.size() == 0 || has_newline(out)) return Put::FAILED;
  Put r = put(ctx, out.c_str(), false);
  if (r != Put::TAKEN) return r;
  Held* h = held_at(out.c_str());
  if (!h || h->needed || h->named) return Put::TAKEN;
  r = put(ctx, out.c_str(), true);
  if (r == Put::DONE) h->named = true;  // it holds this buffer's text now
  return r;
}

const char* base_of(const char* file) {
  const char* slash = strrchr(file, '/');
  return slash ? slash + 1 : file;
}

// The base name with its newlines made '_' (only the state's line form minds them).
void add_base(FixedText& out, const char* file) {
  for (const char* p = base_of(file); *p; p++) out.add(*p == '\n' ? "_" : p, 1);
}

// A free name in dir: "N-base" for a named buffer, "._#N" for an untitled one.
bool put_in(const char* dir, const Target& t, PutFn put, void* ctx, FixedText& out) {
  for (int n = 1; n <= PRIVATE_TRIES; n++) {
    out.clear();
    out.add(dir).add("/");
    if (t.file) {
      out.add_int(n).add("-");
      add_base(out, t.file);
    } else {
      out.add("._#").add_int(n);
    }
    if (!out.ok() || has_newline(out)) return false;
    Put r = put(ctx, out.c_str(), false);
    if (r == Put::DONE) return true;
    if (r == Put::FAILED) return false;
  }
  return false;
}

// Makes a fresh directory from the template base + "-XXXXXX" (mode 0700, the user's own).
bool make_fresh(const char* base) {
  FixedText name(fresh_dir, sizeof fresh_dir);
  name.add(base).add("-XXXXXX");
  if (!name.ok() || !mkdtemp(fresh_dir)) {
    fresh_dir[0] = 0;
    return false;
  }
  return true;
}

}  // namespace

std::vector<Held>& held() {
  return entries;
}

void hold(unsigned buffer, const std::string& path, const std::string& original, int64_t size,
          int64_t time) {
  Held* h = nullptr;
  for (Held& e : entries)
    if (e.path == path || e.buffer == buffer) h = &e;
  if (!h) {
    entries.emplace_back();
    h = &entries.back();
  }
  *h = Held();
  h->buffer = buffer;
  h->path = path;
  h->original = original;
  h->size = size;
  h->time = time;
}

void begin() {
  for (Held& h : entries) h.needed = h.named = false;
  fresh_dir[0] = 0;
}

Held* claim(unsigned buffer, const char* file) {
  for (Held& h : entries) {
    if (h.buffer != buffer) continue;
    bool same = file ? h.original == file : h.original.empty();
    if (!same) return nullptr;
    h.needed = true;
    return &h;
  }
  return nullptr;
}

Held* held_at(const char* path) {
  for (Held& h : entries)
    if (strcmp(h.path.c_str(), path) == 0) return &h;
  return nullptr;
}

void unlink_unnamed() {
  for (Held& h : entries)
    if (!h.named) unlink(h.path.c_str());
}

void release_unnamed() {
  unlink_unnamed();
  std::vector<Held> kept;
  for (Held& h : entries)
    if (h.named) kept.push_back(h);
  entries.swap(kept);
}

bool private_dir_ready(const char* dir) {
  if (!dir || !*dir) return false;
  if (mkdir(dir, 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  return (st.st_mode & 077) == 0 || chmod(dir, st.st_mode & 0700) == 0;
}

bool place(const Target& t, int& untitled, PutFn put, void* ctx, FixedText& out) {
  if (t.own) {
    out.clear();
    out.add(t.own->path.c_str());
    if (!has_newline(out) && put(ctx, out.c_str(), true) == Put::DONE) {
      t.own->named = true;
      return true;
    }
  } else if (t.file) {
    const char* base = base_of(t.file);
    out.clear();
    out.add(t.file, size_t(base - t.file)).add("._#").add(base);
    if (put_or_reclaim(out, put, ctx) == Put::DONE) return true;
  } else if (t.dir) {
    for (int n = untitled + 1; n <= untitled + UNTITLED_TRIES; n++) {
      out.clear();
      out.add(t.dir);
      if (out.size() == 0 || out.c_str()[out.size() - 1] != '/') out.add("/");
      out.add("._#").add_int(n);
      Put r = put_or_reclaim(out, put, ctx);
      if (r == Put::DONE) {
        untitled = n;
        return true;
      }
      if (r == Put::FAILED) break;
    }
  }
  if (!t.private_dir) return false;
  if (private_dir_ready(t.private_dir) && put_in(t.private_dir, t, put, ctx, out)) return true;
  // The private directory is not the user's own (a link, a file, another user's), or is full:
  // a fresh one is made, beside it or else in /tmp, and the user is told where.
  if (!fresh_dir[0] && !make_fresh(t.private_dir) && !make_fresh("/tmp/quelm-backups"))
    return false;
  return put_in(fresh_dir, t, put, ctx, out);
}

bool placed_apart(const char* path, const Target& t) {
  if (t.own) return false;
  const char* base = base_of(path);
  if (strncmp(base, "._#", 3) != 0) return true;
  if (t.file) return strcmp(base + 3, base_of(t.file)) != 0;
  size_t dir = size_t(base - path);
  size_t n = t.dir ? strlen(t.dir) : 0;
  while (n > 1 && t.dir[n - 1] == '/') n--;
  return !(t.dir && (dir == n + 1 || dir == n) && strncmp(path, t.dir, n) == 0);
}

}  // namespace backup_store
