/*
 * Makes pseudo-random game text and a trigger collection to run against it, then writes that
 * collection as a start-up file for either of two clients. make_corpus lets a generator append one
 * event after another to the corpus until it is big enough, while make_triggers fills a list kind
 * by kind. Both draw on the same constant tables, and some of these are built from the ones above
 * them, so their order matters. The corpus closes with a BENCH-DONE line, and both client files
 * define a trigger on it that ends the run.
 */
#include "workload.h"
// Names, monsters and items are shared by the corpus and the triggers, so that the first
// triggers of each kind match many lines and the long tail of the collection few or none.

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// A linear congruential generator: the state is multiplied and added to modulo 2^64 by plain
// unsigned overflow. One instance serves a whole corpus, so an added, dropped or moved draw
// changes all the text after it.
struct lcg {
    std::uint64_t state;
    std::uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The high bits are returned because the low bits of such a generator repeat after short
        // periods.
        return static_cast<std::uint32_t>(state >> 33);
    }
    // Gives 0 to n - 1 by remainder, so n must not be 0.
    std::uint32_t below(std::size_t n) { return next() % static_cast<std::uint32_t>(n); }
    // Both ends are included: between(2, 5) adds below(4), that is 0 to 3, to 2. hi must not be
    // less than lo.
    int between(int lo, int hi) { return lo + static_cast<int>(below(static_cast<std::size_t>(hi - lo + 1))); }
    double unit() { return next() / 4294967296.0; }
    // Returns a reference into the table, which must not be empty; callers that change the text
    // take a copy first.
    template <typename T>
    const T& pick(const std::vector<T>& v) { return v[below(v.size())]; }
};

// Gives 20 x 10 = 200 names, the tails changing fastest: Alric, Alwen, and so on, with Brenric at
// index 10.
std::vector<std::string> all_names() {
    const char* heads[] = {"Al", "Bren", "Cor", "Dag", "El", "Fen", "Gar", "Hal", "Isk", "Jor",
                           "Kel", "Lor", "Mar", "Nor", "Os", "Pel", "Quin", "Ros", "Sel", "Tor"};
    const char* tails[] = {"ric", "wen", "dor", "mir", "ith", "ana", "vik", "ard", "ine", "us"};
    std::vector<std::string> names;
    for (const char* h : heads)
        for (const char* t : tails) names.push_back(std::string(h) + t);
    return names;
}

const std::vector<std::string> names = all_names();
// With ten tails per head, a step of five picks the "ric" and "ana" names of each head, 40 in all.
// long_line depends on that number.
const std::vector<std::string> online = [] {   // every fifth name appears in the text
    std::vector<std::string> v;
    for (std::size_t i = 0; i < names.size(); i += 5) v.push_back(names[i]);
    return v;
}();
const std::vector<std::string> monsters = {
    "orc", "goblin", "troll", "rat", "spider", "bandit", "wolf", "skeleton", "kobold", "ogre",
    "zombie", "harpy", "gnoll", "wight", "wraith", "imp", "basilisk", "cultist", "mercenary",
    "hobgoblin", "lizardman", "ghoul", "bugbear", "minotaur", "wyvern", "giant beetle",
    "cave bear", "dire boar", "sea serpent", "fire beetle"};
// Fights use only these twelve, so the triggers on the other 18 monsters belong to the part of the
// collection that finds no combat line. The table above must keep at least twelve entries.
const std::vector<std::string> seen_monsters(monsters.begin(), monsters.begin() + 12);
const std::vector<std::string> items = {
    "a rusty sword", "a wooden shield", "a loaf of bread", "a small pouch", "a silver ring",
    "a torn map", "a leather helmet", "a healing potion", "a bundle of arrows", "an iron key"};
const std::vector<std::string> dirs = {"north", "south", "east", "west", "up", "down"};
// Ordered from weakest to strongest; hit() takes its weights from the position.
const std::vector<std::string> hits = {"misses", "scratches", "grazes", "hits", "injures",
                                       "wounds", "mauls", "decimates", "devastates", "MASSACRES"};
