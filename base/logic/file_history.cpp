// The file history: fixed 560-byte records of where each file was left, read, updated, pruned,
// listed.
#include "base/logic/file_history.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <unordered_map>

#include "base/logic/clock.h"
#include "base/logic/read_file.h"
#include "base/logic/safe_file.h"

namespace file_history {

// Keeps a binary history of fixed 560-byte records, one per path, each holding window geometry,
// buffer offsets, an edit time and a retention in days. encode and decode convert one record to
// and from a byte layout that is little-endian on every host, and parse and serialize apply them
// across a byte string, skipping records that fail. store splices newly encoded records into the
// stored bytes without decoding the rest, while prune decodes everything, keeps the live records
// of existing files, and then rewrites or deletes the file. Every read goes through a size cap,
// and a file over the cap is renamed aside before store, prune or the listing carries on.
// keep_days_for and stamp decide whether, and for how long, a file is recorded.
const char FILE_NAME[] = "._quelm_file_info";

namespace {

// Field offsets in a stored record.
constexpr size_t OFF_X = 512, OFF_Y = 516, OFF_W = 520, OFF_H = 524, OFF_POSITION = 528,
                 OFF_MARK = 536, OFF_VSHIFT = 544, OFF_TIME = 548, OFF_KEEP = 552;

// Shared by is_live and format_age.
constexpr int64_t SECONDS_PER_DAY = 86400;

// Lowest byte first on any host: 0x01020304 is stored as 04 03 02 01. Going through uint32_t keeps
// the shifts defined for negative values, so -1 becomes FF FF FF FF.
void put32(unsigned char* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(u >> (8 * i));
}
void put64(unsigned char* p, int64_t v) {
  uint64_t u = static_cast<uint64_t>(v);
  for (int i = 0; i < 8; i++) p[i] = static_cast<unsigned char>(u >> (8 * i));
}
// The inverse of put32: FF FF FF FF gives 0xFFFFFFFF, which the cast turns back into -1.
int32_t get32(const unsigned char* p) {
  uint32_t u = 0;
  for (int i = 0; i < 4; i++) u |= uint32_t(p[i]) << (8 * i);
  return static_cast<int32_t>(u);
}
int64_t get64(const unsigned char* p) {
  uint64_t u = 0;
  for (int i = 0; i < 8; i++) u |= uint64_t(p[i]) << (8 * i);
  return static_cast<int64_t>(u);
}

using ReadResult = read_file::Status;

// Reads the whole file into bytes; one above MAX_FILE_BYTES is TOO_LARGE.
ReadResult read_bytes(const std::string& file, std::string& bytes) {
  read_file::Result r = read_file::whole(file, MAX_FILE_BYTES);
  bytes.swap(r.data);
  // Only ENOENT counts as missing, which lets store start a new file. Any other MISSING falls
  // through to the ok() test.
  if (r.status == ReadResult::MISSING && r.error == ENOENT) return ReadResult::MISSING;
  if (r.status == ReadResult::TOO_LARGE) return ReadResult::TOO_LARGE;
  return r.ok() ? ReadResult::OK : ReadResult::FAILED;
}

// Used by prune; store builds its own output and calls safe_file::write directly.
bool write_records(const std::string& file, const std::vector<FileInfo>& records,
                   std::string* why) {
  safe_file::Options opt;
  opt.sync = false;  // positions are a convenience: not worth an fsync per closed tab
  opt.create_mode = 0600;
  opt.force_mode = true;  // private data, even when an older file was looser
  return safe_file::write(file, serialize(records), opt, why);
}

// The process's one report of a history that could not be set aside.
bool told_stuck = false;

// Appends the last two decimal digits: 7 gives "07" and 123 gives "23". The callers pass hours
// below 24 and minutes or seconds below 60.
void two_digits(std::string& out, int64_t v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

}  // namespace

// Whole seconds since the clock's epoch, narrowed to the int32 that a record stores.
int32_t now_seconds() {
  return static_cast<int32_t>(clocks::current_time() / 1000000);
}

// A home path ending in '/' gets no second slash: "/home/a/" gives "/home/a/._quelm_file_info".
std::string history_file(const std::string& home) {
  if (!home.empty() && home.back() == '/') return home + FILE_NAME;
  return home + "/" + FILE_NAME;
}

// At most 511 bytes, so the terminating NUL still fits in the 512-byte field. A NUL inside the
// name would cut it short on decode.
bool path_fits(const std::string& path) {
  return !path.empty() && path.size() < PATH_SIZE && path.find('\0') == std::string::npos;
}

bool encode(const FileInfo& rec, unsigned char* out) {
  if (!path_fits(rec.path)) return false;
  memset(out, 0, RECORD_SIZE);  // the bytes after the NUL and the spare four stay zero
  // The NUL is not copied; the memset already zeroed the byte that follows the name.
  memcpy(out, rec.path.data(), rec.path.size());
  put32(out + OFF_X, rec.x);
  put32(out + OFF_Y, rec.y);
  put32(out + OFF_W, rec.w);
  put32(out + OFF_H, rec.h);
  put64(out + OFF_POSITION, rec.position);
  put64(out + OFF_MARK, rec.the_mark);
  put32(out + OFF_VSHIFT, rec.vshift);
  put32(out + OFF_TIME, rec.edit_time);
  put32(out + OFF_KEEP, rec.keep_days);
  return true;
}

bool decode(const unsigned char* in, FileInfo& rec) {
  // An empty stored name (NUL at byte 0) or a field with no NUL at all marks the record as
  // damaged.
  const void* nul = memchr(in, '\0', PATH_SIZE);
  if (!nul || nul == in) return false;
  rec.path.assign(reinterpret_cast<const char*>(in), static_cast<const unsigned char*>(nul) - in);
  rec.x = get32(in + OFF_X);
  rec.y = get32(in + OFF_Y);
  rec.w = get32(in + OFF_W);
  rec.h = get32(in + OFF_H);
  rec.position = get64(in + OFF_POSITION);
  rec.the_mark = get64(in + OFF_MARK);
  rec.vshift = get32(in + OFF_VSHIFT);
  rec.edit_time = get32(in + OFF_TIME);
  rec.keep_days = get32(in + OFF_KEEP);
  return true;
}

std::vector<FileInfo> parse(const std::string& bytes) {
  std::vector<FileInfo> out;
  // A cut tail is ignored: 1200 bytes hold 2 whole records, and the last 80 bytes are dropped.
  size_t n = bytes.size() / RECORD_SIZE;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // Reused across iterations; decode sets every field before returning true, so nothing stale is
  // pushed.
  FileInfo rec;
  for (size_t i = 0; i < n; i++)
    if (decode(p + i * RECORD_SIZE, rec)) out.push_back(rec);
  return out;
}

std::string serialize(const std::vector<FileInfo>& records) {
  std::string out;
  out.reserve(records.size() * RECORD_SIZE);
  unsigned char rec[RECORD_SIZE];
  for (const FileInfo& r : records)
    if (encode(r, rec)) out.append(reinterpret_cast<const char*>(rec), RECORD_SIZE);
  return out;
}

std::vector<FileInfo> read(const std::string& file) {
  std::string bytes;
  // MISSING, FAILED and TOO_LARGE all give an empty history.
  if (read_bytes(file, bytes) != ReadResult::OK) return {};
  return parse(bytes);
}

int keep_days_for(const char* info_path, const std::string& cur_dir, int info_delay, FILE* err) {
  auto bad = [err]() {
    if (err) fputs("Bad syntax for \"info_path\"\n", err);
    return -1;
  };
  // No list at all means every directory gets info_delay.
  if (!info_path || !*info_path) return info_delay;
  std::string text(info_path);
  size_t start = 0;
  // The <= lets the last entry run; after it, start becomes size + 1 and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find(':', start);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;  // "a(1)::b(2)" or a trailing ':'
    size_t open = entry.find('(');
    size_t close = open == std::string::npos ? std::string::npos : entry.find(')', open);
    // Without its parentheses (or with text after them) the entry's extent is
    // unknown: guessing could record files the user meant to keep out.
    if (close == std::string::npos || close + 1 != entry.size()) return bad();
    // The entry's dir text must be a byte prefix of cur_dir: "/tmp(3)" matches "/tmp/x". An entry
    // "(5)" has an empty dir and so matches any cur_dir.
    if (cur_dir.compare(0, open, entry, 0, open) != 0 || cur_dir.size() < open) continue;
    int64_t days = 0;
    // Digits are checked only in the entry that matched. "()" gives 0, meaning not recorded, and
    // an overlong number is held at INT32_MAX: "99999999999" gives 2147483647.
    for (size_t i = open + 1; i < close; i++) {
      char c = entry[i];
      if (c < '0' || c > '9') return bad();
      days = std::min<int64_t>(days * 10 + (c - '0'), INT32_MAX);
    }
    return static_cast<int>(days);
  }
  return info_delay;
}

bool set_aside_if_too_large(const std::string& file, FILE* err) {
  // lstat does not follow a symbolic link, so a history that is a link is never regular here and
  // never moved.
  struct stat st;
  if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      uint64_t(st.st_size) <= uint64_t(MAX_FILE_BYTES))
    return false;
  // A free name beside it: an older history set aside is never replaced.
  std::string aside;
  int e = 0;
  // Tries file.too-large, then file.too-large-2 up to -100. A taken name fails with EEXIST and
  // moves on to the next; any other error stops the search.
  for (int n = 1; n <= 100; n++) {
    aside = file + ".too-large" + (n == 1 ? std::string() : "-" + std::to_string(n));
    bool moved = renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0;
    // A file system that cannot rename so: a second name, then the first one goes.
    if (!moved && (errno == EINVAL || errno == ENOSYS))
      moved = link(file.c_str(), aside.c_str()) == 0 && unlink(file.c_str()) == 0;
    if (moved) {
      if (err)
        fprintf(err,
                "quelm: the file history %s is too large (%lld bytes) to be read: set aside as "
                "%s, a new history is started\n",
                file.c_str(), static_cast<long long>(st.st_size), aside.c_str());
      return true;
    }
    // On the link fallback, errno comes from link or unlink.
    e = errno;
    if (e != EEXIST) break;
  }
  // When err is null the flag stays false, so a later call that does pass err can still report.
  if (err && !told_stuck) {
    told_stuck = true;
    fprintf(err,
            "quelm: the file history %s is too large (%lld bytes) to be read, and cannot be set "
            "aside (%s): nothing is recorded\n",
            file.c_str(), static_cast<long long>(st.st_size), strerror(e));
  }
  return false;
}

