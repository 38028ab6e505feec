// The stored forms of files (gzip, the saved-file snapshot for undo, per-directory
// umasks), free of the toolkit so that they can be tested and fuzzed alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace file_forms {

// ---- gzip ----

// A gzip member is at least this long (10-byte header, empty deflate block, 8-byte trailer).
constexpr size_t GZIP_MIN = 18;

// True when the bytes start like a gzip file (1F 8B 08) and are long enough to be one.
bool looks_like_gzip(const unsigned char* p, size_t n);

enum class Gunzip { OK, CORRUPT, TOO_LARGE };

// Inflates every gzip member of the data, to the end, whatever the trailers'
// sizes say (they only count modulo 4 GB), appending to out; more than max_out
// bytes gives TOO_LARGE. A damaged stream, a wrong check or size, or bytes
// after the last member other than zero padding give CORRUPT with a reason.
Gunzip gunzip(const unsigned char* p, size_t n, size_t max_out, std::string& out,
              std::string* why = nullptr);

// Appends the gzip file of the data, as zlib's gz functions write it ("wb").
bool gzip(const unsigned char* p, size_t n, std::string& out);

// ---- Saved-file snapshot ----
//
// The text of a SAVED_FILE undo record: what a file held before the buffer was
// written over it, so that undoing the save can put it back. Integers in host
// byte order:
//
//   offset  size  field
//   0       4     int32 k: the path's byte count with its NUL; -k when the file did not exist
//   4       8     int64 access time (seconds)
//   12      8     int64 modification time (seconds)
//   20      |k|   the path, NUL-terminated
//   20+|k|  rest  the file's previous contents (nothing when it did not exist)
//
// Both times are the current time when the file did not exist.
constexpr size_t SAVED_FILE_HEADER = 20;

struct SavedFile {
  bool existed = false;
  int64_t atime = 0;
  int64_t mtime = 0;
  std::string path;
  const unsigned char* contents = nullptr;  // points into the block
  size_t size = 0;
};

// Makes the snapshot of the file at path (following symbolic links, as a save
// does). False, with a reason, when the path names something other than a
// regular file, cannot be read, or the block would not fit in an undo record.
bool preserve_file(const char* path, std::vector<unsigned char>& block, std::string* why = nullptr);

// Reads a snapshot back; false when the block is malformed.
bool parse_saved_file(const unsigned char* block, size_t n, SavedFile& out);

// Undoes a save: writes the old contents back safely and sets the old times, or
// removes the file when it did not exist before.
bool restore_saved_file(const SavedFile& s, std::string* why = nullptr);

// ---- Per-directory umask ----

// The umask that the option dir_umask ("dir(022):~/priv(077)", a directory under
// home written with "~") gives for files in the directory of path, or -1 when no
// entry names that directory exactly. A malformed mask prints
// "Bad syntax for \"dir_umask\"" on standard error and gives -1.
int decode_umask(const char* path, const char* dir_umask, const std::string& home_dir);

}  // namespace file_forms
