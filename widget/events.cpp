// Mouse, keyboard and clipboard events of the editing widget.
#include <FL/Fl.H>

#include "widget/QuelmWidget.h"

// ---- STAND-IN key path, to be replaced whole by the event handler proper ----
// Just enough to turn key events into key codes for the dispatcher: keys with
// Alt or Super count as Meta (X11 desktops keep Super for themselves).
namespace {

int stand_in_key_code(int sym, int state, const char* text, int len) {
  const int SHIFT = FL_SHIFT, CTRL = FL_CTRL, META = FL_META;
  int m = state & (FL_SHIFT | FL_CTRL);
  if (state & (FL_ALT | FL_META)) m |= META;
  if (sym == FL_BackSpace) return (m == SHIFT || m == (SHIFT | CTRL)) ? 263 : 8;
  int key = sym;
  bool digit = sym >= '0' && sym <= '9';
  if (sym != FL_Tab && sym != FL_Enter && !(digit && m != 0 && m != SHIFT) && text && len > 0) {
    unsigned char c0 = static_cast<unsigned char>(text[0]);
    if (c0 < 0x80) {
      key = c0;
    } else if ((c0 == 0xC2 || c0 == 0xC3) && len >= 2) {
      key = ((c0 & 0x03) << 6) | (static_cast<unsigned char>(text[1]) & 0x3F);
    }
    if (key == '\t') m &= ~CTRL;
  }
  auto pick = [m, SHIFT, CTRL](int shifted, int ctrl, int plain) {
    return m == SHIFT ? shifted : m == CTRL ? ctrl : plain;
  };
  switch (key) {
    case FL_Home:
      key = pick(157, 155, 134);
      break;
    case FL_Left:
      key = pick(151, 137, 128);
      break;
    case FL_Up:
      key = pick(153, 139, 130);
      break;
    case FL_Right:
      key = pick(152, 138, 129);
      break;
    case FL_Down:
      key = pick(154, 140, 131);
      break;
    case FL_Page_Up:
      key = 132;
      break;
    case FL_Page_Down:
      key = 133;
      break;
    case FL_End:
      key = pick(158, 156, 135);
      break;
    case FL_Insert:
      key = 136;
      break;
    case FL_Delete:
      key = 127;
      break;
    case FL_Tab:
      key = pick(141, 142, 9);
      break;
    case FL_Enter:
    case FL_KP_Enter:
      key = 13;
      break;
    case FL_Escape:
      key = 27;
      break;
    case ' ':
      key = pick(159, 0, 32);
      break;
    case FL_Shift_L:
    case FL_Shift_R:
    case FL_Control_L:
    case FL_Control_R:
    case FL_Caps_Lock:
    case FL_Meta_L:
    case FL_Meta_R:
    case FL_Alt_L:
    case FL_Alt_R:
      return -1;
    default:
      break;
  }
  if (m & CTRL) {
    // Without event text (injected events) a control letter comes as its key symbol.
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    if (key >= '@' && key <= '_') key &= 31;
    switch (key) {
      case 31:
      case '-':
        key = 149;
        break;
      case '!':
        key = 150;
        break;
      case '+':
        key = 148;
        break;
      case ',':
      case '<':
        key = 145;
        break;
      case '.':
      case '>':
        key = 147;
        break;
      case ':':
        key = 143;
        break;
      case ';':
        key = 144;
        break;
      case '=':
        key = 146;
        break;
      default:
        if (key >= '0' && key <= '9') key = 352 + key - '0';
        break;
    }
  }
  if (m == (SHIFT | CTRL) && key >= 1 && key <= 26) key += 255;
  if (m == META) {
    if (key >= 96 && key <= 122) key &= ~0x20;
    if (key >= 32 && key <= 95) key += 256;
  }
  if (m == SHIFT && (key == 13 || key == 8)) key = key == 13 ? 268 : 263;
  return key < KeyCodes::N_KEYS ? key : -1;
}

}  // namespace

int QuelmWidget::handle(int event) {
  switch (event) {
    case FL_FOCUS:
    case FL_UNFOCUS:
      return 1;
    case FL_PUSH:
      Fl::focus(this);
      return 1;
    case FL_KEYBOARD: {
      int code = stand_in_key_code(Fl::event_key(), Fl::event_state(), Fl::event_text(),
                                   Fl::event_length());
      if (code >= 0) key_to_command(code);
      return 1;
    }
    default:
      return Fl_Widget::handle(event);
  }
}
