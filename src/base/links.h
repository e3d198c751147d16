#pragma once
// Links a game marked with OSC 8: each accepted address gets a number that a style carries
// (0: no link), so the link goes with its text into the cells and the scrollback.
#include <cstdint>
#include <string_view>

// The most addresses remembered; an older one's number then shows plain text.
constexpr int links_kept_max = 4096;
// The longest address taken.
constexpr std::size_t link_address_max = 2048;

// True for an address a player's terminal may be asked to open: http, https or mailto
// (the scheme in any case), of printable characters without blanks, within the length.
bool link_address_allowed(std::string_view address);
// The number of an allowed address (the same address keeps its number while remembered);
// 0 for one that is not allowed.
std::uint16_t link_number(std::string_view address);
// The address of a number, or empty when it is 0 or no longer remembered.
std::string_view link_address(std::uint16_t number);
// Whether the terminal the client runs in is known to open OSC 8 links (by what its
// environment says: kitty, WezTerm, iTerm2, VTE 0.50 and later, Windows Terminal, foot...).
bool environment_opens_links();
// Forgets every address.
void reset_links();
