// The file history: stored layout, store and look-up, retention, pruning, listings, damaged files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/logic/clock.h"
#include "base/logic/file_history.h"
#include "support/test_env.h"

namespace fh = file_history;

namespace {

fh::FileInfo record(const std::string& path, int32_t time, int32_t keep = 30) {
  fh::FileInfo r;
  r.path = path;
  r.x = 10;
  r.y = -20;
  r.w = 800;
  r.h = 600;
  r.position = 123456789012LL;
  r.the_mark = 42;
  r.vshift = 7;
  r.edit_time = time;
  r.keep_days = keep;
  return r;
}

void expect_same(const fh::FileInfo& a, const fh::FileInfo& b) {
  EXPECT_EQ(a.path, b.path);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.w, b.w);
  EXPECT_EQ(a.h, b.h);
  EXPECT_EQ(a.position, b.position);
  EXPECT_EQ(a.the_mark, b.the_mark);
  EXPECT_EQ(a.vshift, b.vshift);
  EXPECT_EQ(a.edit_time, b.edit_time);
  EXPECT_EQ(a.keep_days, b.keep_days);
}

int mode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

off_t stat_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

bool exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

}  // namespace

TEST(FileHistory, RecordLayoutIsFixedLittleEndian) {
  fh::FileInfo r = record("/home/u/a.c", 0x01020304, 30);
  r.x = -2;
  unsigned char b[fh::RECORD_SIZE];
  memset(b, 0xAA, sizeof b);
  ASSERT_TRUE(fh::encode(r, b));
  EXPECT_EQ(0, memcmp(b, "/home/u/a.c", 12));  // NUL included
  for (size_t i = 12; i < 512; i++) ASSERT_EQ(0, b[i]) << i;
  const unsigned char x[] = {0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(0, memcmp(b + 512, x, 4));
  EXPECT_EQ(0x20, b[520]);  // w = 800 = 0x320
  EXPECT_EQ(0x03, b[521]);
  // position 123456789012 = 0x1CBE991A14 over 8 bytes at 528
  const unsigned char pos[] = {0x14, 0x1A, 0x99, 0xBE, 0x1C, 0, 0, 0};
  EXPECT_EQ(0, memcmp(b + 528, pos, 8));
  EXPECT_EQ(42, b[536]);
  EXPECT_EQ(7, b[544]);
  const unsigned char t[] = {0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(0, memcmp(b + 548, t, 4));
  EXPECT_EQ(30, b[552]);
  for (size_t i = 556; i < 560; i++) EXPECT_EQ(0, b[i]);

  fh::FileInfo back;
  ASSERT_TRUE(fh::decode(b, back));
  expect_same(r, back);
  // Bytes after the NUL are not significant.
  b[200] = 'z';
  ASSERT_TRUE(fh::decode(b, back));
  EXPECT_EQ("/home/u/a.c", back.path);
}

TEST(FileHistory, NamesThatDoNotFitAreRefusedNeverCut) {
  std::string dir = quelm_test::make_temp_dir("hist");
  std::string file = dir + "/hist";
  unsigned char b[fh::RECORD_SIZE];
  std::string longest = "/" + std::string(510, 'a');  // 511 bytes + NUL = 512
  EXPECT_TRUE(fh::encode(record(longest, 1), b));
  struct Case {
    std::string path;
  } cases[] = {{"/" + std::string(511, 'a')}, {""}, {std::string("/a\0b", 4)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.size());
    memset(b, 0x55, sizeof b);
    EXPECT_FALSE(fh::encode(record(c.path, 1), b));
    EXPECT_EQ(0x55, b[0]);
    std::string why;
    EXPECT_FALSE(fh::store(file, record(c.path, 1), &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(exists(file));
  }
  ASSERT_TRUE(fh::store(file, record(longest, 1)));
  fh::FileInfo got;
  EXPECT_TRUE(fh::lookup(file, longest, 2, got));
  EXPECT_EQ(longest, got.path);
  // A longer name sharing the first 511 bytes must not find that record.
  EXPECT_FALSE(fh::lookup(file, longest + "b", 2, got));
}

TEST(FileHistory, StoreUpdatesInPlaceAndAppendsPrivately) {
  std::string dir = quelm_test::make_temp_dir("hist");
  std::string file = fh::history_file(dir);
  EXPECT_EQ(dir + "/._quelm_file_info", file);
  mode_t old = umask(0);
  ASSERT_TRUE(fh::store(file, record("/a", 100)));
  umask(old);
  EXPECT_EQ(0600, mode_of(file));
  ASSERT_TRUE(fh::store(file, record("/b", 200)));
  fh::FileInfo a2 = record("/a", 300);
  a2.position = 5;
  a2.the_mark = 9;
  ASSERT_TRUE(fh::store(file, a2));
  EXPECT_EQ(2 * fh::RECORD_SIZE, quelm_test::read_file(file).size());
  std::vector<fh::FileInfo> all = fh::read(file);
  ASSERT_EQ(2u, all.size());
  expect_same(a2, all[0]);  // updated where it stood
  EXPECT_EQ("/b", all[1].path);

  // A looser file is made private again by the next write.
  chmod(file.c_str(), 0644);
  ASSERT_TRUE(fh::store(file, record("/c", 400)));
  EXPECT_EQ(0600, mode_of(file));
  EXPECT_EQ(3u, fh::read(file).size());

  // The listing shows the file closed twice once, with its later time.
  std::string list = fh::listing(fh::read(file), true, 400);
  EXPECT_EQ(
      "Edited since\tFile\n"
      "    00:03:20\t/b\n"
      "    00:01:40\t/a\n"
      "    00:00:00\t/c\n",
      list);
}

TEST(FileHistory, ManyRecordsAreStoredInOneWrite) {
  std::string dir = quelm_test::make_temp_dir("hist");
  std::string file = fh::history_file(dir);
  ASSERT_TRUE(fh::store(file, record("/a", 100)));
  ASSERT_TRUE(fh::store(file, record("/b", 200)));
  // Updates in place, new files after, the last of a repeated path kept; a name
  // that does not fit is left out and said, the others still stored.
  std::string why;
  EXPECT_FALSE(
      fh::store(file,
                {record("/c", 300), record("/b", 301), record("/" + std::string(600, 'x'), 302),
                 record("/d", 303), record("/c", 304)},
                &why));
  EXPECT_FALSE(why.empty());
  std::vector<std::string> paths;
  std::vector<int32_t> times;
  for (const fh::FileInfo& r : fh::read(file)) {
    paths.push_back(r.path);
    times.push_back(r.edit_time);
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"/a", "/b", "/c", "/d"}));
  EXPECT_EQ(times, (std::vector<int32_t>{100, 301, 304, 303}));
  // Nothing to store writes nothing.
  std::string before = quelm_test::read_file(file);
  EXPECT_TRUE(fh::store(file, std::vector<fh::FileInfo>{}));
  EXPECT_EQ(before, quelm_test::read_file(file));
}

TEST(FileHistory, StoreIntoAMissingDirectoryFailsAndReports) {
  std::string dir = quelm_test::make_temp_dir("hist");
  std::string why;
  EXPECT_FALSE(fh::store(dir + "/none/hist", record("/a", 1), &why));
  EXPECT_FALSE(why.empty());
}

TEST(FileHistory, LookUpHonoursRetention) {
  std::string dir = quelm_test::make_temp_dir("hist");
  std::string file = dir + "/hist";
  fh::FileInfo r = record("/p", 1000, 2);
  r.position = -5;  // damaged offsets come back as 0
  r.vshift = -1;
  ASSERT_TRUE(fh::store(file, r));
  fh::FileInfo got;
  struct Case {
    int32_t now;
    bool found;
  } cases[] = {{1000, true},
               {1000 + 2 * 86400 - 1, true},
               {1000 + 2 * 86400, false},
               {999, false}};  // a record from the future is not trusted
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    EXPECT_EQ(c.found, fh::lookup(file, "/p", c.now, got));
  }
  ASSERT_TRUE(fh::lookup(file, "/p", 1000, got));
  EXPECT_EQ(0, got.position);
  EXPECT_EQ(0, got.vshift);
  EXPECT_EQ(42, got.the_mark);
  EXPECT_FALSE(fh::lookup(file, "/q", 1000, got));
  EXPECT_FALSE(fh::lookup(dir + "/missing", "/p", 1000, got));
}

TEST(FileHistory, RetentionFromInfoPath) {
  struct Case {
    const char* info_path;
    const char* dir;
    int days;
    bool complains;
  } cases[] = {
      {nullptr, "/x", 5, false},
      {"", "/x", 5, false},
      {"/tmp(0):/(30)", "/tmp/w", 0, false},  // never recorded under /tmp
      {"/tmp(0):/(30)", "/home/u", 30, false},
      {"/home(12)", "/etc", 5, false},  // no match: info_delay
      {"/home(12)", "/home/u", 12, false},
      {"/home()", "/home/u", 0, false},  // no digits: not recorded
      {"/home(1x):/(3)", "/home/u", -1, true},
      {"/etc(1x):/(3)", "/home/u", 3, false},  // only the matching entry's digits are read
      {"/home", "/home/u", -1, true},          // no "(": the scan stops at the end
      {"/home(3", "/home/u", -1, true},
      {"/home(3)x:/(4)", "/home/u", -1, true},
      {"::/h(3):", "/h", 3, false},
      {"/(99999999999)", "/a", 2147483647, false},  // saturates
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.info_path ? c.info_path : "(null)") + " " + c.dir);
    char buf[256] = {0};
    FILE* err = fmemopen(buf, sizeof buf - 1, "w");
    ASSERT_NE(nullptr, err);
    EXPECT_EQ(c.days, fh::keep_days_for(c.info_path, c.dir, 5, err));
    fclose(err);
    EXPECT_EQ(c.complains ? "Bad syntax for \"info_path\"\n" : "", std::string(buf));
  }
}