// Each word starts with a lower-case ASCII letter, which sentence() relies on to capitalise it.
const std::vector<std::string> words = {
    "the", "a", "old", "stone", "wall", "road", "forest", "river", "light", "dark", "cold",
    "wind", "narrow", "path", "tower", "gate", "moss", "ancient", "quiet", "smell", "of",
    "smoke", "distant", "bells", "shadows", "lantern", "floor", "dust", "broken", "wooden",
    "door", "torch", "flickers", "echo", "water", "drips", "into", "pool", "north", "south",
    "market", "crowd", "merchant", "shouts", "prices", "bread", "fish", "and", "with", "from",
    "between", "under", "above", "slowly", "heavy", "iron", "chain", "hangs"};
const std::vector<std::string> chatter = {
    "hi", "anyone up for a group?", "where is the healer", "lol", "brb",
    "selling a silver ring, cheap", "the troll in the swamp respawned",
    "thanks for the help earlier", "who has a spare torch?", "afk 5 min", "gz on the level!",
    "does anyone know the way to the tower"};
const std::vector<std::string> channels = {"Newbie", "Auction", "Guild", "OOC"};

// The form with each %s replaced by the next of the texts.
std::string format(const char* form, const std::string& a, const std::string& b = "", const std::string& c = "") {
    const std::string* texts[] = {&a, &b, &c};
    std::string out;
    int next = 0;
    for (const char* p = form; *p; ++p) {
        // Inserted text is not scanned again, so markers such as %0 in it survive. A fourth %s, or
        // a percent sign before another character, is copied as it stands.
        if (p[0] == '%' && p[1] == 's' && next < 3) {
            out += *texts[next++];
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// Appends word to text, with sep in between when text is not empty.
void join(std::string& text, const std::string& word, const char* sep = " ") {
    if (!text.empty()) text += sep;
    text += word;
}

// Writes into the caller's corpus through a reference, so the corpus must outlive it. The event
// methods build their text and hand it to line(), except prompt(), which adds its own text
// directly.
struct generator {
    lcg rng;
    bool ansi;
    corpus& out;

    // Takes no random draw, so the coloured and the plain corpus go through the same events; the
    // coloured one just reaches its size after fewer of them.
    std::string colour(const char* code, const std::string& text) const {
        return ansi ? std::string("\x1b[") + code + "m" + text + "\x1b[0m" : text;
    }
    // Counts a line even when text is empty, which is how prompt() closes the row it left open.
    void line(const std::string& text) {
        double x = rng.unit();
        out.bytes += text;
        out.bytes += x < 0.80 ? "\r\n" : (x < 0.90 ? "\n" : "\n\r");
        ++out.lines;
    }
    std::string sentence(int lo, int hi) {
        std::string s;
        for (int n = rng.between(lo, hi); n > 0; --n) join(s, rng.pick(words));
        // Plain ASCII arithmetic: 'o' becomes 'O'. It needs at least one word, so lo must be 1 or
        // more.
        s[0] = static_cast<char>(s[0] - 'a' + 'A');
        return s + ".";
    }
    void wrapped(const std::string& text) {
        std::string cur;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find(' ', at);
            if (end == std::string::npos) end = text.size();
            std::string word = text.substr(at, end - at);
            // The 1 is the space before the word. With 70 characters in cur, a word of five still
            // fits (76) and one of six starts a new line. A word longer than 76 would get a line
            // to itself, uncut.
            if (!cur.empty() && cur.size() + 1 + word.size() > 76) {
                line(cur);
                cur = word;
            } else {
                join(cur, word);
            }
            at = end + 1;
        }
        // The loop writes a line only when the next word overflows it, so the last one is still
        // pending here.
        if (!cur.empty()) line(cur);
    }
    void room() {
        std::string a = rng.pick(words), b = rng.pick(words);
        a[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(a[0])));
        b[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(b[0])));
        line(colour("1;33", "The " + a + " " + b));
        std::string desc;
        for (int n = rng.between(2, 5); n > 0; --n) join(desc, sentence(6, 14));
        wrapped(desc);
        std::string exits;
        // Directions are drawn with repetition, so the same exit can be listed twice.
        for (int n = rng.between(1, 4); n > 0; --n) join(exits, rng.pick(dirs));
        line("[ Exits: " + exits + " ]");
        for (int n = rng.between(0, 3); n > 0; --n) line(colour("1;36", rng.pick(online)) + " is here.");
        for (int n = rng.between(0, 2); n > 0; --n) {
            std::string item = rng.pick(items);
            item[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(item[0])));
            // Ends in the very text of the "lies here." gag, so that one trigger catches the lines
            // of all items.
            line(item + " lies here.");
        }
    }
    void chat() {
        std::string name = colour("1;36", rng.pick(online)), message = rng.pick(chatter);
        switch (rng.below(5)) {
        // Only tells received are counted; the "You tell" form below is not.
        case 0: line(format("%s tells you '%s'", name, message)); ++out.tells; break;
        case 1: line(format("%s says '%s'", name, message)); break;
        case 2: line(format("%s gossips, '%s'", name, message)); break;
        case 3: line(colour("35", format("[%s] %s: %s", rng.pick(channels), name, message))); break;
        default: line(format("You tell %s '%s'", name, message)); break;
        }
    }
    const std::string& hit() {   // the strong hits are the rare ones: weights 10, 9, ... 1
        // 55 is the sum 10 + 9 + ... + 1 and must follow the size of hits. For x = 23 the loop
        // takes off 10, then 9, and the 4 left is below 8, so the result is "grazes"; x = 54 ends
        // on "MASSACRES".
        std::uint32_t x = rng.below(55);
        for (std::size_t i = 0; i < hits.size(); ++i) {
            std::uint32_t w = static_cast<std::uint32_t>(hits.size() - i);
            if (x < w) return hits[i];
            x -= w;
        }
        return hits.back();
    }
    void combat() {
        // One monster is drawn for the whole fight, so all its rounds and its death line name the
        // same one.
        const std::string& m = rng.pick(seen_monsters);
        for (int n = rng.between(1, 4); n > 0; --n) {
            line(colour("31", format("Your slash %s the %s.", hit(), m)));
            line(colour("31", format("The %s %s you.", m, hit())));
        }
        if (rng.unit() < 0.15) {
            line(format("The %s is dead! R.I.P.", m));
            line(format("You receive %s experience points.", std::to_string(rng.between(10, 900))));
        }
    }
    void misc() {
        // Drawn before the switch, so it costs a draw even for the lines that name nobody.
        std::string name = colour("1;36", rng.pick(online));
        switch (rng.below(12)) {
        case 0: line(format("%s arrives from the %s.", name, rng.pick(dirs))); break;
        case 1: line(format("%s leaves %s.", name, rng.pick(dirs))); break;
        case 2: line("You are hungry."); break;
        case 3: line("You are thirsty."); break;
        case 4: line("You hear a distant rumble of thunder."); break;
        case 5: line(name + " yawns."); break;
        case 6: line("It starts to rain."); break;
        case 7: line("A raven caws in the distance."); break;
        case 8: line("You feel a little tired."); break;
        case 9: line("The wind howls."); break;
        case 10: line(name + " nods at you."); break;
        default: line(format("[INFO] %s has reached level %s.", name, std::to_string(rng.between(2, 50)))); break;
        }
    }
    void long_line() {
        if (rng.unit() < 0.5) {
            // A copy to draw from without repetition: each name taken is erased. The list asks for
            // up to 40 names and online holds exactly 40; a higher limit or a shorter table would
            // call below(0).
            std::vector<std::string> who = online;
            std::string list;
            for (int n = rng.between(20, 40); n > 0; --n) {
                std::size_t i = rng.below(who.size());
                join(list, colour("1;36", who[i]), ", ");
                who.erase(who.begin() + static_cast<long>(i));
            }
            line("Players online: " + list + ".");
            return;
        }
        std::string text;
        for (int n = rng.between(3, 60); n > 0; --n) join(text, sentence(10, 30));
        line(format("%s gossips, '%s'", colour("1;36", rng.pick(online)), text));
    }
    void prompt() {
        char p[64];
        // The longest prompt, "<999hp 500m 300mv> ", has 19 characters and fits easily.
        std::snprintf(p, sizeof p, "<%dhp %dm %dmv> ", rng.between(1, 999), rng.between(0, 500), rng.between(0, 300));
        out.bytes += colour("32", p);   // no line end: the next event starts on its line
        if (rng.unit() < 0.5) line("");
    }
    void event() {
        std::uint32_t x = rng.below(91);   // weights 10, 30, 30, 20, 1
        // The bounds are running sums of the weights, and only x = 90 reaches long_line. A changed
        // weight moves all later bounds and the 91 above.
        if (x < 10) room();
        else if (x < 40) chat();
        else if (x < 70) combat();
        else if (x < 90) misc();
        else long_line();
        if (rng.unit() < 0.5) prompt();
    }
};

