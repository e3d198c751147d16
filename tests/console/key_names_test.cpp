// Key names: every name turns into its bytes and back, spelled in any case; the keys that
// cannot be bound have no name; unbound keypad keys type their characters.
#include "console/key_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/terminal.h"

namespace {

// Names are turned into key bytes and bytes back into names, then unbound keys into what they
// type. Function, arrow, keypad and Alt keys are two bytes, the extended prefix and a scan code,
// which this helper puts together: F1 is the prefix and 59. Ctrl letters and Tab are a single
// control byte, so their expected bytes are written out directly.
std::string extended(int scan) { return std::string{static_cast<char>(key_extended), static_cast<char>(scan)}; }

TEST(key_names, names_and_bytes_go_both_ways) {
    const struct {
        const char* typed;
        // The one spelling given back, whatever case was typed: Alt-X comes back as Alt-x, kpenter
        // as KPEnter.
        const char* name;
        std::string bytes;
    } cases[] = {
        {"F1", "F1", extended(59)},          {"f10", "F10", extended(68)},     {"F11", "F11", extended(133)},
        {"F12", "F12", extended(134)},       {"shift-f1", "Shift-F1", extended(84)},
        {"Shift-F12", "Shift-F12", extended(136)}, {"Ctrl-F1", "Ctrl-F1", extended(94)},
        {"Ctrl-F12", "Ctrl-F12", extended(138)},   {"Alt-F1", "Alt-F1", extended(104)},
        {"ALT-F12", "Alt-F12", extended(140)},     {"Alt-q", "Alt-q", extended(16)},
        {"Alt-X", "Alt-x", extended(45)},          {"alt-m", "Alt-m", extended(50)},
        {"Ctrl-a", "Ctrl-a", "\x01"},              {"ctrl-y", "Ctrl-y", "\x19"},
        {"KP0", "KP0", extended(146)},             {"kp8", "KP8", extended(154)},
        {"KP/", "KP/", extended(156)},             {"KP+", "KP+", extended(159)},
        {"KP.", "KP.", extended(2)},               {"kpenter", "KPEnter", extended(3)},
        {"Up", "Up", extended(scan_up)},           {"pgup", "PgUp", extended(scan_pgup)},
        {"Shift-Down", "Shift-Down", extended(scan_shift_down)}, {"Tab", "Tab", "\t"},
    };
    for (const auto& c : cases) {
        std::string bytes;
        ASSERT_TRUE(key_bytes_of_name(c.typed, &bytes)) << c.typed;
        EXPECT_EQ(bytes, c.bytes) << c.typed;
        ASSERT_NE(key_name_of_bytes(bytes), nullptr) << c.typed;
        EXPECT_STREQ(key_name_of_bytes(bytes), c.name) << c.typed;
    }
}

// Ctrl-h, Ctrl-i and Ctrl-m are the same bytes as Backspace, Tab and Enter, so a terminal cannot
// tell them apart. Names must match whole: KP10 and F1 with a trailing blank are refused, not cut
// to a shorter name.
TEST(key_names, keys_that_cannot_be_bound_have_no_name) {
    for (const char* name : {"Enter", "Backspace", "a", "8", " ", "", "F13", "F0", "Ctrl-c", "Ctrl-h", "Ctrl-i",
                             "Ctrl-m", "Ctrl-z", "Alt-1", "Ctrl-Shift-F1", "KP10", "F1 "}) {
        std::string bytes;
        EXPECT_FALSE(key_bytes_of_name(name, &bytes)) << name;
    }
    for (const std::string& bytes : {std::string("\r"), std::string("\b"), std::string("a"), std::string("\x7f")})
        EXPECT_EQ(key_name_of_bytes(bytes), nullptr);
}

// A set collects the bytes of each key tried; insert reports false for bytes already in it, which
// means two keys would share one binding.
TEST(key_names, every_key_has_bytes_of_its_own) {
    std::set<std::string> seen;
    for (int m = 0; m < 4; ++m)
        for (int n = 1; n <= 12; ++n) {
            unsigned char scan = function_key_scan(n, m);
            // In UTF-8 a lead byte 224 is followed by 0xA0 to 0xBF, so a lower scan code keeps a
            // key distinct from a typed character. Alt-F12, at 140 (0x8C), fits.
            EXPECT_LT(scan, 0xA0);   // below the bytes that follow 224 in a typed character
            EXPECT_TRUE(seen.insert(extended(scan)).second) << n << " " << m;
        }
    for (char c = 'a'; c <= 'z'; ++c) EXPECT_TRUE(seen.insert(extended(alt_letter_scan(c))).second) << c;
    for (const char* kp : {"KP0", "KP9", "KP/", "KP*", "KP-", "KP+", "KP.", "KPEnter", "Up", "Delete"}) {
        std::string bytes;
        ASSERT_TRUE(key_bytes_of_name(kp, &bytes));
        EXPECT_TRUE(seen.insert(bytes).second) << kp;
    }
}

TEST(key_names, unbound_keypad_keys_type_their_characters) {
    const struct {
        const char* name;
        const char* typed;
    } cases[] = {{"KP0", "0"}, {"KP8", "8"}, {"KP/", "/"}, {"KP*", "*"}, {"KP-", "-"},
                 {"KP+", "+"}, {"KP.", "."}, {"KPEnter", "\r"}, {"F1", nullptr}, {"Up", nullptr}};
    for (const auto& c : cases) {
        std::string bytes;
        ASSERT_TRUE(key_bytes_of_name(c.name, &bytes));
        EXPECT_EQ(key_is_keypad(bytes), c.typed != nullptr) << c.name;
        // A null typed text marks a key that is not on the keypad; F1 and Up must come back as the
        // bytes they went in with.
        EXPECT_EQ(key_as_typed(bytes), c.typed != nullptr ? std::string(c.typed) : bytes) << c.name;
    }
    // Alt with a letter, unbound, is Escape and the letter as before.
    std::string alt_x;
    ASSERT_TRUE(key_bytes_of_name("Alt-x", &alt_x));
    EXPECT_EQ(key_as_typed(alt_x), "\033x");
}

}  // namespace
