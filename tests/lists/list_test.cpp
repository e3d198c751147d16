// The ordered pattern list: key order, lookups, the * wildcard, listing, copy and release.
#include "lists/list.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The walk starts at head->next, so the head itself adds no key and a list without entries gives
// an empty vector. Equal keys appear once for each entry, in chain order.
std::vector<std::string> keys_of(const listhead* head) {
    std::vector<std::string> keys;
    for (const list_entry* e = head->next.get(); e; e = e->next.get()) keys.push_back(e->key);
    return keys;
}

// Keys go in one by one in the order given, which need not be sorted, and all get the value "v".
// Entry pointers taken from the result last only as long as the returned owner keeps them.
list_owner list_of(std::initializer_list<const char*> keys) {
    list_owner head = list_new();
    for (const char* k : keys) list_insert(head.get(), k, "v");
    return head;
}

}  // namespace

TEST(list, insert_keeps_byte_order_with_equal_keys_in_front) {
    list_owner head = list_of({"b", "a", "ab"});
    // A key sorts before its own extensions, so "ab" lands between "a" and "b" although it was
    // inserted last.
    EXPECT_EQ(keys_of(head.get()), (std::vector<std::string>{"a", "ab", "b"}));
    list_insert(head.get(), "B", "v");
    list_insert(head.get(), "\xe9t\xe9", "v");  // bytes above 127 sort after letters
    EXPECT_EQ(keys_of(head.get()), (std::vector<std::string>{"B", "a", "ab", "b", "\xe9t\xe9"}));

    list_insert(head.get(), "x", "first");
    list_insert(head.get(), "x", "second");
    // The find returns the front entry of a run of equal keys, which is the one inserted last.
    list_entry* found = list_find(head.get(), "x");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->value, "second");
    ASSERT_NE(found->next, nullptr);
    EXPECT_EQ(found->next->value, "first");
}

TEST(list, find_is_exact_and_stops_at_a_greater_key) {
    list_owner head = list_of({"a", "abc", "b"});
    // "ab" is only a prefix of "abc", so it must not match; "abc" is already the greater key that
    // ends the walk.
    EXPECT_EQ(list_find(head.get(), "ab"), nullptr);
    EXPECT_EQ(list_find(head.get(), "abc"), head->next->next.get());
    EXPECT_EQ(list_find(head.get(), "A"), nullptr);
    EXPECT_EQ(list_find(head.get(), ""), nullptr);

    // An entry out of order behind the first greater key is never reached: the walk stops.
    list_entry* b = list_find(head.get(), "b");
    ASSERT_NE(b, nullptr);
    // Writing the key directly leaves the entry where it was, so the chain now reads a, abc, aa.
    b->key = "aa";
    EXPECT_EQ(list_find(head.get(), "aa"), nullptr);
}

