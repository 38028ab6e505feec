// Shared set-up of the benchmarks: editing widgets holding large texts.
#pragma once

#include <string>

#include "widget/QuelmWidget.h"

namespace bench_support {

// A widget whose buffer holds `bytes` of 80-column lines, inserted without undo records.
inline QuelmWidget* make_text_widget(size_t bytes) {
  QuelmWidget::home_dir = "/tmp";
  QuelmWidget* w = new QuelmWidget(0, 0, 800, 600);
  std::string line(79, 'x');
  line += '\n';
  std::string text;
  text.reserve(bytes + line.size());
  while (text.size() < bytes) text += line;
  text.resize(bytes);
  w->undo_off = 1;
  w->insert_string(reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  w->undo_off = 0;
  return w;
}

}  // namespace bench_support
