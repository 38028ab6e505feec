// The table of line starts with its pending shift: after any mix of shifts, gaps opened
// and closed, every entry reads what a plain array given the same changes holds.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "widget/logic/line_table.h"

namespace {

TEST(LineStarts, RandomShiftsAndGapsMatchAPlainArray) {
  std::vector<unsigned char> text(1 << 16);
  unsigned char* base = text.data();
  for (unsigned seed : {1u, 7u, 20261212u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    LineStarts t = LineStarts::make(4096);
    t.set_base(base);
    std::vector<unsigned char*> model;
    t.clear_pending();
    for (int i = 0; i < 500; i++) {
      model.push_back(base + 4096 + 10 * i);  // room for shifts down
      t.set(i, model.back());
    }
    for (int step = 0; step < 3000; step++) {
      const int used = int(model.size());
      switch (rng() % 4) {
        case 0:
        case 1: {  // a shift from some line on, up or down, as typing and deleting do
          int k = int(rng() % size_t(used));
          ptrdiff_t d = ptrdiff_t(rng() % 7) - 3;
          for (int i = k; i < used; i++) model[size_t(i)] += d;
          t.shift_from(k, d);
          break;
        }
        case 2: {  // new lines
          if (used > 3000) break;
          int at = 1 + int(rng() % size_t(used - 1));
          int count = 1 + int(rng() % 3);
          t.open_gap(at, count, used);
          std::vector<unsigned char*> fresh;
          for (int i = 0; i < count; i++) fresh.push_back(model[size_t(at) - 1] + 1 + i);
          model.insert(model.begin() + at, fresh.begin(), fresh.end());
          for (int i = 0; i < count; i++) t.set(at + i, fresh[size_t(i)]);
          break;
        }
        default: {  // lines removed
          if (used < 10) break;
          int at = 1 + int(rng() % size_t(used - 4));
          int count = 1 + int(rng() % 3);
          t.close_gap(at, count, used);
          model.erase(model.begin() + at, model.begin() + at + count);
          break;
        }
      }
      if (step % 50 == 0 || step > 2900) {
        for (size_t i = 0; i < model.size(); i++)
          ASSERT_EQ(model[i], t[ptrdiff_t(i)]) << "step " << step << " entry " << i;
      }
    }
    t.release();
    EXPECT_FALSE(t);
  }
}

}  // namespace
