// The window-geometry grammar "[WxH][+-X+-Y]": client and daemon -g, launch-icon place.
#include "shell/logic/geometry.h"

#include "shell/logic/wire.h"

namespace {

// Reads one or more decimal digits at p into v, at most max; false when there
// is no digit or the number is larger. p moves past the digits.
bool read_number(const char*& p, int max, int& v) {
  if (*p < '0' || *p > '9') return false;
  long n = 0;
  while (*p >= '0' && *p <= '9') {
    n = n * 10 + (*p - '0');
    if (n > max) return false;
    p++;
  }
  v = static_cast<int>(n);
  return true;
}

}  // namespace

bool parse_geometry(const char* text, int& w, int& h, int& x, int& y) {
  w = h = -1;
  x = y = 0;
  if (!text) return false;
  const char* p = text;
  if (*p >= '1' && *p <= '9') {
    int cols, lines;
    if (!read_number(p, wire::MAX_GEOMETRY_SIZE, cols) || *p != 'x') return false;
    p++;
    // A window of no line is no window.
    if (!read_number(p, wire::MAX_GEOMETRY_SIZE, lines) || lines < 1) return false;
    w = cols;
    h = lines;
    if (*p == '\0') return true;
  }
  if (*p != '+' && *p != '-') return false;
  int sign_x = *p == '+' ? 1 : -1;
  p++;
  int px, py;
  if (!read_number(p, wire::MAX_GEOMETRY_PLACE, px)) return false;
  if (*p != '+' && *p != '-') return false;
  int sign_y = *p == '+' ? 1 : -1;
  p++;
  if (!read_number(p, wire::MAX_GEOMETRY_PLACE, py) || *p != '\0') return false;
  x = (px + 1) * sign_x;
  y = (py + 1) * sign_y;
  return true;
}