bool store(const std::string& file, const std::vector<FileInfo>& records, std::string* why) {
  // The new records encoded, one per path, a later one of the same path winning.
  std::vector<std::array<unsigned char, RECORD_SIZE>> mine;
  std::unordered_map<std::string_view, size_t> index;
  bool all_fit = true;
  for (const FileInfo& rec : records) {
    std::array<unsigned char, RECORD_SIZE> enc;
    if (!encode(rec, enc.data())) {
      all_fit = false;
      if (why) *why = "File name too long for the history";
      continue;
    }
    // A repeated path overwrites the earlier encoding in place, keeping the slot of its first
    // occurrence.
    auto at = index.find(rec.path);
    if (at != index.end()) {
      mine[at->second] = enc;
      continue;
    }
    index.emplace(rec.path, mine.size());  // a view of records, which outlive the map
    mine.push_back(enc);
  }
  // No encodable record means nothing is written: true for an empty input, false when every path
  // failed.
  if (mine.empty()) return all_fit;
  std::string bytes;
  ReadResult r = read_bytes(file, bytes);
  // A history too large to be read goes aside (said once): the new records start a new one.
  if (r == ReadResult::TOO_LARGE && set_aside_if_too_large(file)) r = read_bytes(file, bytes);
  if (r == ReadResult::TOO_LARGE) {
    if (why) *why = "History file too large";
    return false;
  }
  // A MISSING result falls through with empty bytes, and the new records alone are written.
  if (r == ReadResult::FAILED) {
    // Writing now would replace a history that could not be read by these records.
    if (why) *why = "Cannot read the history";
    return false;
  }
  // Worked on the stored bytes (a history of many thousand records is not
  // decoded for an update): well-formed records are copied as they are, the
  // first one of each new path replaced, damaged ones and a cut tail dropped as
  // a read would drop them.
  const size_t n = bytes.size() / RECORD_SIZE;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::string out;
  out.reserve((n + mine.size()) * RECORD_SIZE);
  std::vector<bool> placed(mine.size(), false);
  // Only the first stored copy of a path is replaced, and later duplicates are copied unchanged.
  // With stored [A, B, A] and a new A', the result is [A', B, A].
  for (size_t i = 0; i < n; i++) {
    const unsigned char* rec = p + i * RECORD_SIZE;
    const void* nul = memchr(rec, 0, PATH_SIZE);
    if (rec[0] == 0 || nul == nullptr) continue;  // damaged
    std::string_view path(reinterpret_cast<const char*>(rec),
                          size_t(static_cast<const unsigned char*>(nul) - rec));
    auto at = index.find(path);
    if (at != index.end() && !placed[at->second]) {
      placed[at->second] = true;
      rec = mine[at->second].data();
    }
    out.append(reinterpret_cast<const char*>(rec), RECORD_SIZE);
  }
  // Paths not yet in the file go at the end, in input order.
  for (size_t k = 0; k < mine.size(); k++)
    if (!placed[k]) out.append(reinterpret_cast<const char*>(mine[k].data()), RECORD_SIZE);
  safe_file::Options opt;
  opt.sync = false;  // positions are a convenience: not worth an fsync per closed tab
  opt.create_mode = 0600;
  opt.force_mode = true;
  // A skipped record makes the result false even after a successful write.
  return safe_file::write(file, out, opt, why) && all_fit;
}

