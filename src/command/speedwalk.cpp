// Speedwalk: expands a word such as 3n2e into one send_command per step, so every step is
// recorded in the path and logged like a typed direction.
#include "command/speedwalk.h"

#include <cctype>
#include <cstring>

#include "command/parser.h"

static bool is_direction(char c) { return c != '\0' && std::strchr("neswud", c) != nullptr; }

bool is_walk_string(const char* word) {
    bool letter_seen = false;
    for (const char* p = word; *p != '\0'; ++p) {
        if (is_direction(*p))
            letter_seen = true;
        else if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
    }
    return letter_seen;
}

void walk_directions(const char* word, session_record* session) {
    const char* p = word;
    while (*p != '\0') {
        long count = 1;
        if (std::isdigit(static_cast<unsigned char>(*p))) {
            count = 0;
            for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
                if (count < walk_count_max) count = count * 10 + (*p - '0');
            if (count > walk_count_max) count = walk_count_max;
            if (*p == '\0') return;  // digits at the end name no letter
        }
        const char step[2] = {*p, '\0'};
        for (long i = 0; i < count; ++i) send_command(step, "", session);
        ++p;
    }
}
