// Contrast of two colours and the background on which a text colour reads: the arithmetic.
#include "base/logic/contrast.h"

#include <algorithm>
#include <cmath>

namespace contrast {

namespace {

double channel(unsigned colour, int shift) {
  double c = ((colour >> shift) & 0xFF) / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The colour moved a fraction t (0 to 1) of the way to target.
unsigned mix(unsigned colour, unsigned target, double t) {
  unsigned out = 0;
  for (int shift = 8; shift <= 24; shift += 8) {
    double a = (colour >> shift) & 0xFF, b = (target >> shift) & 0xFF;
    out |= unsigned(std::lround(a + (b - a) * t)) << shift;
  }
  return out;
}

}  // namespace

double luminance(unsigned colour) {
  return 0.2126 * channel(colour, 24) + 0.7152 * channel(colour, 16) + 0.0722 * channel(colour, 8);
}

double ratio(unsigned a, unsigned b) {
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

unsigned readable_background(unsigned text, unsigned background, double min_ratio) {
  text &= 0xFFFFFF00;
  background &= 0xFFFFFF00;
  if (ratio(text, background) >= min_ratio) return background;
  // Shades in steps of 5%, towards black and towards white: the first that reads wins, the
  // darker one on a tie.
  for (int step = 1; step <= 20; step++) {
    unsigned darker = mix(background, 0x00000000, step / 20.0);
    if (ratio(text, darker) >= min_ratio) return darker;
    unsigned lighter = mix(background, 0xFFFFFF00, step / 20.0);
    if (ratio(text, lighter) >= min_ratio) return lighter;
  }
  return ratio(text, 0x00000000) >= ratio(text, 0xFFFFFF00) ? 0x00000000 : 0xFFFFFF00;
}

}  // namespace contrast
