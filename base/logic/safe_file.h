// The one way the program replaces a file: a temporary file beside it, checked writes, rename
// (or, where a rename would take the file from its owner or split its links, a rewrite in place
// guarded by a private backup).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace safe_file {

// A guard copy of a file: see guard_copies.
struct GuardCopy {
  std::string path;
  int64_t size = 0;
  int64_t mtime = 0;  // seconds
  // The file is still as the rewrite that made this copy left it when it was killed: what it
  // holds is a proper prefix of the text that rewrite was writing (kept beside the copy, under
  // its six characters with ".new" for ".bak", until the rewrite ends), and not the copy's own
  // bytes. False once the file changed after the cut (another program wrote it, or a later
  // write of the file ended: that removes the text), and for a copy kept without that text:
  // such a copy is out of date, and its text must never be put back over the file.
  bool cut = false;
};

struct Options {
  // fsync the data and the directory before reporting success (user data).
  bool sync = true;
  // Mode of a file that does not exist yet; -1 means 0666 & ~umask.
  int create_mode = -1;
  // Use create_mode even when the target exists (instead of keeping its mode).
  bool force_mode = false;
  // The program made the name up (an auto-save copy, a backup): a link there is
  // never followed and an existing file there is replaced, never written into.
  bool invented = false;
  // Make the file only where nothing lies yet: an existing file, or one that appears while
  // this one is written, is left as it is and the write fails (why says the file exists).
  bool no_replace = false;
  // When given, a write that succeeds lists here the guard copies of earlier saves of the
  // file that did not end and that stay (longer than the new file): out of date from now on.
  std::vector<GuardCopy>* kept_copies = nullptr;
};

// Replaces the file at path by the n bytes at data. A symbolic link the user named
// is followed to its final target, which is replaced; the link itself stays (see
// resolve_target for the links that are refused). The bytes go to a temporary
// file in the target's directory, every write and the close are checked, and
// only then is it renamed over the target, so a failure leaves the old file
// whole. An existing target keeps its mode, owner and group. When the temporary
// file cannot be given the target's owner and group, or the target has other
// hard links, the target is rewritten in place instead (after a complete private
// copy beside it, which puts it back on any failure), so that it stays the same
// file. After a success, the leftovers of earlier writes to the same file that were killed
// half way (see is_temporary_of) are removed, and so are its guard copies (see
// guard_copies) that are no longer than the new file; those that stay are out of date from then
// on. On failure returns false and, when why is given, a reason for the user.
bool write(const std::string& path, const void* data, size_t n, const Options& opt = {},
           std::string* why = nullptr);
inline bool write(const std::string& path, const std::string& bytes, const Options& opt = {},
                  std::string* why = nullptr) {
  return write(path, bytes.data(), bytes.size(), opt, why);
}

// Whether name (a directory entry) is a temporary file of a write to target, as the
// writer makes them beside it: "." + the base name (its first 200 bytes) + ".tmp" and six
// letters or digits. A successful write removes such files of the user's, left by writes
// that were killed before their rename.
bool is_temporary_of(const std::string& name, const std::string& target);

// Whether name (a directory entry) is a guard copy of target: the complete copy that a
// rewrite in place keeps beside it while it rewrites, "." + the base name (its first 200
// bytes) + ".bak" and six letters or digits. One stays only when the rewrite was killed half
// way (or could not put the old bytes back).
bool is_guard_copy_of(const std::string& name, const std::string& target);

// The user's private folder (made 0700 when missing; refused when it is not this user's own
// directory) where a rewrite in place keeps its guard copy when the file lies in a folder the
// user may not write: the file is still saved, in place. Empty (the default): such a file
// cannot be saved, and why says that its folder is not writable.
void set_private_guard_dir(const std::string& dir);

// The guard copies of this user (regular files) lying beside the file a write to path would
// replace, or in the private folder (see set_private_guard_dir), newest first: each holds the whole
// file as it was before a save that did not end. After a successful write, those no longer than the
// new file are removed; a longer one stays until a save makes the file at least as long.
std::vector<GuardCopy> guard_copies(const std::string& path);

// The file a write to path would replace: path with its symbolic links followed
// (the last component only may be missing). Empty on a loop or an unreadable
// link, and for a link that another user (not root) owns in a sticky directory
// that everyone may write: another user may plant such a link at a name the
// user is about to write. why, when given, says which.
std::string resolve_target(const std::string& path, std::string* why = nullptr);

// Writes all n bytes at offset at of an open file (private logs written in
// place), retrying short writes and interruptions; at moves past what was written.
bool pwrite_all(int fd, const void* data, size_t n, uint64_t& at);

// The process's file-creation mask, read without changing it for longer than a call.
mode_t current_umask();

// Creates a private directory (0700), or takes group and other rights away from
// an existing one. False (with a reason) when it is not a directory or cannot be made.
bool make_private_dir(const std::string& dir, std::string* why = nullptr);

}  // namespace safe_file