TEST(FileHistory, PruneDropsExpiredVanishedAndFutureRecords) {
  std::string dir = quelm_test::make_temp_dir("hist");
  std::string file = dir + "/hist";
  const int32_t now = 10 * 86400;
  std::vector<fh::FileInfo> recs = {
      record("/keep1", now - 100, 1),   record("/gone", now - 100, 1),
      record("/old", now - 86400, 1),   record("/future", now + 5, 1),
      record("/keep2", now - 86399, 1), record("/never", now, 0),
  };
  ASSERT_TRUE(quelm_test::write_file(file, fh::serialize(recs) + "partial"));
  auto there = [](const std::string& p) { return p != "/gone"; };
  EXPECT_EQ(2, fh::prune(file, now, there));
  std::vector<fh::FileInfo> left = fh::read(file);
  ASSERT_EQ(2u, left.size());
  EXPECT_EQ("/keep1", left[0].path);
  EXPECT_EQ("/keep2", left[1].path);
  EXPECT_EQ(2 * fh::RECORD_SIZE, quelm_test::read_file(file).size());
  EXPECT_EQ(0600, mode_of(file));

  // None stays: the file goes. A missing file stays missing.
  EXPECT_EQ(0, fh::prune(file, now + 86400, there));
  EXPECT_FALSE(exists(file));
  EXPECT_EQ(0, fh::prune(file, now, there));
  EXPECT_FALSE(exists(file));
  // No whole record: deleted.
  ASSERT_TRUE(quelm_test::write_file(file, std::string(559, 'x')));
  EXPECT_EQ(0, fh::prune(file, now, there));
  EXPECT_FALSE(exists(file));

  // The default check looks at the disk.
  std::string real = dir + "/real";
  ASSERT_TRUE(quelm_test::write_file(real, "x"));
  ASSERT_TRUE(quelm_test::write_file(
      file, fh::serialize({record(real, now), record(dir + "/deleted", now)})));
  EXPECT_EQ(1, fh::prune(file, now));
  ASSERT_EQ(1u, fh::read(file).size());
  EXPECT_EQ(real, fh::read(file)[0].path);
}

