// Backup names and the backups held by restored buffers (see backup_store.h).
#include "shell/logic/backup_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using fault_writer::FixedText;

namespace backup_store {

namespace {

// The backups that restored buffers hold, at most one entry per path and per buffer id, since
// hold() reuses an entry that matches either.
std::vector<Held> entries;

// Tries for names beside the file before giving up on a directory.
constexpr int UNTITLED_TRIES = 100;
// Private names are numbered from 1 up to this count, and put is never asked to replace there.
constexpr int PRIVATE_TRIES = 1000;

bool has_newline(const FixedText& t) {
  return memchr(t.c_str(), '\n', t.size()) != nullptr;
}

// put at out, and when something is there, over a held backup that nothing needs.
Put put_or_reclaim(const FixedText& out, PutFn put, void* ctx) {
  // A name that overflowed the FixedText, came out empty or holds a newline is refused before put
  // is called.
  if (!out.ok() || out.size() == 0 || has_newline(out)) return Put::FAILED;
  Put r = put(ctx, out.c_str(), false);
  if (r != Put::TAKEN) return r;
  // An occupied name is replaced only when the file there is a held backup that no live buffer has
  // claimed and the state being written does not already name.
  Held* h = held_at(out.c_str());
  if (!h || h->needed || h->named) return Put::TAKEN;
  r = put(ctx, out.c_str(), true);
  if (r == Put::DONE) h->named = true;  // it holds this buffer's text now
  return r;
}

// For example, "/home/u/notes.txt" gives "notes.txt", and a name without a slash comes back whole.
const char* base_of(const char* file) {
  const char* slash = strrchr(file, '/');
  return slash ? slash + 1 : file;
}

}  // namespace

std::vector<Held>& held() {
  return entries;
}

// The last entry matching the path or the buffer id is reset to defaults, which clears its marks.
// Appending a new entry can move the vector, so Held pointers taken earlier from claim or held_at
// may no longer point into it.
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
}

// Only the first entry with this buffer id is looked at. When it stands for another file name, or
// for a name where the buffer is untitled, nothing is marked and null is returned.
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

// The files go first; then only the named entries are copied out and swapped in.
void release_unnamed() {
  unlink_unnamed();
  std::vector<Held> kept;
  for (Held& h : entries)
    if (h.named) kept.push_back(h);
  entries.swap(kept);
}

bool private_dir_ready(const char* dir) {
  if (!dir || !*dir) return false;
  // An existing path is accepted here. lstat does not follow a link, so a link fails the directory
  // test, as does an owner other than the effective user; any group or other bits are then
  // stripped.
  if (mkdir(dir, 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  return (st.st_mode & 077) == 0 || chmod(dir, st.st_mode & 0700) == 0;
}

bool place(const Target& t, int& untitled, PutFn put, void* ctx, FixedText& out) {
  if (t.own) {
    out.clear();
    out.add(t.own->path.c_str());
    // When reusing its own backup fails, the step falls through to the private directory.
    if (!has_newline(out) && put(ctx, out.c_str(), true) == Put::DONE) {
      t.own->named = true;
      return true;
    }
  } else if (t.file) {
    const char* base = base_of(t.file);
    out.clear();
    // For example, "/home/u/notes.txt" gives "/home/u/._#notes.txt".
    out.add(t.file, size_t(base - t.file)).add("._#").add(base);
    if (put_or_reclaim(out, put, ctx) == Put::DONE) return true;
  } else if (t.dir) {
    // With untitled at 3, the names tried are "._#4" through "._#103". TAKEN moves on to the next
    // number, and FAILED stops the search.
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
  if (!t.private_dir || !private_dir_ready(t.private_dir)) return false;
  for (int n = 1; n <= PRIVATE_TRIES; n++) {
    out.clear();
    out.add(t.private_dir).add("/");
    // For example, "priv/1-notes.txt" for a named buffer, or "priv/._#1" for an untitled one.
    if (t.file)
      out.add_int(n).add("-").add(base_of(t.file));
    else
      out.add("._#").add_int(n);
    if (!out.ok() || has_newline(out)) return false;
    Put r = put(ctx, out.c_str(), false);
    if (r == Put::DONE) return true;
    if (r == Put::FAILED) return false;
  }
  return false;
}

}  // namespace backup_store
