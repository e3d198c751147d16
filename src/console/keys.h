#pragma once
// The key codes the backends hand the line editor.

// Key codes a backend hands over (extended keys arrive as 224 and a scan code).
constexpr unsigned char key_extended = 224;
constexpr unsigned char scan_up = 72, scan_down = 80, scan_left = 75, scan_right = 77;
constexpr unsigned char scan_home = 71, scan_end = 79, scan_pgup = 73, scan_pgdn = 81;
constexpr unsigned char scan_insert = 82, scan_delete = 83, scan_shift_tab = 15;
constexpr unsigned char scan_ctrl_left = 115, scan_ctrl_right = 116;
// Shift-Up and Shift-Down; the mouse wheel arrives as these too.
constexpr unsigned char scan_shift_up = 141, scan_shift_down = 145;
// A key the terminal reported that has no meaning here (function keys and the like).
constexpr unsigned char scan_unknown = 1;
// Control keys of the editor.
constexpr unsigned char key_ctrl_a = 1, key_ctrl_e = 5, key_ctrl_k = 11, key_ctrl_n = 14;
constexpr unsigned char key_ctrl_p = 16, key_ctrl_u = 21, key_ctrl_w = 23;
// Scan codes of the keys beyond the editing ones, as the backends hand them over.
constexpr unsigned char scan_f1 = 59, scan_f11 = 133;         // F1-F10: 59-68
constexpr unsigned char scan_shift_f1 = 84, scan_shift_f11 = 135;
constexpr unsigned char scan_ctrl_f1 = 94, scan_ctrl_f11 = 137;
constexpr unsigned char scan_alt_f1 = 104, scan_alt_f11 = 139;
// The keypad in application mode: KP0-KP9 146-155, then / * - + . and Enter.
constexpr unsigned char scan_kp0 = 146, scan_kp_slash = 156, scan_kp_star = 157, scan_kp_minus = 158,
                        scan_kp_plus = 159, scan_kp_point = 2, scan_kp_enter = 3;

// The scan code of F1-F12 (n) with no, Shift, Ctrl or Alt modifier (0-3).
constexpr unsigned char function_key_scan(int n, int modifier) {
    constexpr unsigned char first[4] = {scan_f1, scan_shift_f1, scan_ctrl_f1, scan_alt_f1};
    constexpr unsigned char eleventh[4] = {scan_f11, scan_shift_f11, scan_ctrl_f11, scan_alt_f11};
    if (n < 1 || n > 12 || modifier < 0 || modifier > 3) return scan_unknown;
    return static_cast<unsigned char>(n <= 10 ? first[modifier] + n - 1 : eleventh[modifier] + n - 11);
}
// The scan code of Alt with the letter (either case), 0 for any other character: the
// letters by their rows on the keyboard, as the old PC scan codes number them.
constexpr unsigned char alt_letter_scan(char letter) {
    constexpr char rows[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
    if (letter < 'a' || letter > 'z') return 0;
    for (unsigned i = 0; i < sizeof rows - 1; ++i)
        if (rows[i] == letter) return static_cast<unsigned char>(16 + i);
    return 0;
}