bool store(const std::string& file, const FileInfo& rec, std::string* why) {
  return store(file, std::vector<FileInfo>{rec}, why);
}

bool stamp(FileInfo& rec, const char* info_path, const std::string& cur_dir, int info_delay,
           int32_t now, FILE* err) {
  int days = keep_days_for(info_path, cur_dir, info_delay, err);
  // Covers both 0 (not recorded) and -1 (bad syntax).
  if (days <= 0) return false;
  rec.keep_days = days;
  rec.edit_time = now;
  return true;
}

bool store_info(const std::string& file, FileInfo rec, const char* info_path,
                const std::string& cur_dir, int info_delay, int32_t now, FILE* err,
                std::string* why) {
  // rec is a copy, so the caller's record is not stamped, and store runs only if stamp succeeded.
  return stamp(rec, info_path, cur_dir, info_delay, now, err) && store(file, rec, why);
}

// The subtraction in int64_t cannot overflow even for times at opposite int32 ends. With keep_days
// 1, an age of 86399 s is live and 86400 s is not; a negative age (a future time) is never live.
bool is_live(const FileInfo& rec, int32_t now) {
  int64_t age = int64_t(now) - rec.edit_time;
  return rec.keep_days > 0 && age >= 0 && age < int64_t(rec.keep_days) * SECONDS_PER_DAY;
}

