// The key sequences reader mode decodes itself: every key of the editor in the forms
// terminals send, the function keys, the keypad and Alt letters a binding may want, a
// sequence cut between two reads, a lone Escape, and sequences no key has.
#include "console/key_sequences.h"

#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"

namespace {

// Terminal input is decoded into the editor's key bytes in two ways: as a complete input, where
// even a lone Escape must come out as a key, and as a read that may go on, where an unfinished
// sequence stays unconsumed. The expected keys are built here as the extended prefix and a scan
// code, the form the key names use too.
std::string ext(unsigned char scan) { return std::string{static_cast<char>(key_extended), static_cast<char>(scan)}; }

// False says that nothing more will come, so the decoder must use up every byte. The check is an
// EXPECT because a fatal ASSERT cannot stand in a function that returns a value.
std::string decode_all(const std::string& bytes) {
    std::string keys;
    EXPECT_EQ(key_sequences_decode(bytes.data(), bytes.size(), false, keys), bytes.size());
    return keys;
}

// In the modifier cases 2 is Shift, 5 Ctrl and 3 Alt; 7 gives the unknown key. An overlong
// sequence is given up after 16 bytes: Escape, the bracket and 14 of the 20 ones become one
// unknown key, and the other six ones and the A are plain text.
TEST(key_sequences, table) {
    struct {
        std::string bytes;
        std::string keys;
    } cases[] = {
        {"abc", "abc"},
        {"\xc3\xa9", "\xc3\xa9"},
        {"\x7f", "\b"}, {"\b", "\b"}, {"\n", "\r"}, {"\r", "\r"}, {std::string("a\0b", 3), "ab"},
        {"\033[A", ext(scan_up)}, {"\033[B", ext(scan_down)}, {"\033[C", ext(scan_right)}, {"\033[D", ext(scan_left)},
        {"\033OA", ext(scan_up)}, {"\033OD", ext(scan_left)},
        {"\033[H", ext(scan_home)}, {"\033OH", ext(scan_home)}, {"\033[1~", ext(scan_home)}, {"\033[7~", ext(scan_home)},
        {"\033[F", ext(scan_end)}, {"\033[4~", ext(scan_end)}, {"\033[8~", ext(scan_end)},
        {"\033[2~", ext(scan_insert)}, {"\033[3~", ext(scan_delete)},
        {"\033[5~", ext(scan_pgup)}, {"\033[6~", ext(scan_pgdn)},
        {"\033[1;5D", ext(scan_ctrl_left)}, {"\033[1;5C", ext(scan_ctrl_right)},
        {"\033Od", ext(scan_ctrl_left)}, {"\033Oc", ext(scan_ctrl_right)},
        {"\033[1;2A", ext(scan_shift_up)}, {"\033[1;2B", ext(scan_shift_down)},
        {"\033[a", ext(scan_shift_up)}, {"\033[b", ext(scan_shift_down)},
        {"\033[16~", ext(scan_unknown)}, {"\033O~", ext(scan_unknown)}, {"\033[1;3C", ext(scan_unknown)},
        {"\033OP", ext(function_key_scan(1, 0))}, {"\033[11~", ext(function_key_scan(1, 0))},
        {"\033[15~", ext(function_key_scan(5, 0))}, {"\033[24~", ext(function_key_scan(12, 0))},
        {"\033[1;2P", ext(function_key_scan(1, 1))}, {"\033[15;5~", ext(function_key_scan(5, 2))},
        {"\033[24;3~", ext(function_key_scan(12, 3))}, {"\033[15;7~", ext(scan_unknown)},
        {"\033Ox", ext(scan_kp0 + 8)}, {"\033Op", ext(scan_kp0)}, {"\033OM", ext(scan_kp_enter)},
        {"\033Ok", ext(scan_kp_plus)},
        {"\033[c", ext(scan_unknown)}, {"\033[Z", ext(scan_shift_tab)},
        {"\033", "\033"},
        {"\033x", ext(alt_letter_scan('x'))},   // Alt-x (typed as Escape and x while unbound)
        {"\033X", ext(alt_letter_scan('x'))}, {"\0331", "\0331"},
        {"a\033[Db", "a" + ext(scan_left) + "b"},
        {"\033[1\n", ext(scan_unknown) + "\r"},                     // broken off by a control byte
        {"\033[" + std::string(20, '1') + "A", ext(scan_unknown) + std::string(20 - 14, '1') + "A"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_all(c.bytes), c.keys) << testing::PrintToString(c.bytes);
}

// True says that more may come. The count returned is where the undecoded rest begins: in the last
// case x and the three bytes of Up make 4, and the final Escape and bracket are left for the next
// read.
TEST(key_sequences, an_unfinished_sequence_waits_for_the_rest) {
    struct {
        std::string bytes;
        std::size_t used;
        std::string keys;
    } cases[] = {
        {"ab\033", 2, "ab"}, {"\033[", 0, ""}, {"\033[1;5", 0, ""}, {"\033O", 0, ""}, {"x\033[A\033[", 4, "x" + ext(scan_up)},
    };
    for (const auto& c : cases) {
        std::string keys;
        EXPECT_EQ(key_sequences_decode(c.bytes.data(), c.bytes.size(), true, keys), c.used) << testing::PrintToString(c.bytes);
        EXPECT_EQ(keys, c.keys) << testing::PrintToString(c.bytes);
    }
}

}  // namespace