// The rare tail of a big collection: quest, shop and channel lines of names that seldom or
// never appear in the text. Entry k of the tail, with its text made by text_of(name).
template <typename F>
trigger rare(trigger_kind kind, char tag, std::size_t k, F&& text_of) {
    const char* forms[] = {"The %s of %s whispers a secret.", "%s offers you a quest: %s.",
                           "%s the shopkeeper sells %s.", "[%s] %s has logged in.", "%s carves a rune of %s."};
    // Five entries in a row share a number and a name, one for each form. With tag Q, k = 7 gives
    // n = 1 and form 2: "Q1x the shopkeeper sells Alwen."
    std::size_t n = k / 5;
    std::string a(1, tag);   // appended piece by piece: g++ 12 warns wrongly on a + chain here
    a += std::to_string(n);
    // Closes the number, so that Q1x is not found inside Q12x as a bare Q1 would be.
    a += 'x';
    // The names start over after 200 numbers; the tagged word keeps the patterns distinct.
    std::string pattern = format(forms[k % 5], a, names[n % names.size()]);
    return {kind, pattern, text_of(a)};
}

void take_actions(std::vector<trigger>& out, std::size_t count) {
    // The order is a ranking: a small count keeps only the head of this list, so the patterns for
    // frequent lines come first.
    std::vector<trigger> all = {
        {trigger_kind::action, "%0 tells you '%1'", "reply %0 got it: %1"},
        {trigger_kind::action, "You are hungry.", "eat bread"},
        {trigger_kind::action, "^The %0 is dead! R.I.P.", "get all corpse"},
        {trigger_kind::action, "You are thirsty.", "drink water"},
        {trigger_kind::action, "^You receive %0 experience points.", "gtell +%0 xp"},
        {trigger_kind::action, "%0 arrives from the %1.", "look %0"},
    };
    // The count is checked once per name, while a round adds up to eight entries, so the list can
    // end up to seven too long; the resize below cuts it. Left to run out, it holds 6 + 200 x 5 +
    // 30 x 3 = 1096 actions, and rare ones make up the rest.
    for (std::size_t i = 0; i < names.size() && all.size() < count; ++i) {
        const std::string& n = names[i];
        all.push_back({trigger_kind::action, n + " tells you", "say hello " + n});
        all.push_back({trigger_kind::action, n + " leaves %0.", "follow " + n});
        all.push_back({trigger_kind::action, n + " nods at you.", "nod " + n});
        all.push_back({trigger_kind::action, n + " says '%0'", "smile " + n});
        all.push_back({trigger_kind::action, "[INFO] " + n + " has reached level %0.", "congratulate " + n});
        if (i < monsters.size()) {
            const std::string& m = monsters[i];
            all.push_back({trigger_kind::action, "The " + m + " MASSACRES you.", "flee"});
            all.push_back({trigger_kind::action, "^The " + m + " is dead!", "get coins"});
            all.push_back({trigger_kind::action, m + " flees", "kill " + m});
        }
    }
    // Only shortens, because the new size is never above the present one.
    all.resize(std::min(all.size(), count), trigger{});
    for (std::size_t k = 0; all.size() < count; ++k)
        all.push_back(rare(trigger_kind::action, 'Q', k, [](const std::string& a) { return "say " + a; }));
    out.insert(out.end(), all.begin(), all.end());
}