bool lookup(const std::string& file, const std::string& path, int32_t now, FileInfo& out) {
  if (!path_fits(path)) return false;
  // The first record of the path decides: if it has expired, a later duplicate is not looked at.
  for (const FileInfo& f : read(file)) {
    if (f.path != path) continue;
    if (!is_live(f, now)) return false;
    out = f;
    out.position = std::max<int64_t>(out.position, 0);
    out.the_mark = std::max<int64_t>(out.the_mark, 0);
    out.vshift = std::max<int32_t>(out.vshift, 0);
    return true;
  }
  return false;
}

int prune(const std::string& file, int32_t now,
          const std::function<bool(const std::string&)>& exists) {
  std::string bytes;
  ReadResult r = read_bytes(file, bytes);
  // The oversized file is moved aside but nothing is written here; the next store starts the new
  // history.
  if (r == ReadResult::TOO_LARGE) set_aside_if_too_large(file);
  if (r != ReadResult::OK) return 0;
  std::vector<FileInfo> kept;
  for (const FileInfo& f : parse(bytes)) {
    bool there = exists ? exists(f.path) : access(f.path.c_str(), F_OK) == 0;
    if (there && is_live(f, now)) kept.push_back(f);
  }
  // A file holding only damaged records also ends up deleted; the unlink result is not checked.
  if (kept.empty()) {
    unlink(file.c_str());
    return 0;
  }
  if (!write_records(file, kept, nullptr)) return -1;
  return static_cast<int>(kept.size());
}

