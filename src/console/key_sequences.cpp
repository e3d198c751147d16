// Key sequences: CSI ("ESC [" parameters and a final byte) and SS3 ("ESC O" and a letter)
// are read whole; everything else is a typed byte. The final byte and the parameters choose
// the key, as xterm and the terminals that copy it send them.
#include "console/key_sequences.h"

#include "console/keys.h"

constexpr unsigned char escape_byte = 27;

static void push_extended(std::string& keys, unsigned char scan) {
    keys += static_cast<char>(key_extended);
    keys += static_cast<char>(scan);
}

// F1-F12 (n) with xterm's modifier parameter (1 or none: plain, 2 Shift, 5 Ctrl, 3 Alt).
static unsigned char function_key(int n, int modifier) {
    switch (modifier) {
    case 0:
    case 1: return function_key_scan(n, 0);
    case 2: return function_key_scan(n, 1);
    case 5: return function_key_scan(n, 2);
    case 3: return function_key_scan(n, 3);
    default: return scan_unknown;
    }
}

// The keypad's keys in application mode: SS3 and a letter.
static unsigned char keypad_key(char final_byte) {
    if (final_byte >= 'p' && final_byte <= 'y') return static_cast<unsigned char>(scan_kp0 + (final_byte - 'p'));
    switch (final_byte) {
    case 'o': return scan_kp_slash;
    case 'j': return scan_kp_star;
    case 'm': return scan_kp_minus;
    case 'k': return scan_kp_plus;
    case 'n': return scan_kp_point;
    case 'M': return scan_kp_enter;
    default: return 0;
    }
}

// The key of a letter ending an SS3 or a parameterless CSI sequence, or scan_unknown.
static unsigned char letter_key(char final_byte) {
    if (final_byte >= 'P' && final_byte <= 'S') return function_key(final_byte - 'P' + 1, 0);
    switch (final_byte) {
    case 'A': return scan_up;
    case 'B': return scan_down;
    case 'C': return scan_right;
    case 'D': return scan_left;
    case 'H': return scan_home;
    case 'F': return scan_end;
    case 'Z': return scan_shift_tab;
    case 'a': return scan_shift_up;     // rxvt
    case 'b': return scan_shift_down;
    case 'c': return scan_ctrl_right;
    case 'd': return scan_ctrl_left;
    default: return scan_unknown;
    }
}

// The key of "ESC [ first ; modifier final".
static unsigned char csi_key(int first, int modifier, char final_byte) {
    // F1-F12 as "ESC [ n ~": 11-15, 17-21, 23, 24.
    static const int function_numbers[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    if (final_byte == '~')
        for (int n = 0; n < 12; ++n)
            if (first == function_numbers[n]) return function_key(n + 1, modifier);
    if (final_byte >= 'P' && final_byte <= 'S') return function_key(final_byte - 'P' + 1, modifier);
    if (final_byte == '~') {
        switch (first) {
        case 1: case 7: return scan_home;
        case 4: case 8: return scan_end;
        case 2: return scan_insert;
        case 3: return scan_delete;
        case 5: return scan_pgup;
        case 6: return scan_pgdn;
        default: return scan_unknown;
        }
    }
    unsigned char key = letter_key(final_byte);
    if (modifier == 5 && key == scan_right) return scan_ctrl_right;
    if (modifier == 5 && key == scan_left) return scan_ctrl_left;
    if (modifier == 2 && key == scan_up) return scan_shift_up;
    if (modifier == 2 && key == scan_down) return scan_shift_down;
    if (modifier > 1 && key != scan_home && key != scan_end) return scan_unknown;
    // Ctrl-Left and Ctrl-Right come as letters only after SS3.
    return final_byte == 'c' || final_byte == 'd' ? scan_unknown : key;
}

// Reads the sequence at bytes (beginning with Escape). The bytes it takes, or 0 when it is
// not finished within len bytes.
static std::size_t read_sequence(const unsigned char* bytes, std::size_t len, std::string& keys) {
    if (len < 2) return 0;
    if (bytes[1] == 'O') {
        if (len < 3) return 0;
        unsigned char keypad = keypad_key(static_cast<char>(bytes[2]));
        push_extended(keys, keypad != 0 ? keypad : letter_key(static_cast<char>(bytes[2])));
        return 3;
    }
    if (alt_letter_scan(static_cast<char>(bytes[1])) != 0) {
        push_extended(keys, alt_letter_scan(static_cast<char>(bytes[1])));   // Alt and a letter
        return 2;
    }
    if (bytes[1] != '[') {
        keys += static_cast<char>(escape_byte);  // Escape, then the byte as typed (Alt and a key)
        return 1;
    }
    int params[2] = {0, 0};
    int count = 0;
    for (std::size_t i = 2; i < len; ++i) {
        unsigned char b = bytes[i];
        if (b >= '0' && b <= '9') {
            if (count < 2 && params[count] < 1000) params[count] = params[count] * 10 + (b - '0');
        } else if (b == ';') {
            ++count;
        } else if (b >= 0x40 && b <= 0x7e) {
            push_extended(keys, csi_key(params[0], params[1], static_cast<char>(b)));
            return i + 1;
        } else if (b < 0x20 || b > 0x7e) {
            push_extended(keys, scan_unknown);  // broken off: the rest is typed again
            return i;
        }
        if (i + 1 >= key_sequence_max) {
            push_extended(keys, scan_unknown);
            return i + 1;
        }
    }
    return 0;
}

std::size_t key_sequences_decode(const char* text, std::size_t len, bool more_may_come, std::string& keys) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < len) {
        unsigned char b = bytes[i];
        if (b == escape_byte) {
            std::size_t used = read_sequence(bytes + i, len - i, keys);
            if (used == 0) {
                if (more_may_come) break;
                // Unfinished with nothing to come: a lone Escape, the rest typed as it is.
                keys += static_cast<char>(escape_byte);
                ++i;
                continue;
            }
            i += used;
            continue;
        }
        if (b == 127 || b == 8) keys += static_cast<char>(8);
        else if (b == '\n' || b == '\r') keys += static_cast<char>(13);
        else if (b != 0) keys += static_cast<char>(b);  // NUL would end the key's text early
        ++i;
    }
    return i;
}
