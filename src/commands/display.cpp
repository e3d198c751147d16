/*
 * Sets or flips the switches for links, log time stamps and word wrapping from one optional word,
 * then tells the user the state that results. The two plain switches go through switch_by_word,
 * which writes straight into the setting it is handed; links have a third, automatic state, so
 * their command reads its word itself.
 */
#include "commands/display.h"

#include <cstring>

#include "base/links.h"
#include "base/settings.h"
#include "command/arguments.h"
#include "console/cells.h"
#include "base/text.h"
#include "command/scan.h"
#include "console/screen.h"
#include "files/log.h"
#include "triggers/messages.h"

// The switch as the word asks (on, off, or nothing to flip it); false for another word.
static bool switch_by_word(const char* arg, int& value) {
    // value is written only once the word is understood, so a refused word leaves the setting as
    // it was. Flipping with ! also brings any other nonzero value back to 0.
    char text[text_cap], word[text_cap];
    copy_text(text, sizeof text, arg);
    take_braced_arg(text, word, 1);
    if (word[0] == '\0') value = !value;
    else if (std::strcmp(word, "on") == 0) value = 1;
    else if (std::strcmp(word, "off") == 0) value = 0;
    else return false;
    return true;
}

session_record* cmd_links(const char* arg, session_record* session) {
    char text[text_cap], word[text_cap];
    copy_text(text, sizeof text, arg);
    take_braced_arg(text, word, 1);
    // links_mode is 0 to follow the terminal, 1 for on and 2 for off. The bare command flips what
    // is in effect, not the stored number: at 0 in a terminal that opens links it goes to 2, in
    // another to 1. After that it moves between 1 and 2, and only "auto" brings back 0.
    const bool shown_now = settings.links_mode == 1 || (settings.links_mode == 0 && environment_opens_links());
    if (word[0] == '\0') settings.links_mode = shown_now ? 2 : 1;
    else if (std::strcmp(word, "on") == 0) settings.links_mode = 1;
    else if (std::strcmp(word, "off") == 0) settings.links_mode = 2;
    else if (std::strcmp(word, "auto") == 0) settings.links_mode = 0;
    else {
        show_message("#Links takes on, off or auto.", session);
        return session;
    }
    const char* message = settings.links_mode == 1   ? "#Links are now ON."
                          : settings.links_mode == 2 ? "#Links are now OFF."
                          : environment_opens_links() ? "#Links now follow the terminal: ON here."
                                                      : "#Links now follow the terminal: OFF here.";
    show_message(message, session);
    grid.dirty = true;   // the links on screen are written again, or no more
    redraw_status_line();
    return session;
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
