// The key name table, built once: every bindable key with its canonical name.
#include "console/key_names.h"

#include <strings.h>

#include <vector>

namespace {
// Translates between key names and key bytes by searching one table from the front, in either
// direction. Names match without regard to case, bytes must match exactly. The keypad test and the
// typed form do not use the table: they work on the bytes themselves, where an extended key is two
// bytes, 224 and a scan code.
struct named_key {
    std::string name;
    std::string bytes;
};

std::string extended(unsigned char scan) { return std::string{static_cast<char>(key_extended), static_cast<char>(scan)}; }

std::vector<named_key> build_table() {
    std::vector<named_key> keys;
    static const char* const modifiers[] = {"", "Shift-", "Ctrl-", "Alt-"};
    // m picks the name prefix and is also the modifier number given to function_key_scan, so the
    // order of modifiers must stay plain, Shift, Ctrl, Alt. With m = 1 and n = 5 the entry is
    // "Shift-F5".
    for (int m = 0; m < 4; ++m)
        for (int n = 1; n <= 12; ++n)
            keys.push_back({std::string(modifiers[m]) + "F" + std::to_string(n), extended(function_key_scan(n, m))});
    for (char c = 'a'; c <= 'z'; ++c) keys.push_back({std::string("Alt-") + c, extended(alt_letter_scan(c))});
    // Ctrl with a letter, but not those that are Backspace, Tab, Enter, or that the terminal
    // keeps for itself (interrupt, suspend, flow control).
    for (char c = 'a'; c <= 'z'; ++c) {
        if (c == 'c' || c == 'h' || c == 'i' || c == 'j' || c == 'm' || c == 'q' || c == 's' || c == 'z') continue;
        // The control byte is the letter's place in the alphabet: 'a' gives 1, 'k' gives 11, 'y'
        // gives 25. Ctrl-i would give 9, the byte of the Tab entry below.
        keys.push_back({std::string("Ctrl-") + c, std::string(1, static_cast<char>(c - 'a' + 1))});
    }
    // Counts up from scan_kp0, so the ten digit codes must be consecutive.
    for (int d = 0; d <= 9; ++d) keys.push_back({"KP" + std::to_string(d), extended(static_cast<unsigned char>(scan_kp0 + d))});
    keys.push_back({"KP/", extended(scan_kp_slash)});
    keys.push_back({"KP*", extended(scan_kp_star)});
    keys.push_back({"KP-", extended(scan_kp_minus)});
    keys.push_back({"KP+", extended(scan_kp_plus)});
    keys.push_back({"KP.", extended(scan_kp_point)});
    keys.push_back({"KPEnter", extended(scan_kp_enter)});
    const struct {
        const char* name;
        unsigned char scan;
    } editing[] = {
        {"Up", scan_up},         {"Down", scan_down},     {"Left", scan_left},           {"Right", scan_right},
        {"Home", scan_home},     {"End", scan_end},       {"PgUp", scan_pgup},           {"PgDn", scan_pgdn},
        {"Insert", scan_insert}, {"Delete", scan_delete}, {"Ctrl-Left", scan_ctrl_left}, {"Ctrl-Right", scan_ctrl_right},
        {"Shift-Up", scan_shift_up}, {"Shift-Down", scan_shift_down},
    };
    for (const auto& e : editing) keys.push_back({e.name, extended(e.scan)});
    keys.push_back({"Tab", "\t"});
    return keys;
}

const std::vector<named_key>& table() {
    // Built on the first call and never changed afterwards, so pointers into its strings stay
    // valid.
    static const std::vector<named_key> keys = build_table();
    return keys;
}
}  // namespace

// On false, *bytes is left as it was.
bool key_bytes_of_name(const char* name, std::string* bytes) {
    for (const named_key& k : table()) {
        if (strcasecmp(k.name.c_str(), name) != 0) continue;
        *bytes = k.bytes;
        return true;
    }
    return false;
}

const char* key_name_of_bytes(const std::string& bytes) {
    for (const named_key& k : table())
        if (k.bytes == bytes) return k.name.c_str();
    return nullptr;
}

bool key_is_keypad(const std::string& bytes) {
    if (bytes.size() != 2 || static_cast<unsigned char>(bytes[0]) != key_extended) return false;
    auto scan = static_cast<unsigned char>(bytes[1]);
    // Every code from scan_kp0 to scan_kp_plus counts as keypad, so a new code placed between them
    // would too.
    return (scan >= scan_kp0 && scan <= scan_kp_plus) || scan == scan_kp_point || scan == scan_kp_enter;
}

std::string key_as_typed(const std::string& bytes) {
    // Finds the letter by trying all 26 against the scan code; an extended key that matches none
    // goes on to the keypad test.
    if (bytes.size() == 2 && static_cast<unsigned char>(bytes[0]) == key_extended)
        for (char c = 'a'; c <= 'z'; ++c)
            if (static_cast<unsigned char>(bytes[1]) == alt_letter_scan(c)) return std::string("\033") + c;
    if (!key_is_keypad(bytes)) return bytes;
    auto scan = static_cast<unsigned char>(bytes[1]);
    // For KP8 the difference is 8, and '0' + 8 is '8'.
    if (scan >= scan_kp0 && scan < scan_kp_slash) return std::string(1, static_cast<char>('0' + scan - scan_kp0));
    switch (scan) {
    case scan_kp_slash: return "/";
    case scan_kp_star: return "*";
    case scan_kp_minus: return "-";
    case scan_kp_plus: return "+";
    case scan_kp_point: return ".";
    // KPEnter ends up here; the editor takes byte 13 as the end of the line.
    default: return "\r";
    }
}

const char* const* key_names_lines() {
    // Written by hand, not derived from the table: a key added to build_table must be added here
    // as well.
    static const char* const lines[] = {
        "F1-F12, Shift-F1-F12, Ctrl-F1-F12, Alt-F1-F12, Alt-a to Alt-z,",
        "Ctrl-a to Ctrl-y (not c h i j m q s), KP0-KP9, KP/ KP* KP- KP+ KP. KPEnter,",
        "Up Down Left Right Home End PgUp PgDn Insert Delete Ctrl-Left Ctrl-Right,",
        "Shift-Up Shift-Down Tab",
        nullptr,
    };
    return lines;
}
