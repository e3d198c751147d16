#pragma once
// Colour words by name: what a highlight's colour word gives besides the PC numbers and the
// old keywords, e.g. "bright red on blue, bold", "256:208", "#ff8000 on default, underline".
#include <optional>

#include "base/style.h"

// The style a named colour word gives, or none when the word is not one in full:
// items joined by ',', each an attribute (bold, italic, underline, reverse, blink, faint)
// or a colour (black, red, green, yellow, blue, magenta, cyan, white, "bright" and one of
// those, default, 256:N, #rrggbb), optionally followed by "on" and a background colour,
// or "on" and a background alone. Names are read without regard to case.
std::optional<text_style> named_colour_style(const char* word);
