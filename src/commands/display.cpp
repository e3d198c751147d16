#include "commands/display.h"

#include <cstring>

#include "base/settings.h"
#include "base/text.h"
#include "command/scan.h"
#include "console/screen.h"
#include "files/log.h"
#include "triggers/messages.h"

// The switch as the word asks (on, off, or nothing to flip it); false for another word.
static bool switch_by_word(const char* arg, int& value) {
    char text[text_cap], word[text_cap];
    copy_text(text, sizeof text, arg);
    take_braced_arg(text, word, 1);
    if (word[0] == '\0') value = !value;
    else if (std::strcmp(word, "on") == 0) value = 1;
    else if (std::strcmp(word, "off") == 0) value = 0;
    else return false;
    return true;
}

session_record* cmd_logtime(const char* arg, session_record* session) {
    if (!switch_by_word(arg, log_time_stamps)) show_message("#Logtime takes on or off.", session);
    else show_message(log_time_stamps ? "#Log time stamps are now ON." : "#Log time stamps are now OFF.", session);
    redraw_status_line();
    return session;
}

session_record* cmd_wrap(const char* arg, session_record* session) {
    if (!switch_by_word(arg, settings.word_wrap)) show_message("#Wrap takes on or off.", session);
    else show_message(settings.word_wrap ? "#Word wrapping is now ON." : "#Word wrapping is now OFF.", session);
    redraw_status_line();
    return session;
}
