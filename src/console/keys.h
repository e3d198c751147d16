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
