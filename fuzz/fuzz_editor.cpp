// The line editor under any key bytes: the first byte picks the screen width, the rest are
// keys as the main loop hands them over (224 takes the next byte with it). After every key
// the line stays within its bound, the cursor on the line and on the row.
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/editor.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "base/utf8.h"
#include "fuzz/harness.h"

int LLVMFuzzerInitialize(int*, char***) { return 0; }

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz_reset_client();
    screen_layout(40 + data[0] % 160, 25);
    const std::string history[3] = {"north", "k\xc3\xa9 orc", ""};
    for (std::size_t i = 1; i < size; ++i) {
        char key[3] = {static_cast<char>(data[i] == 0 ? key_extended : data[i]), 0, 0};
        if (static_cast<unsigned char>(key[0]) == key_extended && i + 1 < size) key[1] = static_cast<char>(data[++i]);
        edit_key(key, history);
        std::size_t len = std::strlen(editor.input_line);
        if (len > line_max_chars || editor.cursor > len || editor.view_start > editor.cursor) std::abort();
        if (editor.input_col < 0 || editor.input_col >= screen_output_cols()) std::abort();
    }
    return 0;
}
