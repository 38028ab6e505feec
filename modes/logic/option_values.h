// Parsers of option values shared by the configuration statements and option editing (no toolkit).
#pragma once

#include "modes/logic/options.h"

// A colour value into the row's variable(s): "#rrggbb [style width]", "#rrggbb #rrggbb" (rows
// with a second variable) or "#rrggbb" (a second variable gets a derived border colour). len is
// the length of text shown in messages. With report, a bad value goes through the configuration
// diagnostics. False, with the variables unchanged, when the text is not a colour.
bool scan_colour(const char* text, const GOptionRec& row, int len, bool report);

// The border colour derived from a colour (0xRRGGBB00): lighter for a dark colour, darker for a
// light one or for one whose strong component cannot grow within its byte.
unsigned int derived_border_colour(unsigned int colour);

// Modifier words ("Ctrl", "Shift", "Alt", "Meta", "None") separated by blanks or '+' into a mask.
bool modifier_specs(int& result, const char* text, bool report);

// A pop-up key: [Shift+][Ctrl+] (either order) then Meta_L, Meta_R, Alt_L or Alt_R. other is
// the other pop-up key, which the result may not equal (reported, but the value is still taken).
bool get_modifier_key(int& result, int other, const char* text, bool report);
