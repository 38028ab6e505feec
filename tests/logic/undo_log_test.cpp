// Record formats and checked walks of the undo log and the kill stack.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "text/logic/types.h"
#include "widget/logic/undo_log.h"

namespace {

using undo_log::Record;
using undo_log::RecordHeader;

// Appends a record to an in-memory log, the way the widget does.
uint64_t append(std::string& log, int32_t type, int32_t offset, const std::string& text,
                uint8_t modified = 0) {
  // Only type, offset, modified flag and length are set; the rest of the header keeps its
  // defaults. The returned start is also the value the record carries as its back-pointer.
  RecordHeader h;
  h.type = type;
  h.offset = offset;
  h.modified = modified;
  h.n = int32_t(text.size());
  uint64_t start = log.size();
  // No attributes are passed, so the text goes in unchanged.
  log += undo_log::encode_record(h, reinterpret_cast<const unsigned char*>(text.data()), nullptr,
                                 start);
  return start;
}

// Reads from the end of the log: each record's start becomes the end of the next one read, so
// records come out newest first. The walk stops at position 0 or at the first record that
// record_before refuses.
std::vector<Record> walk_back(const std::string& log) {
  undo_log::MemorySource src(log.data(), log.size());
  std::vector<Record> out;
  uint64_t pos = log.size();
  Record r;
  while (pos > 0 && undo_log::record_before(src, pos, r)) {
    out.push_back(r);
    pos = r.start;
  }
  return out;
}

// The mirror of walk_back: it begins at 0, steps by r.end() and is limited to the whole log. It
// stops at the first refused record, so everything before a damaged record is still returned.
std::vector<Record> walk_forward(const std::string& log) {
  undo_log::MemorySource src(log.data(), log.size());
  std::vector<Record> out;
  uint64_t pos = 0;
  Record r;
  while (pos < log.size() && undo_log::record_after(src, pos, log.size(), r)) {
    out.push_back(r);
    pos = r.end();
  }
  return out;
}

// Writes raw native-order bytes over a built log to damage it: 4 bytes for the int32 header
// fields, 8 bytes for the back-pointer.
void poke_i32(std::string& log, size_t at, int32_t v) {
  memcpy(&log[at], &v, 4);
}
void poke_u64(std::string& log, size_t at, uint64_t v) {
  memcpy(&log[at], &v, 8);
}

// Layout: a 29-byte header, then the n text bytes, then the record's 8-byte start, so 29 + 5 + 8 =
// 42.
TEST(UndoLogRecord, FiveByteInsertIsFortyTwoBytesEndingInItsStart) {
  RecordHeader h;
  h.type = INSERT;
  h.modified = 1;
  h.cur_line = 7;
  h.goal_column = 3;
  h.offset = 12;
  h.mode_ref = 2;
  h.n = 5;
  std::string rec =
      undo_log::encode_record(h, reinterpret_cast<const unsigned char*>("hello"), nullptr, 1234);
  ASSERT_EQ(rec.size(), 42u);
  uint64_t tail;
  // The tail begins at 29 + 5 = 34.
  memcpy(&tail, rec.data() + 34, 8);
  EXPECT_EQ(tail, 1234u);
  EXPECT_EQ(rec.substr(29, 5), "hello");
  RecordHeader d = undo_log::decode_header(reinterpret_cast<const unsigned char*>(rec.data()));
  EXPECT_EQ(d.type, INSERT);
  EXPECT_EQ(d.modified, 1);
  EXPECT_EQ(d.cur_line, 7);
  EXPECT_EQ(d.goal_column, 3);
  EXPECT_EQ(d.offset, 12);
  EXPECT_EQ(d.mode_ref, 2u);
  EXPECT_EQ(d.n, 5);
  // A record without text is 37 bytes.
  h.type = COMMAND;
  h.n = 0;
  EXPECT_EQ(undo_log::encode_record(h, nullptr, nullptr, 0).size(), 37u);
}

TEST(UndoLogRecord, SoftBreaksAreLoggedAsSpaces) {
  const unsigned char text[] = {'a', '\n', 'b', '\n'};
  // Only the first newline is marked as a soft break, so it is written as a space; the second
  // stays a newline.
  const unsigned char attrs[] = {0, StyleAttr::SOFT_BREAK, 0, 0};
  RecordHeader h;
  h.n = 4;
  std::string rec = undo_log::encode_record(h, text, attrs, 0);
  EXPECT_EQ(rec.substr(29, 4), "a b\n");
}

// Both walks must agree on the start and text of each record, in opposite orders.
TEST(UndoLogWalk, BackAndForwardVisitEveryRecord) {
  std::string log;
  append(log, COMMAND, 0, "");
  append(log, INSERT, 0, "abc");
  append(log, COMMAND, 3, "", 1);
  append(log, DELETE, 1, "b");
  append(log, FILENAME, 0, "/tmp/x");
  auto back = walk_back(log);
  auto fwd = walk_forward(log);
  ASSERT_EQ(back.size(), 5u);
  ASSERT_EQ(fwd.size(), 5u);
  const int32_t types[] = {COMMAND, INSERT, COMMAND, DELETE, FILENAME};
  for (size_t i = 0; i < 5; i++) {
    EXPECT_EQ(fwd[i].h.type, types[i]);
    EXPECT_EQ(back[4 - i].h.type, types[i]);
    EXPECT_EQ(back[4 - i].start, fwd[i].start);
    EXPECT_EQ(back[4 - i].text, fwd[i].text);
  }
  EXPECT_EQ(fwd[3].text, "b");
  EXPECT_EQ(fwd[4].text, "/tmp/x");
}

// Each damage is applied to the last record of a three-record log; the walk back must
// stop before it (2 good records are left only in the forward walk).
TEST(UndoLogWalk, DamagedRecordsAreRefused) {
  // Starts are 0, 37 and 77 (37 + 37 + 3); the log ends at 77 + 42 = 119. The type lies at the
  // record's start and the length 25 bytes after it.
  std::string good;
  append(good, COMMAND, 0, "");
  append(good, INSERT, 0, "abc");
  uint64_t last = append(good, INSERT, 3, "defgh");
  size_t end = good.size();
  struct Case {
    const char* what;
    void (*damage)(std::string&, uint64_t, size_t);
  } cases[] = {
      {"back-pointer forward", [](std::string& l, uint64_t, size_t e) { poke_u64(l, e - 8, e); }},
      {"back-pointer to itself",
       [](std::string& l, uint64_t, size_t e) { poke_u64(l, e - 8, e - 8); }},
      {"back-pointer too close",
       [](std::string& l, uint64_t, size_t e) { poke_u64(l, e - 8, e - 20); }},
      {"back-pointer to another record",
       [](std::string& l, uint64_t, size_t) { poke_u64(l, l.size() - 8, 0); }},
      {"back-pointer huge",
       [](std::string& l, uint64_t, size_t e) { poke_u64(l, e - 8, UINT64_MAX - 3); }},
      {"unknown type", [](std::string& l, uint64_t s, size_t) { poke_i32(l, s, 6); }},
      {"negative type", [](std::string& l, uint64_t s, size_t) { poke_i32(l, s, -1); }},
      {"length too long", [](std::string& l, uint64_t s, size_t) { poke_i32(l, s + 25, 6); }},
      {"length negative", [](std::string& l, uint64_t s, size_t) { poke_i32(l, s + 25, -5); }},
      {"length huge", [](std::string& l, uint64_t s, size_t) { poke_i32(l, s + 25, INT_MAX); }},
      {"truncated", [](std::string& l, uint64_t, size_t e) { l.resize(e - 3); }},
  };
  // Each case damages a fresh copy of the good log.
  for (const Case& c : cases) {
    std::string log = good;
    c.damage(log, last, end);
    undo_log::MemorySource src(log.data(), log.size());
    Record r;
    // Each damage must be refused from both directions: going back from the end, and going forward
    // from the damaged record's start.
    EXPECT_FALSE(undo_log::record_before(src, log.size(), r)) << c.what;
    EXPECT_FALSE(undo_log::record_after(src, last, log.size(), r)) << c.what;
    EXPECT_EQ(walk_forward(log).size(), 2u) << c.what;
  }
}

// The second record spans 37 to 77, which is the end of the log, so a limit one byte short leaves
// it incomplete.
TEST(UndoLogWalk, LimitBoundsTheForwardWalk) {
  std::string log;
  append(log, COMMAND, 0, "");
  uint64_t second = append(log, INSERT, 0, "abc");
  undo_log::MemorySource src(log.data(), log.size());
  Record r;
  EXPECT_FALSE(undo_log::record_after(src, second, log.size() - 1, r));
  EXPECT_TRUE(undo_log::record_after(src, second, log.size(), r));
  // A limit past the end of the data is cut to the data.
  EXPECT_FALSE(undo_log::record_after(src, log.size(), log.size() + 100, r));
  // Positions below a whole record are refused without reading.
  EXPECT_FALSE(undo_log::record_before(src, 20, r));
}

// ins is where the undo point sits. The expected text marks the record at that start with an arrow
// and shows the command records as asterisks.
TEST(UndoLogHistory, ListsRecordsNewestFirstWithTheUndoPoint) {
  std::string log;
  append(log, COMMAND, 0, "");
  uint64_t ins = append(log, INSERT, 0, "abc");
  append(log, COMMAND, 3, "");
  // The length is 3, but the text shown stops at the NUL.
  append(log, DELETE, 1, std::string("x\0y", 3));
  undo_log::MemorySource src(log.data(), log.size());
  std::string h = undo_log::history(src, ins, log.size());
  EXPECT_EQ(h, "\tDelete (3) \"x\"\n*->\tInsert (3) \"abc\"\n*\n");
  std::string long_text(300, 'q');
  std::string log2;
  append(log2, INSERT, 0, long_text);
  undo_log::MemorySource src2(log2.data(), log2.size());
  // The 300-byte text is shown cut to 127 bytes.
  EXPECT_EQ(undo_log::history(src2, log2.size(), log2.size()),
            "\tInsert (300) \"" + std::string(127, 'q') + "\"\n\n");
}

// Per these cases, only a walk in which an insert and a delete lie between two FILENAME records
// counts as changed, read either backwards or in log order. Two names alone, or a name followed by
// an insert, do not count.
TEST(UndoLogFileChange, TrueOnlyForAWalkThroughAFileLoad) {
  struct Case {
    std::vector<int32_t> walk;
    bool changed;
  } cases[] = {
      // Undo of a load: new name, loaded text, old name.
      {{MOVECUR, FILENAME, INSERT, DELETE, FILENAME}, true},
      // Redo of the same load, in log order.
      {{FILENAME, DELETE, INSERT, FILENAME, MOVECUR}, true},
      {{INSERT, DELETE, INSERT}, false},
      {{FILENAME, FILENAME}, false},
      {{FILENAME, INSERT}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    undo_log::FileChangeCounter fc;
    // Types are fed in the order a walk would visit them.
    for (int32_t t : c.walk) fc.see(t);
    EXPECT_EQ(fc.changed(), c.changed) << c.walk.size();
  }
}

// A kill record holds a 4-byte length, the text and the 8-byte start of the record below it: the
// first is 4 + 1 + 8 = 13 bytes and the second 4 + 3 + 8 = 15.
TEST(KillStackRecord, WalksDownAndRefusesDamage) {
  std::string stack =
      kill_log::encode_record(reinterpret_cast<const unsigned char*>("A"), nullptr, 1, 0);
  uint64_t top1 = stack.size();
  const unsigned char text[] = {'b', '\n', 'c'};
  const unsigned char attrs[] = {0, StyleAttr::SOFT_BREAK, 0};
  stack += kill_log::encode_record(text, attrs, 3, top1);
  ASSERT_EQ(top1, 13u);
  ASSERT_EQ(stack.size(), 13u + 15u);
  // As in the undo log, the soft-break newline is stored as a space.
  EXPECT_EQ(stack.substr(top1 + 4, 3), "b c");
  undo_log::MemorySource src(stack.data(), stack.size());
  uint64_t start = 0;
  int32_t n = 0;
  ASSERT_TRUE(kill_log::record_below(src, stack.size(), start, n));
  EXPECT_EQ(start, top1);
  EXPECT_EQ(n, 3);
  // The start just returned is passed back in as the next top, stepping down the stack.
  ASSERT_TRUE(kill_log::record_below(src, start, start, n));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(n, 1);
  // Nothing lies below position 0, and a top past the data is refused.
  EXPECT_FALSE(kill_log::record_below(src, 0, start, n));
  EXPECT_FALSE(kill_log::record_below(src, stack.size() + 8, start, n));

  std::string bad = stack;
  poke_u64(bad, bad.size() - 8, bad.size());  // points forward
  undo_log::MemorySource s1(bad.data(), bad.size());
  EXPECT_FALSE(kill_log::record_below(s1, bad.size(), start, n));
  bad = stack;
  // A length of 4 with only 3 text bytes makes the record's parts disagree with its span, so it is
  // refused, as is a negative length.
  poke_i32(bad, top1, 4);  // length does not fill the record
  undo_log::MemorySource s2(bad.data(), bad.size());
  EXPECT_FALSE(kill_log::record_below(s2, bad.size(), start, n));
  bad = stack;
  poke_i32(bad, top1, -3);
  undo_log::MemorySource s3(bad.data(), bad.size());
  EXPECT_FALSE(kill_log::record_below(s3, bad.size(), start, n));
}

}  // namespace
