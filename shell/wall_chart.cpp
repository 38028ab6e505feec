// The wall chart: a read-only window listing the key bindings of a mode.
#include <FL/Fl_Group.H>

#include <string>

#include "modes/logic/QuelmMode.h"
#include "shell/QuelmEdit.h"
#include "widget/QuelmWidget.h"

QuelmEdit* QuelmEdit::make_wall_chart(QuelmMode* mode) {
  if (!mode) return nullptr;
  const QuelmMap* table = mode->keymap ? mode->keymap : QuelmWidget::default_trans_table;
  std::string text = "                  ";
  text += mode->name ? mode->name : "";
  text += " mode wall chart\n\n";
  if (table) text += QuelmWidget::keymap_to_string(table);

  Fl_Group* keep = Fl_Group::current();
  Fl_Group::current(nullptr);
  QuelmEdit* e = new QuelmEdit(670, 800, -1, -1, 0, nullptr);
  Fl_Group::current(keep);
  e->no_tab_moves = true;
  QuelmWidget* w = e->widget;
  if (QuelmMode* chart_mode = name2mode("WallChart")) w->set_mode(chart_mode, true);
  // The chart is generated, not typed: nothing of it belongs in the undo log.
  unsigned char undo_keep = w->undo_off;
  w->undo_off = 1;
  w->insert_string(reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  w->undo_off = undo_keep;
  w->beginning_of_buffer();
  w->keep_point_visible = 1;
  w->modify_buffer(false);
  w->read_only = 1;
  e->set_icons();
  w->redraw();
  return e;
}