TEST(FileHistory, AgesAndListingOrder) {
  struct Case {
    int64_t age;
    const char* text;
  } ages[] = {{0, "    00:00:00"},
              {3725, "    01:02:05"},
              {86399, "    23:59:59"},
              {86400, "1 d 00:00:00"},
              {90061, "1 d 01:01:01"},
              {-30, "    00:00:00"},
              {400 * 86400LL + 59, "400 d 00:00:59"}};
  for (const Case& c : ages) EXPECT_EQ(c.text, fh::format_age(c.age)) << c.age;

  const int32_t now = 1000000;
  std::vector<fh::FileInfo> recs = {record("/mid", now - 3725), record("/new", now - 1),
                                    record("/old", now - 90061),
                                    record("/min", INT32_MIN)};  // no overflow in the order
  EXPECT_EQ(
      "Edited since\tFile\n"
      "24866 d 17:00:48\t/min\n"
      "1 d 01:01:01\t/old\n"
      "    01:02:05\t/mid\n"
      "    00:00:01\t/new\n",
      fh::listing(recs, true, now));
  EXPECT_EQ(
      "Edited since\tFile\n"
      "    00:00:01\t/new\n"
      "    01:02:05\t/mid\n"
      "1 d 01:01:01\t/old\n"
      "24866 d 17:00:48\t/min\n",
      fh::listing(recs, false, now));
  EXPECT_EQ("", fh::listing({}, true, now));
}

