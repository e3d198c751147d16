/*
 * Turns link addresses into small numbers and back, and judges from the environment whether the
 * terminal opens links. link_number filters an address, then returns the number the map has for
 * it, or takes the next number and overwrites the slot it falls on. link_address goes straight to
 * the slot. Slots and map share one table and must change together.
 */
#include "base/links.h"
// Numbers are handed out in turn and never given to another address while the slot that
// holds them lasts: a slot is found by number modulo the slots and must hold that number.

#include <array>
#include <cstdlib>
#include <string>
#include <unordered_map>

namespace {

struct link_slot {
    std::uint16_t number = 0;
    std::string address;
};

struct link_table {
    std::array<link_slot, links_kept_max> slots;
    std::unordered_map<std::string, std::uint16_t> by_address;
    std::uint16_t last = 0;
};

link_table& table() {
    static link_table t;
    return t;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_scheme(std::string_view address, std::string_view scheme) {
    if (address.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (lower(address[i]) != scheme[i]) return false;
    return true;
}

}  // namespace

bool link_address_allowed(std::string_view address) {
    if (address.empty() || address.size() > link_address_max) return false;
    for (char c : address)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) return false;
    return starts_with_scheme(address, "http://") || starts_with_scheme(address, "https://") ||
           starts_with_scheme(address, "mailto:");
}

std::uint16_t link_number(std::string_view address) {
    if (!link_address_allowed(address)) return 0;
    link_table& t = table();
    std::string key(address);
    if (auto found = t.by_address.find(key); found != t.by_address.end()) return found->second;
    // After 65535 comes 1, since 0 means no link.
    std::uint16_t number = static_cast<std::uint16_t>(t.last == UINT16_MAX ? 1 : t.last + 1);
    t.last = number;
    link_slot& slot = t.slots[number % links_kept_max];
    // Number 4097 lands on slot 1 and pushes out number 1. The old address must leave the map
    // before it is overwritten, or a later lookup would return a number its slot no longer holds.
    if (slot.number != 0) t.by_address.erase(slot.address);
    slot.number = number;
    slot.address = key;
    t.by_address.emplace(std::move(key), number);
    return number;
}

std::string_view link_address(std::uint16_t number) {
    if (number == 0) return {};
    const link_slot& slot = table().slots[number % links_kept_max];
    // The view points into the slot, so it lasts only until that slot is reused or the table
    // reset.
    return slot.number == number ? std::string_view(slot.address) : std::string_view();
}

bool environment_opens_links() {
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string_view(v != nullptr ? v : "");
    };
    // Inside tmux or screen the links meet a multiplexer first, which may not pass them on.
    if (!env("TMUX").empty() || env("TERM").substr(0, 6) == "screen") return false;
    if (!env("KITTY_WINDOW_ID").empty() || !env("WT_SESSION").empty() || !env("WEZTERM_EXECUTABLE").empty()) return true;
    for (std::string_view program : {"iTerm.app", "WezTerm", "vscode", "ghostty", "Hyper"})
        if (env("TERM_PROGRAM") == program) return true;
    for (std::string_view term : {"xterm-kitty", "foot", "alacritty", "wezterm", "contour", "xterm-ghostty"})
        if (env("TERM").substr(0, term.size()) == term) return true;
    const std::string_view vte = env("VTE_VERSION");
    return !vte.empty() && std::atoi(std::string(vte).c_str()) >= 5000;
}

// Numbering starts again at 1, so a number kept from before can come to name another address.
void reset_links() { table() = link_table{}; }
