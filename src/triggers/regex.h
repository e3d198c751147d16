#pragma once
// Regular-expression triggers: a pattern written /expression/ (or /expression/i, case not
// mattering) is a PCRE2 expression instead of the pattern language. It is compiled once
// when defined (by the JIT when a line first reaches it), in UTF-8 mode, and matched
// against the same plain text as a pattern; %0 is the whole match and %1-%9 its groups. Every match runs under a match limit, so a runaway
// expression costs a bounded time and counts as no match.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct regex_trigger;

// The most a single match may spend (PCRE2's match limit, its backtracking steps) and the
// depth and heap the interpreter may use where the JIT is not available.
constexpr unsigned regex_match_limit = 1'000'000;
constexpr unsigned regex_depth_limit = 10'000;
constexpr unsigned regex_heap_limit_kib = 8'192;

// True when the pattern is a regular expression: it begins with / and ends with / or /i.
bool is_regex_pattern(std::string_view pattern);
// The compiled expression of a /.../ pattern, made once and shared by every list that holds
// the pattern. When it does not compile, error (text_cap bytes, when given) gets the refusal
// message and the result matches nothing.
std::shared_ptr<const regex_trigger> regex_for(const std::string& pattern, char* error = nullptr);
// 1 when the expression matches the line (len bytes); sets the capture spans (%0 the whole
// match, %1-%9 its groups, an unset group empty). A match that runs out of its limits is no
// match, and the first one shows a warning for the pattern.
int regex_match(const regex_trigger& regex, const char* line, std::size_t len);
// Literal texts every match must contain, in the pattern language (runs apart by %0), for
// a check before the expression runs: empty unless the expression is one alternative whose
// case matters.
const std::string& regex_required_text(const regex_trigger& regex);
// The literal texts that tell which lines an expression may match, for the prefilter's keys:
// a match holds the required text (as above) of at least one of the alternatives, in any case
// when caseless. No alternatives when none can be told (one alternative holds no certain
// text): the expression is then tried on every line.
struct regex_literals {
    std::vector<std::string> alternatives;
    bool caseless = false;
};
const regex_literals& regex_required_texts(const regex_trigger& regex);
// Reads an expression (between its slashes) for its literals: the characters in sequence
// at its top level of each top-level alternative, after the options it may start with.
void regex_literal_alternatives(std::string_view expression, bool caseless, regex_literals& literals);
// Every way a piece of text may stand in a line where a caseless expression matches it: each
// ASCII letter in both cases and as the other characters PCRE2 matches it with. False when
// the piece holds a byte above ASCII, or when there are more than max_variants ways.
bool regex_caseless_variants(std::string_view piece, std::size_t max_variants, std::vector<std::string>& variants);
// Drops the expressions no compiled list holds (deleted or changed patterns) once the
// cache has grown to twice what was held at the last trim.
void regex_cache_trim();
// Forgets every compiled expression.
void reset_regex_cache();