TEST(FileHistory, ListHistoryWritesTheHomeFileOrNothing) {
  std::string home = quelm_test::make_temp_dir("home");
  auto run = [&](bool oldest) {
    char buf[4096] = {0};
    FILE* out = fmemopen(buf, sizeof buf - 1, "w");
    EXPECT_EQ(0, fh::list_history(home, oldest, out));
    fclose(out);
    return std::string(buf);
  };
  EXPECT_EQ("", run(true));  // no history: nothing printed
  int32_t now = fh::now_seconds();
  ASSERT_TRUE(fh::store(fh::history_file(home), record("/first", now - 7200)));
  ASSERT_TRUE(fh::store(fh::history_file(home), record("/second", now - 60)));
  std::string oldest = run(true), newest = run(false);
  EXPECT_EQ(0u, oldest.find("Edited since\tFile\n    02:00:0"));
  EXPECT_LT(oldest.find("/first"), oldest.find("/second"));
  EXPECT_GT(newest.find("/first"), newest.find("/second"));
  std::vector<fh::FileInfo> s = fh::sorted(fh::history_file(home), false);
  ASSERT_EQ(2u, s.size());
  EXPECT_EQ("/second", s[0].path);
}

// A history above the size that is read is set aside under a free name, with one report on
// the stream of whoever meets it first (the listing, a store, the prune), and the history
// goes on in a new file.
TEST(FileHistory, AHistoryTooLargeIsSetAsideOnceAndANewOneStarts) {
  std::string home = quelm_test::make_temp_dir("home");
  const std::string file = fh::history_file(home);
  auto oversize = [&] {
    if (!exists(file)) {
      ASSERT_TRUE(quelm_test::write_file(file, ""));
    }
    ASSERT_EQ(0, truncate(file.c_str(), off_t(fh::MAX_FILE_BYTES) + 1));
  };
  auto said = [](const std::function<void(FILE*)>& act) {
    char buf[4096] = {0};
    FILE* out = fmemopen(buf, sizeof buf - 1, "w");
    act(out);
    fclose(out);
    return std::string(buf);
  };
  int32_t now = fh::now_seconds();
  ASSERT_TRUE(fh::store(file, record("/kept", now - 60)));
  oversize();
  // The listing: said once, the file aside, a new (empty) history.
  std::string first = said([&](FILE* out) { fh::list_history(home, false, out); });
  EXPECT_NE(first.find(file + " is too large"), std::string::npos) << first;
  EXPECT_NE(first.find(file + ".too-large"), std::string::npos) << first;
  EXPECT_EQ("", said([&](FILE* out) { fh::list_history(home, false, out); }));
  EXPECT_EQ(off_t(fh::MAX_FILE_BYTES) + 1, stat_size(file + ".too-large"));
  // A store meets the next one: the record starts a new history; the first one aside stays.
  oversize();
  ASSERT_TRUE(fh::store(file, record("/after", now - 30)));
  ASSERT_EQ(1u, fh::read(file).size());
  EXPECT_EQ("/after", fh::read(file)[0].path);
  EXPECT_EQ(off_t(fh::MAX_FILE_BYTES) + 1, stat_size(file + ".too-large-2"));
  EXPECT_EQ(off_t(fh::MAX_FILE_BYTES) + 1, stat_size(file + ".too-large"));
  // The prune at start does the same.
  oversize();
  EXPECT_EQ(0, fh::prune(file, now));
  EXPECT_EQ(off_t(fh::MAX_FILE_BYTES) + 1, stat_size(file + ".too-large-3"));
  EXPECT_FALSE(exists(file));
  quelm_test::remove_tree(home);
}

TEST(FileHistory, ClockCountsFrom2000InMicroseconds) {
  int64_t t = clocks::current_time();
  int64_t unix_now = time(nullptr);
  EXPECT_NEAR(double(unix_now - 946681200), double(t / 1000000), 2.0);
  EXPECT_NEAR(double(fh::now_seconds()), double(t / 1000000), 2.0);
}

