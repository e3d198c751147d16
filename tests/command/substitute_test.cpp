// Argument and variable substitution: the sign count against the brace depth, escapes,
// variable names of letters only, and results cut at a working buffer.
#include "expand/slots.h"
#include "expand/substitute.h"

#include <cstring>
#include <string>

#include "base/inputs.h"
#include "base/text.h"
#include "lists/list.h"
#include "support/wire_session.h"

namespace {

struct substitute_test : wire_test {
    void SetUp() override {
        wire_test::SetUp();
        copy_text(arg_slots[0], text_cap, "all of it");
        copy_text(arg_slots[1], text_cap, "orc");
        copy_text(arg_slots[2], text_cap, "a;b");
    }
    std::string args(const char* src) {
        char dst[text_cap];
        substitute_args(src, dst);
        return dst;
    }
    std::string variables(const char* src, session_record* session = nullptr) {
        char dst[text_cap];
        substitute_variables(src, dst, session);
        return dst;
    }
};

}  // namespace

TEST_F(substitute_test, argument_references_follow_the_brace_depth) {
    struct { const char* src; const char* result; } cases[] = {
        {"kill %1", "kill orc"},
        {"{kill %1}", "{kill %1}"},
        {"{kill %%1}", "{kill orc}"},
        {"%%1", "%%1"},
        {"{{%%%1}}", "{{orc}}"},
        {"%10", "orc0"},
        {"%1%1", "orcorc"},
        {"%0!", "all of it!"},
        {"%5.", "."},
        {"100%", "100%"},
        {"%a", "%a"},
        {"%%", "%%"},
        {"%{%1}", "%{orc}"},        // the { after a lone % is literal: depth stays 0
        {"%$1", "%$1"},             // and a $ there starts no reference
        {"$1", "orc"},
        {"$2 and %2", "ab and a;b"},
        {"{$$2}", "{ab}"},
        {"$$1", "$$1"},
        {"$hp", "$hp"},
        {"} %1 {%1}", "} %1 {orc}"},  // a surplus } makes the depth negative
        {"{%1", "{%1"},
    };
    for (const auto& c : cases) EXPECT_EQ(args(c.src), c.result) << c.src;
}

TEST_F(substitute_test, backslashes_before_percent_signs) {
    struct { const char* src; const char* result; } cases[] = {
        {"\\%1", "%1"},
        {"\\\\%1", "\\%1"},
        {"\\\\\\%1 %1", "\\\\%1 orc"},
        {"\\%%1", "%%1"},
        {"a\\b", "a\\b"},
        {"\\", "\\"},
        {"x\\%", "x%"},
        {"{\\%%1}", "{\\orc}"},       // inside braces a backslash is ordinary
        {"\\%{ %1", "%{ orc"},        // the character behind the % is literal
    };
    for (const auto& c : cases) EXPECT_EQ(args(c.src), c.result) << c.src;
}

TEST_F(substitute_test, variable_references) {
    list_insert(global_variables.get(), "hp", "100");
    list_insert(global_variables.get(), "x", "5");
    list_insert(global_variables.get(), "hpx", "wide");
    list_insert(global_variables.get(), "loop", "$hp");
    struct { const char* src; const char* result; } cases[] = {
        {"$hp", "100"},
        {"{$hp}", "{$hp}"},
        {"{$$hp}", "{100}"},
        {"\\$hp", "$hp"},
        {"\\\\$hp", "\\$hp"},    // only the backslash right before the $ goes
        {"{\\$$hp}", "{\\100}"},
        {"$hpx", "wide"},
        {"$hp1", "1001"},
        {"$hp_max", "100_max"},
        {"$x1", "51"},
        {"$nothing", "$nothing"},
        {"$HP", "$HP"},
        {"$$hp", "$$hp"},
        {"$1 $$2", "$1 $$2"},
        {"$", "$"},
        {"$loop", "$hp"},              // an inserted value is not scanned again
        {"$x$x", "55"},
        {"} $hp { $hp", "} $hp { 100"},  // the { brings the depth back to 0
        {"a\\b$x", "a\\b5"},
    };
    for (const auto& c : cases) EXPECT_EQ(variables(c.src), c.result) << c.src;
}

TEST_F(substitute_test, variables_come_from_the_session_given) {
    session_record* s = add_session("one");
    list_insert(global_variables.get(), "where", "common");
    list_insert(s->variables.get(), "where", "session");
    EXPECT_EQ(variables("$where", s), "session");
    EXPECT_EQ(variables("$where", nullptr), "common");
    list_delete(s->variables.get(), list_find(s->variables.get(), "where"));
    EXPECT_EQ(variables("$where", s), "$where");
}

