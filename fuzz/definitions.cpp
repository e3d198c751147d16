/*
 * Feeds a fixed list of command lines to the input parser in order, as if each had been typed.
 * Each line runs for the session the previous one returned, and the last result stays in
 * active_session.
 */
#include "fuzz/definitions.h"

#include "command/parser.h"
#include "session/session.h"

// Some entries work through shared state: dmg starts at 0 and each line beginning "You are hungry"
// adds 1, so the tt alias shows "big" only after three of them (3 > 2).
static const char* const definition_lines[] = {
    "#variable {dmg} {0}",
    "#variable {target} {orc}",
    "#action {%0 tells you '%1'} {#showme {told: %1};#variable {last} {%0}}",
    "#action {^You are hungry} {#math {dmg} {$dmg + 1}}",
    "#action {%1 hits %2 for %3 damage} {#if {%3 > 10} {#showme {big %1}}}",
    "#action {^Password:} {#nop}",
    "#action {$target attacks} {#showme {the $target again}}",
    "#substitute {Bob} {Robert}",
    "#substitute {%1 arrives from the %2} {%1 comes in (%2)}",
    "#gag {spam}",
    "#antisubstitute {Bob says}",
    "#highlight {bold} {tells you}",
    "#highlight {0x1E} {%1 hits}",
    "#highlight {reverse} {^>}",
    "#alias {k} {kill %1}",
    "#alias {tt} {#showme {%0};#if {$dmg > 2} {#showme big}}",
    "#alias {w2} {#2 {#showme {%1 %2}}}",
    "#hook {gmcp Char} {#showme {%0 %1};#if {${gmcp.Char.Vitals.hp} < 50} {flee}}",
    "#hook {msdp HEALTH} {#showme {health %1 of ${msdp.HEALTH_MAX}}}",
    "#status {1} {HP ${gmcp.Char.Vitals.hp} ${msdp.ROOM.EXITS} ${mssp.NAME} $target}",
    "#action {^You see %1} {#showme {${gmcp.Room.Info.name} %1};${gmcp.Room.Info.cmd}}",
};

void fuzz_define_triggers() {
    for (const char* line : definition_lines) active_session = run_input_line(line, active_session);
}