TEST(FileHistory, DamagedFilesNeverCrashAndKeepWhatIsWhole) {
  std::string dir = quelm_test::make_temp_dir("hist");
  std::string file = dir + "/hist";
  std::string good = fh::serialize({record("/a", 1), record("/b", 2)});
  ASSERT_EQ(2 * fh::RECORD_SIZE, good.size());

  // Every truncation reads only the whole records before the cut.
  for (size_t cut = 0; cut <= good.size(); cut += 37) {
    std::vector<fh::FileInfo> r = fh::parse(good.substr(0, cut));
    EXPECT_EQ(cut / fh::RECORD_SIZE, r.size()) << cut;
  }
  // A path with no NUL in its 512 bytes, or an empty one, is skipped.
  std::string bad = good;
  memset(&bad[0], 'x', fh::PATH_SIZE);
  std::string empty = good;
  empty[fh::RECORD_SIZE] = '\0';
  ASSERT_EQ(1u, fh::parse(bad).size());
  EXPECT_EQ("/b", fh::parse(bad)[0].path);
  ASSERT_EQ(1u, fh::parse(empty).size());
  EXPECT_EQ("/a", fh::parse(empty)[0].path);

  // Storing into a damaged file keeps the readable records and drops the rest.
  ASSERT_TRUE(quelm_test::write_file(file, bad + "tail"));
  ASSERT_TRUE(fh::store(file, record("/c", 3)));
  std::vector<fh::FileInfo> now = fh::read(file);
  ASSERT_EQ(2u, now.size());
  EXPECT_EQ("/b", now[0].path);
  EXPECT_EQ("/c", now[1].path);

  // A directory in the file's place is not read and not replaced.
  std::string as_dir = quelm_test::make_temp_dir("histdir");
  EXPECT_TRUE(fh::read(as_dir).empty());
  EXPECT_FALSE(fh::store(as_dir, record("/a", 1)));
}

TEST(FileHistory, StoreInfoAppliesRetention) {
  std::string dir = quelm_test::make_temp_dir("hist");
  std::string file = dir + "/hist";
  const char* info = "/tmp(0):/(30)";
  fh::FileInfo r = record("/tmp/x/a.txt", 0, 0);
  EXPECT_FALSE(fh::store_info(file, r, info, "/tmp/x", 5, 500, nullptr));
  EXPECT_FALSE(exists(file));
  r.path = "/home/u/a.txt";
  ASSERT_TRUE(fh::store_info(file, r, info, "/home/u", 5, 500, nullptr));
  EXPECT_FALSE(
      fh::store_info(file, record("/home/u/b", 0), "/home(x)", "/home/u", 5, 500, nullptr));
  std::vector<fh::FileInfo> all = fh::read(file);
  ASSERT_EQ(1u, all.size());
  EXPECT_EQ(30, all[0].keep_days);
  EXPECT_EQ(500, all[0].edit_time);
  EXPECT_EQ(-1, fh::compare(record("/a", INT32_MIN), record("/b", INT32_MAX)));
  EXPECT_EQ(1, fh::rcompare(record("/a", INT32_MIN), record("/b", INT32_MAX)));
}

// The history once kept at most 65,536 records: a store dropped the oldest
// record, and a prune of a larger file kept only the first 65,536.
TEST(FileHistory, SeventyThousandLiveRecordsAllSurviveAStoreAndAPrune) {
  std::string dir = quelm_test::make_temp_dir("hist");
  std::string file = dir + "/hist";
  const int32_t now = 100 * 86400;
  const size_t n = 70000;
  std::vector<fh::FileInfo> recs;
  recs.reserve(n);
  for (size_t i = 0; i < n; i++)
    recs.push_back(record("/f/" + std::to_string(i), now - int32_t(i % 1000), 30));
  ASSERT_TRUE(quelm_test::write_file(file, fh::serialize(recs)));

  ASSERT_TRUE(fh::store(file, record("/new", now, 30)));
  std::vector<fh::FileInfo> after = fh::read(file);
  ASSERT_EQ(n + 1, after.size());
  EXPECT_EQ("/f/0", after.front().path);
  EXPECT_EQ("/f/69999", after[n - 1].path);
  EXPECT_EQ("/new", after.back().path);
  fh::FileInfo found;
  EXPECT_TRUE(fh::lookup(file, "/f/0", now, found));

  // Updating an old record keeps every other one, in place.
  ASSERT_TRUE(fh::store(file, record("/f/5", now, 30)));
  after = fh::read(file);
  ASSERT_EQ(n + 1, after.size());
  EXPECT_EQ("/f/5", after[5].path);
  EXPECT_EQ(now, after[5].edit_time);

  EXPECT_EQ(int(n + 1), fh::prune(file, now, [](const std::string&) { return true; }));
  after = fh::read(file);
  ASSERT_EQ(n + 1, after.size());
  std::set<std::string> names;
  for (const fh::FileInfo& f : after) names.insert(f.path);
  EXPECT_EQ(n + 1, names.size());
}