// Three patterns for common lines, then up to 2000 pairs of name and item. The generator writes no
// "picks up" line, so those pairs cost matching time without a hit.
void take_substitutes(std::vector<trigger>& out, std::size_t count) {
    std::vector<trigger> all = {{trigger_kind::substitute, "%0 gossips, '%1'", "[GOSSIP] %0: %1"},
                                {trigger_kind::substitute, "[Auction] %0: %1", "AUC %0> %1"},
                                {trigger_kind::substitute, "^[ Exits: %0 ]", "Exits: %0"}};
    for (const std::string& item : items)
        for (const std::string& n : names) {
            // Leaves only the inner loop; each further item then stops at its first name.
            if (all.size() >= count) break;
            all.push_back({trigger_kind::substitute, n + " picks up " + item, "[LOOT] " + n});
        }
    // Needed for a count below three, since the fixed entries go in unconditionally.
    all.resize(std::min(all.size(), count), trigger{});
    for (std::size_t k = 0; all.size() < count; ++k)
        all.push_back(rare(trigger_kind::substitute, 'S', k, [](const std::string& a) { return "[RARE] " + a; }));
    out.insert(out.end(), all.begin(), all.end());
}

// Built like the substitutes: two gags that hit, up to 1200 "in a hurry" patterns the corpus does
// not contain, then the rare tail. Gags carry no text.
void take_gags(std::vector<trigger>& out, std::size_t count) {
    std::vector<trigger> all = {{trigger_kind::gag, "You hear a distant rumble of thunder.", ""},
                                {trigger_kind::gag, "lies here.", ""}};
    for (const std::string& d : dirs)
        for (const std::string& n : names) {
            if (all.size() >= count) break;
            all.push_back({trigger_kind::gag, n + " goes " + d + " in a hurry.", ""});
        }
    all.resize(std::min(all.size(), count), trigger{});
    for (std::size_t k = 0; all.size() < count; ++k)
        all.push_back(rare(trigger_kind::gag, 'G', k, [](const std::string&) { return std::string(); }));
    out.insert(out.end(), all.begin(), all.end());
}

