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
// the prefilter's keys; empty when none can be told (then the expression is tried always).
const std::string& regex_required_text(const regex_trigger& regex);
// The literal runs every match of the expression (between its slashes) contains, found by
// reading its top level; none when case does not matter or options may change.
void regex_literal_runs(std::string_view expression, bool caseless, std::string& required);
// Drops the expressions no compiled list holds (deleted or changed patterns) once the
// cache has grown to twice what was held at the last trim.
void regex_cache_trim();
// Forgets every compiled expression.
void reset_regex_cache();
