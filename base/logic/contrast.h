// Contrast of two colours as the WCAG define it, and a background on which a text colour reads.
// Colours are 0xRRGGBB00, as the options hold them.
#pragma once

namespace contrast {

// Relative luminance, 0 (black) to 1 (white).
double luminance(unsigned colour);
// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
double ratio(unsigned a, unsigned b);
// The background itself when text reads on it with at least min_ratio; else the nearest
// darker or lighter shade of it on which it does (black or white when none does).
unsigned readable_background(unsigned text, unsigned background, double min_ratio);

}  // namespace contrast
