// The window-geometry grammar "[WxH][+-X+-Y]": client and daemon -g, launch-icon place.
#pragma once

#include <string>

// Parses text into w, h (columns and lines, -1 when not given) and x, y (0 when
// not given, X+1 after '+', -(X+1) after '-', counted from the right or bottom
// edge). The outputs start as w = h = -1, x = y = 0 and take each part that
// was read whole, so a caller may go on with what was read after a failure.
//
// Accepted: a size "WxH" (W without a leading zero), a place "+X+Y" with either
// sign before each number, or a size followed directly by a place. Numbers are
// plain decimal digits; a size is 1 to wire::MAX_GEOMETRY_SIZE, a place 0 to
// wire::MAX_GEOMETRY_PLACE. Anything else, trailing text included, is invalid.
bool parse_geometry(const char* text, int& w, int& h, int& x, int& y);
inline bool parse_geometry(const std::string& text, int& w, int& h, int& x, int& y) {
  return parse_geometry(text.c_str(), w, h, x, y);
}