void take_highlights(std::vector<trigger>& out, std::size_t count) {
    std::vector<trigger> all = {{trigger_kind::highlight, "tells you", ""},
                                {trigger_kind::highlight, "MASSACRES", ""},
                                {trigger_kind::highlight, "R.I.P.", ""}};
    // A bare name matches wherever it stands in a line, so the names in online get many hits and
    // the others none.
    for (const std::string& n : names)
        if (all.size() < count) all.push_back({trigger_kind::highlight, n, ""});
    all.resize(std::min(all.size(), count), trigger{});
    for (std::size_t k = 0; all.size() < count; ++k)
        all.push_back(rare(trigger_kind::highlight, 'H', k, [](const std::string&) { return std::string(); }));
    out.insert(out.end(), all.begin(), all.end());
}

// Our pattern language as a case-sensitive regular expression: a marker is the shortest
// run, or the rest of the line when it ends the pattern.
std::string regexp_of(const std::string& pattern) {
    std::string rx = "(?-i)";
    std::size_t i = 0;
    // Only a leading ^ is an anchor; a later one is escaped below like other special characters.
    if (!pattern.empty() && pattern[0] == '^') {
        rx += '^';
        i = 1;
    }
    for (; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '0' && pattern[i + 1] <= '9') {
            // A marker at the very end needs at least one character, one elsewhere may be empty.
            // "[Auction] %0: %1" becomes "(?-i)\[Auction\] (.*?): (.+)".
            rx += i + 2 == pattern.size() ? "(.+)" : "(.*?)";
            ++i;
            continue;
        }
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) rx += '\\';
        rx += c;
    }
    return rx;
}

std::string tf_quoted(const std::string& text) {
    std::string q = "\"";
    for (char c : text) {
        // Doubles the backslashes regexp_of put in: \[ is written \\[ between the quotes.
        if (c == '\\' || c == '"') q += '\\';
        q += c;
    }
    return q + "\"";
}

bool has_marker(const std::string& pattern) {
    // Adding 1 to i rather than taking 1 from the size keeps an empty pattern from wrapping round.
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i)
        if (pattern[i] == '%' && pattern[i + 1] >= '0' && pattern[i + 1] <= '9') return true;
    return false;
}

// %N of a text is the Nth marker of the pattern in order: %{P<place>}.
std::string tf_body(const std::string& pattern, const std::string& text) {
    std::vector<char> order;
    // Collects the marker digits by position; the ++i also steps over the digit.
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i)
        if (pattern[i] == '%' && pattern[i + 1] >= '0' && pattern[i + 1] <= '9') order.push_back(pattern[++i]);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
            // For the pattern "%1 hits %0" the order is 1, 0, so %0 in the text becomes %{P2} and
            // %1 becomes %{P1}. The text may use only markers of its pattern: for another one the
            // number would be one past the last group.
            auto at = std::find(order.begin(), order.end(), text[i + 1]);
            out += "%{P" + std::to_string(at - order.begin() + 1) + "}";
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

}  // namespace

