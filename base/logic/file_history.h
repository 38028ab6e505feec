// The file history: fixed 560-byte records of where each file was left, read, updated, pruned,
// listed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace file_history {

// The file's name in the home directory.
extern const char FILE_NAME[];  // "._quelm_file_info"

// Stored layout, native little-endian: path[512] (NUL-terminated), x, y, w, h
// int32, position, the_mark int64, vshift, edit_time, keep_days int32, 4 spare.
constexpr size_t RECORD_SIZE = 560;
constexpr size_t PATH_SIZE = 512;  // the NUL included: names hold at most 511 bytes
// No record is ever dropped to make room: the history holds as many records as
// the files the user keeps need, and pruning (expired or vanished files) is what
// shrinks it. A file above this size (about 480,000 records) is not read, so a
// damaged or hostile file cannot make the daemon allocate without bound: store,
// prune and the listing set it aside instead (see set_aside_if_too_large), so that
// the history goes on in a new file and no record is lost without a word.
constexpr size_t MAX_FILE_BYTES = size_t(256) << 20;

struct FileInfo {
  std::string path;  // absolute; never empty, never holding a NUL, shorter than PATH_SIZE
  int32_t x = 0, y = 0, w = 0, h = 0;
  int64_t position = 0;
  int64_t the_mark = 0;
  int32_t vshift = 0;
  int32_t edit_time = 0;  // clocks::current_time() / 1000000 when written
  int32_t keep_days = 0;
};

// clocks::current_time() in whole seconds, as edit_time stores it.
int32_t now_seconds();

// home + "/" + FILE_NAME.
std::string history_file(const std::string& home);

// True when the name can be stored whole: not empty, no NUL, shorter than PATH_SIZE.
bool path_fits(const std::string& path);

// Writes one record into out[RECORD_SIZE]; false (out untouched) when the path
// does not fit: a cut name would be another file's record.
bool encode(const FileInfo& rec, unsigned char* out);
// Reads one record; false when the stored path is empty or has no NUL in its 512 bytes.
bool decode(const unsigned char* in, FileInfo& rec);

// The records in bytes: whole records only; damaged ones are skipped.
std::vector<FileInfo> parse(const std::string& bytes);
std::string serialize(const std::vector<FileInfo>& records);

// A history file above MAX_FILE_BYTES is renamed to a free name beside it (file +
// ".too-large", then ".too-large-2"...), so that a new history starts, and err hears of it
// (the name, its size, where it went): true then. A file that cannot be renamed is reported
// once per process. False, and nothing said, for a file within the size.
bool set_aside_if_too_large(const std::string& file, FILE* err = stderr);

// The records of a history file; empty when it is missing or unreadable.
std::vector<FileInfo> read(const std::string& file);

// Retention in days for a file whose buffer directory is cur_dir. info_path is
// a list of dir(days) entries separated by ':' (null or empty: none); the first
// entry whose dir begins cur_dir decides. Returns the days; 0 when files there
// are not recorded; -1 on a bad entry (the matching one, or one without its
// parentheses, which cannot be told apart from the next), after printing
// "Bad syntax for \"info_path\"\n" to err when err is given.
int keep_days_for(const char* info_path, const std::string& cur_dir, int info_delay,
                  FILE* err = stderr);

// Writes or updates the record of rec.path (one record per path; its order
// kept). The file is replaced through the safe writer, mode 0600. False when
// the path does not fit or the file cannot be written; why then says why.
bool store(const std::string& file, const FileInfo& rec, std::string* why = nullptr);
// The same for many records in one rewrite of the file (a later record of the
// same path wins). Records whose path does not fit are left out, and make the
// result false; the others are still stored.
bool store(const std::string& file, const std::vector<FileInfo>& records,
           std::string* why = nullptr);

// Gives rec its keep_days from info_path for cur_dir (see keep_days_for) and
// edit_time = now. False when the file is not to be recorded: retention 0, or a
// bad info_path (reported to err).
bool stamp(FileInfo& rec, const char* info_path, const std::string& cur_dir, int info_delay,
           int32_t now, FILE* err = stderr);

// What a closing tab records: rec (path absolute, geometry and offsets filled
// in) gets keep_days from info_path for cur_dir (see keep_days_for) and
// edit_time = now, and is stored. False when nothing was recorded: retention 0,
// a bad info_path (reported to err), a name that does not fit, or a write failure.
bool store_info(const std::string& file, FileInfo rec, const char* info_path,
                const std::string& cur_dir, int info_delay, int32_t now, FILE* err = stderr,
                std::string* why = nullptr);

// The live record of path (age now - edit_time below keep_days days, a record
// from the future not counted); false when there is none. Negative offsets read
// from the file come back as 0; the caller still bounds them by its buffer.
bool lookup(const std::string& file, const std::string& path, int32_t now, FileInfo& out);

// True when a record is still within its retention at now.
bool is_live(const FileInfo& rec, int32_t now);

// Drops expired records and records whose file is gone (exists(path) false;
// default: access(F_OK)). Rewrites the file with those that stay, in order, or
// deletes it when none stays or it held no whole record. A missing file is left
// missing. Returns the number of records kept, -1 when the rewrite failed.
int prune(const std::string& file, int32_t now,
          const std::function<bool(const std::string&)>& exists = nullptr);

// Sort comparators by edit_time: compare puts the oldest first, rcompare the
// newest. They return -1, 0 or 1 (a difference of two times could overflow).
int compare(const FileInfo& a, const FileInfo& b);
int rcompare(const FileInfo& a, const FileInfo& b);
// Records ordered by edit_time, oldest first (or newest first); equal times keep file order.
void sort_records(std::vector<FileInfo>& records, bool oldest_first);
// The history sorted for a chooser; empty when the file is missing or empty.
std::vector<FileInfo> sorted(const std::string& file, bool oldest_first);

// An age in seconds: below a day "    HH:MM:SS", else "D d HH:MM:SS". A
// negative age (a clock set back) shows as 0.
std::string format_age(int64_t seconds);
// "Edited since\tFile\n" and one line per record, or "" for no records.
std::string listing(std::vector<FileInfo> records, bool oldest_first, int32_t now);

// The client's -I (oldest_first) and -i listing of home's history, written to
// out; nothing when there is none (a history too large to be read is set aside first, and
// that is written to out). Returns the exit status (0).
int list_history(const std::string& home, bool oldest_first, FILE* out = stderr);
// The same with the home directory of the environment (or the password database).
int list_history(bool oldest_first);

}  // namespace file_history
