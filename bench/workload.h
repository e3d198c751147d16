#pragma once
// The benchmark's workload: a deterministic MUD-like corpus (rooms, chatter, combat, prompts
// without a line end, rare long lines, mixed line ends; optionally with colour codes) and a
// trigger collection of any size mixed as a real one is: 80% actions, 10% substitutes, 5%
// gags, 5% highlights, the first of each kind matching often, the later ones rarely or never.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct corpus {
    std::string bytes;
    long lines = 0;
    long tells = 0;   // "X tells you '...'" lines: the first action answers each with "reply X"
};

enum class trigger_kind { action, substitute, gag, highlight };

struct trigger {
    trigger_kind kind;
    std::string pattern;   // ^ anchor, %0-%9 captures
    std::string text;      // the command or replacement ("" for gags and highlights)
};

// About size bytes of server text ending with the line BENCH-DONE; ansi adds colour codes.
corpus make_corpus(std::size_t size, bool ansi = false);
// The collection of n triggers.
std::vector<trigger> make_triggers(int n);
// A gorven command file: the triggers with action messages off, the action that ends the
// run on BENCH-DONE, and a session to 127.0.0.1:port (address_tail e.g. " tls-noverify").
std::string gorven_file(const std::vector<trigger>& triggers, int port, const char* address_tail = "");
// The same collection for TinyFugue 5: actions as triggers of priority 1, substitutes, gags
// and highlights as fall-through triggers of priority 10, patterns as regular expressions.
std::string tf_file(const std::vector<trigger>& triggers, int port);