corpus make_corpus(std::size_t size, bool ansi) {
    corpus c;
    // The last event may run past size, hence the spare room; going beyond it merely costs a
    // reallocation.
    c.bytes.reserve(size + 4096);
    // The seed is fixed, so repeated calls with the same arguments give the same corpus.
    generator g{lcg{1}, ansi, c};
    while (c.bytes.size() < size) g.event();
    // The leading line end closes a prompt that may still be open, so BENCH-DONE starts a line and
    // the anchored trigger of gorven_file can match. Two line ends, two lines.
    c.bytes += "\r\nBENCH-DONE\r\n";
    c.lines += 2;
    return c;
}

std::vector<trigger> make_triggers(int n) {
    std::size_t total = static_cast<std::size_t>(std::max(n, 0));
    // For 100 triggers: 5 gags, 5 highlights, 10 substitutes and 80 actions. Below four there are
    // only actions; from four on each kind gets at least one, and the unsigned subtraction below
    // cannot wrap.
    std::size_t small = total >= 4 ? std::max<std::size_t>(1, total / 20) : 0;
    std::size_t subs = total >= 4 ? std::max<std::size_t>(1, total / 10) : 0;
    std::vector<trigger> out;
    take_actions(out, total - subs - 2 * small);
    take_substitutes(out, subs);
    take_gags(out, small);
    take_highlights(out, small);
    return out;
}

// Patterns and texts go between braces without escaping, so they must not contain braces
// themselves; those of make_triggers do not.
std::string gorven_file(const std::vector<trigger>& triggers, int port, const char* address_tail) {
    std::string f = "#message {actions}\n";
    for (const trigger& t : triggers) {
        switch (t.kind) {
        case trigger_kind::action: f += "#action {" + t.pattern + "} {" + t.text + "}\n"; break;
        case trigger_kind::substitute: f += "#substitute {" + t.pattern + "} {" + t.text + "}\n"; break;
        case trigger_kind::gag: f += "#gag {" + t.pattern + "}\n"; break;
        case trigger_kind::highlight: f += "#highlight {bold} {" + t.pattern + "}\n"; break;
        }
    }
    f += "#action {^BENCH-DONE} {#end}\n";
    // Comes after all the triggers, so they are defined before the session opens. address_tail
    // follows the port directly and must bring its own separator.
    f += "#session {bench} {127.0.0.1 " + std::to_string(port) + address_tail + "}\n";
    return f;
}

std::string tf_file(const std::vector<trigger>& triggers, int port) {
    std::string f = "/visual on\n/set more=off\n/set max_trig=0\n";
    for (std::size_t i = 0; i < triggers.size(); ++i) {
        const trigger& t = triggers[i];
        // The index gives each macro its own name; defining a name again would replace the earlier
        // macro.
        std::string name = "b";
        name += std::to_string(i);
        // A plain pattern is searched for as a substring; only a marker or an anchor needs the
        // regular expression. "lies here." stays as it is, "^The orc is dead!" is converted.
        std::string match = has_marker(t.pattern) || (!t.pattern.empty() && t.pattern[0] == '^')
                                ? "-mregexp -t" + tf_quoted(regexp_of(t.pattern))
                                : "-msubstr -t" + tf_quoted(t.pattern);
        switch (t.kind) {
        // Without -F, at most one action runs for a line. The other kinds have a higher priority
        // and fall through, so a line they match still reaches the actions.
        case trigger_kind::action: f += "/def -p1 " + match + " " + name + " = " + tf_body(t.pattern, t.text) + "\n"; break;
        case trigger_kind::substitute:
            f += "/def -p10 -F " + match + " " + name + " = /substitute " + tf_body(t.pattern, t.text) + "\n";
            break;
        case trigger_kind::gag: f += "/def -p10 -F -ag " + match + " " + name + "\n"; break;
        case trigger_kind::highlight:
            // -P0B makes the whole match bold and works on a regular expression, so even a plain
            // pattern is converted here and match is not used.
            f += "/def -p10 -F -P0B -t" + tf_quoted(regexp_of(t.pattern)) + " " + name + "\n";
            break;
        }
    }
    // The highest priority in the file, so no other trigger can take the closing line first.
    f += "/def -p1000 -msubstr -t\"BENCH-DONE\" bench_done = /quit -y\n";
    f += "/addworld bench 127.0.0.1 " + std::to_string(port) + "\n/connect bench\n";
    return f;
}