TEST_F(substitute_test, long_variable_names_are_looked_up_whole) {
    std::string name(40, 'v');
    list_insert(global_variables.get(), name.c_str(), "long");
    list_insert(global_variables.get(), name.substr(0, 19).c_str(), "cut");
    EXPECT_EQ(variables(("$" + name + "!").c_str()), "long!");
    std::string longer = "$" + name + "w";
    EXPECT_EQ(variables(longer.c_str()), longer);
    std::string huge = "$" + std::string(line_max_chars - 1, 'q');
    EXPECT_EQ(variables(huge.c_str()), huge);
}

TEST_F(substitute_test, both_steps_in_order) {
    list_insert(global_variables.get(), "orc", "ORC");
    list_insert(global_variables.get(), "hp", "7");
    char dst[text_cap];
    substitute_args_and_variables("kill $%1 at $hp, {%%1 $$hp} {%1}", dst, nullptr);
    EXPECT_STREQ(dst, "kill ORC at 7, {orc 7} {%1}");
}

TEST_F(substitute_test, results_are_cut_at_a_working_buffer) {
    std::string big(1000, 'z');
    copy_text(arg_slots[3], text_cap, big.c_str());
    list_insert(global_variables.get(), "big", big.c_str());
    // A text with no sign at all is cut the same way.
    std::string plain(1100, 'z');
    enum step { args_step, variables_step, both_steps };
    struct { const char* src; step how; } cases[] = {
        {"%3 %3 %3", args_step}, {"$3$3", args_step}, {"$big$big", variables_step},
        {"$big $big $big", variables_step}, {plain.c_str(), args_step}, {plain.c_str(), variables_step},
        {plain.c_str(), both_steps},
    };
    for (const auto& c : cases) {
        char dst[text_cap + 16];
        std::memset(dst, 'G', sizeof dst);
        if (c.how == variables_step) substitute_variables(c.src, dst, nullptr);
        else if (c.how == args_step) substitute_args(c.src, dst);
        else substitute_args_and_variables(c.src, dst, nullptr);
        EXPECT_EQ(std::strlen(dst), line_max_chars) << c.src;
        EXPECT_EQ(dst[text_cap], 'G') << c.src;  // nothing written past the buffer
        EXPECT_EQ(std::string(dst, 1000), big) << c.src;
    }
    // In place, with the source as the destination.
    char buf[text_cap];
    copy_text(buf, sizeof buf, "%1 %1");
    substitute_args(buf, buf);
    EXPECT_STREQ(buf, "orc orc");
    substitute_variables(buf, buf, nullptr);
    EXPECT_STREQ(buf, "orc orc");
}

TEST_F(substitute_test, slots_given_by_the_caller) {
    const char* const slots[10] = {"zero", "one", "t;wo", "", "", "", "", "", "", ""};
    struct { const char* src; const char* result; } cases[] = {
        {"say %1 and $2", "say one and two"},
        {"{%%0} %2", "{zero} t;wo"},
        {"no references", "no references"},
    };
    for (const auto& c : cases) {
        char dst[text_cap];
        substitute_args(c.src, dst, slots);
        EXPECT_STREQ(dst, c.result) << c.src;
    }
    EXPECT_STREQ(arg_slots[1], "orc");   // the argument slots are not read or touched
}

// What a text read is noted, so that a result kept for later is known to depend on it: a slot
// the work set itself (a capture of its own line) is no outside input.
TEST_F(substitute_test, references_note_what_they_read) {
    struct { const char* src; unsigned own_slots; std::uint32_t read; } cases[] = {
        {"kill %1", 0, input_slot},
        {"kill $1", 0, input_slot},
        {"kill %1", 1u << 1, 0},
        {"kill %1 %2", 1u << 1, input_slot},
        {"{kill %1}", 0, 0},                    // not a reference at this depth
        {"\\%1", 0, 0},
        {"$hp", 0, input_variable},
        {"$nothing", 0, input_variable},       // defining it would change the result
        {"{$hp}", 0, 0},
        {"%1 $hp", 1u << 1, input_variable},
        {"no references", 0, 0},
    };
    const char* const given[10] = {"", "", "", "", "", "", "", "", "", ""};
    for (const auto& c : cases) {
        char dst[text_cap];
        inputs_read = {};
        note_slots_set(c.own_slots);
        substitute_args_and_variables(c.src, dst, nullptr);
        EXPECT_EQ(inputs_read.read, c.read) << c.src;
        inputs_read = {};
        substitute_args(c.src, dst, given);   // the caller's own texts are no input
        EXPECT_EQ(inputs_read.read & input_slot, 0u) << c.src;
    }
}