int compare(const FileInfo& a, const FileInfo& b) {
  // Uses comparisons rather than subtraction, so the result is always -1, 0 or 1.
  return a.edit_time < b.edit_time ? -1 : a.edit_time > b.edit_time ? 1 : 0;
}

int rcompare(const FileInfo& a, const FileInfo& b) {
  return compare(b, a);
}

void sort_records(std::vector<FileInfo>& records, bool oldest_first) {
  // Both comparators share one signature, so the ternary yields a plain function pointer.
  auto cmp = oldest_first ? compare : rcompare;
  std::stable_sort(records.begin(), records.end(),
                   [cmp](const FileInfo& a, const FileInfo& b) { return cmp(a, b) < 0; });
}

std::vector<FileInfo> sorted(const std::string& file, bool oldest_first) {
  std::vector<FileInfo> records = read(file);
  sort_records(records, oldest_first);
  return records;
}

// 90061 s gives "1 d 01:01:01", and 59 s gives "    00:00:59", with four blanks in place of a day
// count.
std::string format_age(int64_t d) {
  if (d < 0) d = 0;
  std::string out;
  if (d < SECONDS_PER_DAY)
    out = "    ";
  else
    out = std::to_string(d / SECONDS_PER_DAY) + " d ";
  d %= SECONDS_PER_DAY;
  two_digits(out, d / 3600);
  out += ':';
  two_digits(out, d / 60 % 60);
  out += ':';
  two_digits(out, d % 60);
  return out;
}

// Takes the records by value, so sorting leaves the caller's vector untouched.
std::string listing(std::vector<FileInfo> records, bool oldest_first, int32_t now) {
  if (records.empty()) return "";
  sort_records(records, oldest_first);
  std::string out = "Edited since\tFile\n";
  for (const FileInfo& f : records) {
    out += format_age(int64_t(now) - f.edit_time);
    out += '\t';
    out += f.path;
    out += '\n';
  }
  return out;
}

int list_history(const std::string& home, bool oldest_first, FILE* out) {
  // The set-aside report goes to out, not stderr; the function returns 0 whatever happens.
  set_aside_if_too_large(history_file(home), out);
  std::string text = listing(read(history_file(home)), oldest_first, now_seconds());
  if (!text.empty() && out) {
    fwrite(text.data(), 1, text.size(), out);
    fflush(out);
  }
  return 0;
}

int list_history(bool oldest_first) {
  // Falls back to the password entry of the effective user; with no directory found, nothing is
  // printed and the result is 0.
  const char* home = getenv("HOME");
  std::string dir = home && *home ? home : "";
  if (dir.empty()) {
    if (const passwd* pw = getpwuid(geteuid())) dir = pw->pw_dir ? pw->pw_dir : "";
  }
  if (dir.empty()) return 0;
  return list_history(dir, oldest_first);
}

}  // namespace file_history