TEST(list, delete_goes_by_identity) {
    list_owner head = list_of({"a", "b", "c"});
    list_owner other = list_of({"b"});
    // The foreign entry has the same key as one in this list, so a delete that compared keys would
    // wrongly take "b" here.
    list_delete(head.get(), other->next.get());  // not in this list: ignored
    EXPECT_EQ(keys_of(head.get()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(keys_of(other.get()), (std::vector<std::string>{"b"}));

    list_insert(head.get(), "b", "newer");
    // The newer "b" stands in front, so its successor is the older one. Deleting that one must
    // leave the value "newer" to be found.
    list_entry* older = list_find(head.get(), "b")->next.get();
    list_delete(head.get(), older);
    EXPECT_EQ(keys_of(head.get()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(list_find(head.get(), "b")->value, "newer");
    // These two deletes take the last and then the first entry, so both ends of the chain are
    // relinked.
    list_delete(head.get(), list_find(head.get(), "c"));
    list_delete(head.get(), list_find(head.get(), "a"));
    EXPECT_EQ(keys_of(head.get()), (std::vector<std::string>{"b"}));
}

TEST(list, wildcard_match_has_no_backtracking) {
    // A star settles on the first place where the character after it occurs and never tries a
    // later one. For "abcab" against "*ab" it stops at the first a, "ab" is used up, and the
    // remaining "cab" makes the match fail. "xab" passes because its first a already begins the
    // ending. A question mark is an ordinary character, and case counts.
    struct { const char* text; const char* pattern; int result; } cases[] = {
        {"", "*", 1},         {"anything", "*", 1},  {"", "", 1},          {"a", "", 0},
        {"", "a", 0},         {"abc", "abc*", 1},    {"abcdef", "abc*", 1}, {"ab", "abc*", 0},
        {"ac", "a*c", 1},     {"abc", "a*c", 1},     {"abcd", "a*c", 0},    {"xab", "*ab", 1},
        {"abcab", "*ab", 0},  {"north", "north", 1}, {"northx", "north", 0}, {"Nort", "nort", 0},
        {"a?c", "a?c", 1},    {"abc", "a?c", 0},     {"%1^", "%1^", 1},     {"axc", "a**b", 1},
        {"xyz", "*q", 0},     {"xyz", "x*", 1},      {"abcbc", "a*bc", 0},  {"abx", "a*b*", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcard_match(c.text, c.pattern), c.result) << c.text << " ~ " << c.pattern;
}

TEST(list, find_wild_visits_in_order_and_survives_deleting_each_hit) {
    list_owner head = list_of({"b", "ab", "a", "ba", "ac", "c"});
    std::vector<std::string> seen;
    // The search begins behind the entry it is given, so the head starts a full pass and each hit
    // continues it without being returned twice.
    for (const list_entry* e = list_find_wild(head.get(), "a*"); e; e = list_find_wild(e, "a*")) seen.push_back(e->key);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "ab", "ac"}));

    // Delete every hit, searching on from the predecessor of the deleted entry.
    list_entry* from = head.get();
    // The search cannot go on from a deleted entry, so it restarts from one that stays in the
    // list. Here a, ab and ac lead the chain, so each hit directly follows the head.
    while (list_entry* hit = list_find_wild(from, "a*")) {
        while (from->next.get() != hit) from = from->next.get();
        list_delete(head.get(), hit);
    }
    EXPECT_EQ(keys_of(head.get()), (std::vector<std::string>{"b", "ba", "c"}));
    EXPECT_EQ(list_find_wild(head.get(), "zz*"), nullptr);
}

TEST(list, delete_matching_takes_every_hit_in_key_order_and_nothing_else) {
    list_owner head = list_of({"b", "ab", "a", "ba", "ac", "c"});
    std::vector<std::string> told;
    std::uint64_t before = list_generation;
    // The callback is told of each entry while its key can still be read, so the order of the
    // calls can be checked as well as the count.
    int deleted = list_delete_matching(head.get(), "a*", [&](const list_entry& e) { told.push_back(e.key); });
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(told, (std::vector<std::string>{"a", "ab", "ac"}));
    EXPECT_EQ(keys_of(head.get()), (std::vector<std::string>{"b", "ba", "c"}));
    EXPECT_NE(list_generation, before);
    EXPECT_EQ(list_delete_matching(head.get(), "zz*", nullptr), 0);
    // The star takes the three entries left, b, ba and c, and the head stays usable with nothing
    // behind it. A null callback is accepted.
    EXPECT_EQ(list_delete_matching(head.get(), "*", nullptr), 3);
    EXPECT_EQ(head->next, nullptr);
}

TEST(list, find_word_takes_the_name_or_the_name_and_a_blank) {
    list_owner with_k = list_of({"k orc", "kick", "k", "j"});
    list_owner without_k = list_of({"k orc", "kick", "j", "ka"});
    list_owner only_kick = list_of({"kick", "k\torc"});
    // The order here is j, k, k orc, kick, since a blank sorts before letters. The exact name wins
    // over the name followed by a blank.
    EXPECT_EQ(list_find_word(with_k.get(), "k"), list_find(with_k.get(), "k"));
    EXPECT_EQ(list_find_word(without_k.get(), "k"), list_find(without_k.get(), "k orc"));
    // A tab does not count as the blank after the name, and "kick" merely begins with k, so
    // neither entry answers.
    EXPECT_EQ(list_find_word(only_kick.get(), "k"), nullptr);
    EXPECT_EQ(list_find_word(with_k.get(), "kic"), nullptr);
    EXPECT_EQ(list_find_word(with_k.get(), "kick"), list_find(with_k.get(), "kick"));
    EXPECT_EQ(list_find_word(with_k.get(), "z"), nullptr);
}

TEST(list, copy_is_independent) {
    list_owner empty = list_new();
    list_owner empty_copy = list_copy(empty.get());
    // Copying a list without entries still gives a head of its own, not null.
    ASSERT_NE(empty_copy, nullptr);
    EXPECT_NE(empty_copy.get(), empty.get());
    EXPECT_EQ(empty_copy->next, nullptr);

    list_owner source = list_of({"b", "a", "c"});
    list_insert(source.get(), "x", "old");
    list_insert(source.get(), "x", "new");  // equal keys come out reversed, as inserting does
    list_owner copy = list_copy(source.get());
    EXPECT_EQ(keys_of(copy.get()), (std::vector<std::string>{"a", "b", "c", "x", "x"}));
    EXPECT_EQ(list_find(copy.get(), "x")->value, "old");
    EXPECT_EQ(list_find(copy.get(), "x")->next->value, "new");

    // An insert, a changed value and a delete are made in the copy alone; entries shared between
    // the lists would show up in the source below.
    list_insert(copy.get(), "d", "v");
    list_find(copy.get(), "a")->value = "changed";
    list_delete(copy.get(), list_find(copy.get(), "b"));
    EXPECT_EQ(keys_of(source.get()), (std::vector<std::string>{"a", "b", "c", "x", "x"}));
    EXPECT_EQ(list_find(source.get(), "a")->value, "v");

    list_free(copy);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(keys_of(source.get()).size(), 5u);
}

TEST(list, long_chains_release_without_deep_recursion) {
    list_owner head = list_new();
    list_entry* tail = head.get();
    for (int i = 0; i < 200000; ++i) {  // appended directly: inserting in order would be quadratic
        // Each entry owns the next one, so plain destruction would nest one destructor call per
        // entry, 200000 deep.
        tail->next = std::make_unique<list_entry>();
        tail = tail->next.get();
        tail->key = "k";
    }
    // The copy lets both ways of release be tried on a long chain: list_free on the original and
    // the owner's own reset on the copy.
    list_owner copy = list_copy(head.get());
    list_free(head);
    EXPECT_EQ(head, nullptr);
    std::size_t copied = 0;
    for (const list_entry* e = copy->next.get(); e; e = e->next.get()) ++copied;
    EXPECT_EQ(copied, 200000u);
    copy.reset();  // a recursive release of this chain would overflow the stack
}

TEST(list, generation_moves_on_every_change) {
    list_owner head = list_new();
    // The order matters: the delete needs the entry that the insert made, and the free comes last
    // because it leaves the owner null.
    struct { const char* what; void (*change)(list_owner&); } steps[] = {
        {"insert", [](list_owner& h) { list_insert(h.get(), "a", "1"); }},
        {"delete", [](list_owner& h) { list_delete(h.get(), h->next.get()); }},
        {"free", [](list_owner& h) { list_free(h); }},
    };
    for (const auto& s : steps) {
        std::uint64_t before = list_generation;
        s.change(head);
        EXPECT_NE(list_generation, before) << s.what;
    }
}

// The keyed index behind inserts, finds and deletes against a plain model list: random keys
// with many repeats, deletes by identity and by pattern, copies; the chain, every find and
// the stamps must agree after each step.
TEST(list, index_agrees_with_a_plain_model_through_random_changes) {
    struct model_entry {
        std::string key, value;
    };
    // The fixed seed repeats the same run each time, so a failure named by its step number can be
    // reproduced.
    std::mt19937 rng(4242);
    // Nine keys over 3000 steps force long runs of equal keys. The set includes the empty key,
    // prefixes of other keys, a key with a blank and a byte above 127.
    const char* keys[] = {"a", "ab", "b", "ba", "", "\xe9", "A", "a b", "bb"};
    auto pick_key = [&] { return std::string(keys[rng() % std::size(keys)]); };
    list_owner head = list_new();
    std::vector<model_entry> model;
    std::uint64_t stamp = list_stamp(head.get());
    // A failed ASSERT here leaves only the lambda, not the test, so the steps after it still run.
    auto expect_same = [&](const listhead* list, const char* step) {
        std::vector<std::string> got, want;
        for (const list_entry* e = list->next.get(); e; e = e->next.get()) got.push_back(e->key + "=" + e->value);
        for (const auto& m : model) want.push_back(m.key + "=" + m.value);
        ASSERT_EQ(got, want) << step;
        for (const char* k : keys) {
            auto first = std::find_if(model.begin(), model.end(), [&](const model_entry& m) { return m.key == k; });
            const list_entry* found = list_find(list, k);
            ASSERT_EQ(found != nullptr, first != model.end()) << step << " " << k;
            if (found) {
                EXPECT_EQ(found->value, first->value) << step << " " << k;
            }
        }
    };
    for (int step = 0; step < 3000; ++step) {
        // Of ten values, six insert, two delete one entry, one deletes by pattern and one copies,
        // so the list tends to grow between the large deletions.
        int op = static_cast<int>(rng() % 10);
        std::size_t size_before = model.size();
        if (op < 6) {
            std::string key = pick_key(), value = std::to_string(step);
            list_insert(head.get(), key.c_str(), value.c_str());
            // The first key not less than the new one is the place in front of its equals, just
            // where the list puts it. std::string compares bytes as unsigned, so "\xe9" sorts last
            // here too.
            auto at = std::find_if(model.begin(), model.end(), [&](const model_entry& m) { return m.key >= key; });
            model.insert(at, {key, value});
        } else if (op < 8) {
            // With nothing to delete, the remainder below would divide by zero. The step is
            // skipped along with its checks, since nothing changed.
            if (model.empty()) continue;
            std::size_t n = rng() % model.size();
            list_entry* e = head->next.get();
            for (std::size_t i = 0; i < n; ++i) e = e->next.get();
            list_delete(head.get(), e);
            model.erase(model.begin() + static_cast<long>(n));
        } else if (op == 8) {
            // Half of the patterns have no star and take only entries with exactly that key. The
            // empty key with a star is "*" and clears the list.
            std::string pattern = pick_key() + (rng() % 2 ? "*" : "");
            list_delete_matching(head.get(), pattern.c_str(), nullptr);
            // The model uses the same matcher as the list, so this step checks which entries go,
            // not the matching rules.
            std::erase_if(model, [&](const model_entry& m) { return wildcard_match(m.key.c_str(), pattern.c_str()); });
        } else {
            list_owner copy = list_copy(head.get());
            // The copy takes the place of the original, so later steps also try inserts, finds and
            // deletes on a copied list.
            head = std::move(copy);
            // A copy inserts equal keys one by one, so each run of them comes out reversed.
            for (auto run = model.begin(); run != model.end();) {
                // For example a=5, a=2, b=7 becomes a=2, a=5, b=7: each run is turned round while
                // the keys keep their order.
                auto end = std::find_if(run, model.end(), [&](const model_entry& m) { return m.key != run->key; });
                std::reverse(run, end);
                run = end;
            }
        }
        expect_same(head.get(), ("step " + std::to_string(step)).c_str());
        // Every insert, copy and actual deletion gives a new stamp; a delete that took nothing keeps it.
        bool changed = op < 6 || op == 9 || model.size() != size_before;
        // A delete by pattern counts as a change only if the model shrank, while a copy counts
        // even when the list is empty.
        EXPECT_EQ(list_stamp(head.get()) != stamp, changed) << step;
        stamp = list_stamp(head.get());
    }
    // A delete of an entry that is not in the list changes nothing, not even the stamp.
    list_owner other = list_of({"a"});
    list_delete(head.get(), other->next.get());
    EXPECT_EQ(list_stamp(head.get()), stamp);
    expect_same(head.get(), "foreign delete");
}

TEST(list, common_lists_start_empty) {
    reset_common_lists();
    // This entry gives the second reset something to discard; without it the check would pass even
    // if a reset kept old entries.
    list_insert(global_aliases.get(), "k", "kill");
    reset_common_lists();
    for (const list_owner* l : {&global_aliases, &global_actions, &global_substitutes, &global_variables,
                                &global_highlights, &global_antisubs}) {
        // An empty list is a head with no successor, not a null owner, so both are checked.
        ASSERT_NE(*l, nullptr);
        EXPECT_EQ((*l)->next, nullptr);
    }
}
