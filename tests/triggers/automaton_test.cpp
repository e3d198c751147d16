// The keyword automaton against a plain search for each key, on keys that overlap, nest
// and repeat, over texts with every kind of byte.
#include "triggers/automaton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::uint32_t> expected_numbers(const std::vector<std::string>& keys, const std::string& text) {
    std::vector<std::uint32_t> numbers;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (text.find(keys[i]) != std::string::npos) numbers.push_back(static_cast<std::uint32_t>(i));
    return numbers;
}

std::vector<std::uint32_t> scanned_numbers(automaton& a, const std::string& text) {
    std::vector<std::uint32_t> found;
    automaton_scan(a, text.data(), text.size(), found);
    std::sort(found.begin(), found.end());
    return found;
}

automaton built_from(const std::vector<std::string>& keys) {
    std::vector<std::string_view> views(keys.begin(), keys.end());
    std::vector<std::uint32_t> numbers(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) numbers[i] = static_cast<std::uint32_t>(i);
    automaton a;
    automaton_build(a, views, numbers);
    return a;
}

}  // namespace

TEST(automaton, reports_each_occurring_key_once) {
    // Keys inside keys, a key that is another's suffix, a repeated key, high bytes.
    std::vector<std::string> keys = {"he", "she", "his", "hers", "e", "she", "\xc3\xa9t\xc3\xa9", "\x01" "A", "ss"};
    automaton a = built_from(keys);
    struct { const char* text; std::vector<std::uint32_t> numbers; } cases[] = {
        {"ushers", {0, 1, 3, 4, 5}},
        {"", {}},
        {"h", {}},
        {"shshe", {0, 1, 4, 5}},                 // the fail link must land inside a partial match
        {"hishe hishe", {0, 1, 2, 4, 5}},        // a key seen twice is reported once
        {"l'\xc3\xa9t\xc3\xa9", {6}},
        {"\x01" "A" "sss", {7, 8}},
    };
    for (const auto& c : cases) EXPECT_EQ(scanned_numbers(a, c.text), c.numbers) << c.text;
    automaton empty = built_from({});
    EXPECT_TRUE(scanned_numbers(empty, "anything").empty());
    // A key of one byte value makes two byte classes, fewer than a move unit: the rows are
    // widened so that each still starts where a move can point, and the nodes before the
    // key's end walk on rows.
    automaton narrow = built_from({"aaa"});
    EXPECT_EQ(narrow.row_count, 3u);
    struct { const char* text; std::vector<std::uint32_t> numbers; } narrow_cases[] = {
        {"aa", {}}, {"aaa", {0}}, {"baaab", {0}}, {"bbbbbbbbbbbbbbbbbbbbbbbbbbbaaa", {0}}, {"aabaabaab", {}},
    };
    for (const auto& c : narrow_cases) EXPECT_EQ(scanned_numbers(narrow, c.text), c.numbers) << c.text;
}

// A text of up to max_len letters of the alphabet.
static std::string random_word(std::mt19937& rng, const std::string& alphabet, int max_len) {
    std::string s;
    for (int n = static_cast<int>(rng() % (max_len + 1)); n > 0; --n) s += alphabet[rng() % alphabet.size()];
    return s;
}

TEST(automaton, agrees_with_a_plain_search_on_random_keys) {
    std::mt19937 rng(17);
    const std::string alphabet = "aab \xff";
    auto random_text = [&](int max_len) { return random_word(rng, alphabet, max_len); };
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> keys;
        for (int k = static_cast<int>(rng() % 30); k > 0; --k) {
            std::string key = random_text(5);
            if (!key.empty()) keys.push_back(key);
        }
        automaton a = built_from(keys);
        for (int t = 0; t < 20; ++t) {
            std::string text = random_text(24);
            ASSERT_EQ(scanned_numbers(a, text), expected_numbers(keys, text)) << "round " << round << " [" << text << "]";
        }
    }
}

TEST(automaton, agrees_with_a_plain_search_when_most_nodes_have_no_row) {
    // A key holding every byte makes a class of each, so only a few hundred nodes get rows;
    // hundreds of keys over four letters go deeper, and random texts walk their nodes.
    std::mt19937 rng(4711);
    std::string every_byte;
    for (int c = 255; c >= 0; --c) every_byte += static_cast<char>(c);
    const std::string alphabet = "abcd";
    auto random_text = [&](int min_len, int max_len) {
        std::string s;
        for (int n = min_len + static_cast<int>(rng() % (max_len - min_len + 1)); n > 0; --n) s += alphabet[rng() % alphabet.size()];
        return s;
    };
    for (int round = 0; round < 5; ++round) {
        std::vector<std::string> keys{every_byte};
        for (int k = 0; k < 1500; ++k) keys.push_back(random_text(1, 8));
        automaton a = built_from(keys);
        ASSERT_GT(a.nodes.size(), a.row_count * 4u) << "the test needs nodes without rows";
        for (int t = 0; t < 200; ++t) {
            std::string text = random_text(0, 60);
            if (t % 10 == 0) text += every_byte.substr(rng() % 256);
            ASSERT_EQ(scanned_numbers(a, text), expected_numbers(keys, text)) << "round " << round << " [" << text << "]";
        }
    }
}

TEST(automaton, agrees_with_a_plain_search_on_texts_walked_in_two_halves) {
    // Long texts are walked from both ends of an overlap at once: keys that end in it, start
    // before it or straddle the middle must each be found once.
    std::mt19937 rng(2026);
    const std::string alphabet = "ab c";
    auto random_text = [&](int max_len) { return random_word(rng, alphabet, max_len); };
    for (int round = 0; round < 100; ++round) {
        std::vector<std::string> keys;
        for (int k = static_cast<int>(1 + rng() % 40); k > 0; --k) {
            std::string key = random_text(6);
            if (!key.empty()) keys.push_back(key);
        }
        automaton a = built_from(keys);
        for (int t = 0; t < 40; ++t) {
            std::string text = random_text(120);
            ASSERT_EQ(scanned_numbers(a, text), expected_numbers(keys, text)) << "round " << round << " [" << text << "]";
        }
    }
}

TEST(automaton, finds_keys_wherever_they_lie_in_texts_of_every_length) {
    // A walk takes four bytes between looks and then the last few one by one, in one or two
    // halves: a key must be found at the start, at the end, across those borders and when
    // two keys fall within the same four bytes.
    const std::vector<std::string> keys = {"abc", "q", "xq", "bcq", "zyzyzy"};
    automaton a = built_from(keys);
    const std::vector<std::string> placed = {"abc", "q", "xq", "abcq", "qq", "xqabc"};
    for (std::size_t len = 1; len <= 40; ++len) {
        std::string filler;
        for (std::size_t i = 0; i < len; ++i) filler += "yz"[i % 2];
        for (const std::string& piece : placed) {
            for (std::size_t at = 0; at + piece.size() <= len; ++at) {
                std::string text = filler;
                text.replace(at, piece.size(), piece);
                ASSERT_EQ(scanned_numbers(a, text), expected_numbers(keys, text)) << "[" << text << "]";
            }
        }
    }
}
