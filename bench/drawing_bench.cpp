// Cost of drawing a page: a full redraw of a large file at its top and middle, a
// 10 MB line with point at its end, the brace guide from a '}' whose '{' is 10 MB back,
// a page of prose in three scripts, and the end of 20 MB of long lines folded. Needs an X
// display (drawing goes to an offscreen image).
#include <benchmark/benchmark.h>

#include <FL/Fl.H>
#include <FL/Fl_Device.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_Window.H>

#include <string>

#include "modes/logic/QuelmMode.h"
#include "widget/QuelmWidget.h"

namespace {

struct Page {
  Fl_Window* win;
  QuelmWidget* w;
};

Page make_page(const std::string& text) {
  QuelmWidget::home_dir = "/tmp";
  Fl_Window* win = new Fl_Window(0, 0, 800, 600);
  QuelmWidget* w = new QuelmWidget(0, 0, 800, 600);
  win->end();
  w->undo_off = 1;
  w->insert_string(reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  w->make_lines();
  return {win, w};
}

void put_point(QuelmWidget* w, unsigned char* p) {
  w->point = p;
  w->attr_point = w->attr_start + (p - w->buf_start);
  w->set_cur_line();
}

// Draws the widget again and again into one offscreen image.
void redraw_loop(benchmark::State& state, QuelmWidget* w) {
  Fl_Image_Surface surf(w->w(), w->h());
  surf.set_current();
  for (auto _ : state) {
    w->full_redraw = 1;
    surf.draw(w);
  }
  Fl_Display_Device::display_device()->set_current();
}

// 100,000 lines of code-like text with tabs and line numbers; point at the top or middle.
void BM_RedrawPage100kLines(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 100000; i++)
    text += "\tif (value_" + std::to_string(i) + " > limit) { count += step * 3; } // note\n";
  Page pg = make_page(text);
  pg.w->display_line_number = 1;
  put_point(pg.w, state.range(0) ? pg.w->line_starts[50000] : pg.w->buf_start);
  redraw_loop(state, pg.w);
  state.SetLabel(state.range(0) ? "middle" : "top");
  delete pg.win;
}
BENCHMARK(BM_RedrawPage100kLines)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One line of 10 MB of words, point at its end: the page scrolls sideways to it.
void BM_RedrawLongLineAtEnd(benchmark::State& state) {
  std::string text;
  text.reserve(10 << 20);
  while (text.size() < (10u << 20)) text += "lorem ipsum dolor sit amet ";
  Page pg = make_page(text);
  put_point(pg.w, pg.w->buf_end);
  redraw_loop(state, pg.w);
  delete pg.win;
}
BENCHMARK(BM_RedrawLongLineAtEnd)->Unit(benchmark::kMillisecond);

// Point just after a '}' whose '{' lies 10 MB earlier: the brace guide looks for it.
void BM_RedrawBraceGuide10MB(benchmark::State& state) {
  std::string text = "int f() {\n";
  text.reserve(11 << 20);
  while (text.size() < (10u << 20)) text += "    x = x + 1; /* no braces here */\n";
  text += "}\n";
  Page pg = make_page(text);
  bool saved = pg.w->main_mode->has_quote_style;
  pg.w->main_mode->has_quote_style = true;
  put_point(pg.w, pg.w->buf_end - 1);
  redraw_loop(state, pg.w);
  pg.w->main_mode->has_quote_style = saved;
  delete pg.win;
}
BENCHMARK(BM_RedrawBraceGuide10MB)->Unit(benchmark::kMillisecond);

// A page of prose: plain ASCII, French (Latin-1 letters, which the font has) or Chinese
// (characters the font lacks, drawn from another font).
void BM_RedrawPageOfProse(benchmark::State& state) {
  static const char* const lines[] = {
      "The quick brown fox jumps over the lazy dog, and the dog does not mind it at all.\n",
      "L'\xE9t\xE9 dernier, \xE0 No\xEBl, le ma\xEEtre d'h\xF4tel a d\xE9j\xE0 servi la "
      "cr\xE8me br\xFBl\xE9"
      "e \xE0 c\xF4t\xE9.\n",
      "\xE4\xB8\xAD\xE6\x96\x87\xE6\x98\xAF\xE4\xB8\x96\xE7\x95\x8C\xE4\xB8\x8A"
      "\xE4\xBD\xBF\xE7\x94\xA8\xE4\xBA\xBA\xE6\x95\xB0\xE6\x9C\x80\xE5\xA4\x9A"
      "\xE7\x9A\x84\xE8\xAF\xAD\xE8\xA8\x80\xE4\xB9\x8B\xE4\xB8\x80\xE3\x80\x82\n"};
  std::string text;
  for (int i = 0; i < 2000; i++) text += lines[state.range(0)];
  Page pg = make_page(text);
  put_point(pg.w, pg.w->buf_start);
  redraw_loop(state, pg.w);
  static const char* const labels[] = {"ascii", "latin-1", "chinese"};
  state.SetLabel(labels[state.range(0)]);
  delete pg.win;
}
BENCHMARK(BM_RedrawPageOfProse)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The page drawn after going to the end of 20 MB of folded text (10,000 lines of about 2,000
// characters) whose end was never shown: the lines above point are folded before the page is
// placed, then the page.
void BM_RedrawFoldedTextAtItsEnd(benchmark::State& state) {
  std::string text;
  text.reserve(21 << 20);
  const char* const words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"};
  for (int i = 0; i < 10000; i++) {
    size_t start = text.size();
    for (int k = 0; text.size() - start < 2000; k++) (text += words[(i + k) % 6]) += ' ';
    text += "END\n";
  }
  Page pg = make_page(text);
  pg.w->auto_wrap = 1;
  Fl_Image_Surface surf(pg.w->w(), pg.w->h());
  surf.set_current();
  for (auto _ : state) {
    state.PauseTiming();
    pg.w->unfold_buffer();
    put_point(pg.w, pg.w->buf_start);
    pg.w->vshift = 0;
    pg.w->full_redraw = 1;
    surf.draw(pg.w);
    pg.w->end_of_buffer();
    pg.w->full_redraw = 1;
    state.ResumeTiming();
    surf.draw(pg.w);
  }
  Fl_Display_Device::display_device()->set_current();
  delete pg.win;
}
BENCHMARK(BM_RedrawFoldedTextAtItsEnd)->Unit(benchmark::kMillisecond);

}  // namespace
