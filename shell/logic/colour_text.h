// The texts of colour values as the colour chooser hands them back: "#rrggbb", a pair
// "#rrggbb #rrggbb", or "#rrggbb [style width]" for a colour that carries a line style.
// No toolkit here.
#pragma once

#include <string>

namespace colour_text {

// Colours are 0xRRGGBB00; a styled colour keeps (line width << 4) | line style in its low byte.
struct Rgb {
  unsigned char r, g, b;
};
Rgb rgb_of(unsigned colour);
unsigned colour_of(Rgb c, unsigned char low_byte);

// "solid", "dash", "dot", "dashdot", "dashdotdot"; an unknown number reads as "solid".
const char* line_style_name(int style);

// "#rrggbb", or "#rrggbb [style width]" when the low byte is not 0.
std::string one(unsigned colour);
// "#rrggbb #rrggbb" (low bytes ignored).
std::string pair(unsigned c1, unsigned c2);

// The outcome of the chooser on the option's colour(s): with ok (OK pressed) and a change,
// the variables take the chosen colours and the text of the new value is returned;
// cancelled or unchanged: empty, the variables untouched. A pair's low bytes become 0; a
// single colour keeps its own.
std::string apply_choice(bool ok, Rgb chosen1, Rgb chosen2, unsigned* c1, unsigned* c2);

}  // namespace colour_text
