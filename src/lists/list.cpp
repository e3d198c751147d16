#include "lists/list.h"
// The sorted key/value list behind every definition kind, its * wildcard and the six
// common lists. Entries own their texts; a chain is released iteratively. Nothing here
// shows anything: the listings are the definitions module's.

#include <cstring>
#include <iterator>
#include <new>
#include <set>
#include <string_view>

#include "base/fatal.h"

list_owner global_aliases, global_actions, global_substitutes, global_variables, global_highlights, global_antisubs;
std::uint64_t list_generation = 0;

// Entries of one list by key, equal keys in list order: the same order as the chain.
namespace {
struct key_order {
    using is_transparent = void;
    // std::string compares bytes as unsigned char, as strcmp does.
    bool operator()(const list_entry* a, const list_entry* b) const { return a->key < b->key; }
    bool operator()(const list_entry* a, std::string_view b) const { return std::string_view(a->key) < b; }
    bool operator()(std::string_view a, const list_entry* b) const { return a < std::string_view(b->key); }
};
}  // namespace

struct list_index {
    std::multiset<list_entry*, key_order> by_key;
    bool built = true;   // a copy's index is made on its first use: most copies are only read
    std::uint64_t stamp = 0;
};

// The head's entries by key, made from the chain (which is in key order) if not made yet.
static std::multiset<list_entry*, key_order>& keyed(const listhead* head) {
    list_index& index = *head->index;
    if (!index.built) {
        for (list_entry* e = head->next.get(); e; e = e->next.get()) index.by_key.insert(index.by_key.end(), e);
        index.built = true;
    }
    return index.by_key;
}

void list_index_release::operator()(list_index* index) const { delete index; }

static void mark_changed(listhead* head) {
    ++list_generation;
    if (head && head->index) head->index->stamp = list_generation;
}

std::uint64_t list_stamp(const listhead* head) { return head->index ? head->index->stamp : 0; }

list_entry::~list_entry() {
    // Unlink one entry at a time: each released entry has an empty next, so the chain
    // never unwinds through nested destructors.
    std::unique_ptr<list_entry> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
}

static list_entry* new_entry(const char* failure) {
    list_entry* entry = new (std::nothrow) list_entry;
    if (!entry) fatal_exit_with(failure);
    return entry;
}

list_owner list_new() {
    list_owner head(new_entry("couldn't alloc listhead\n"));
    head->index.reset(new (std::nothrow) list_index);
    if (!head->index) fatal_exit_with("couldn't alloc listhead\n");
    mark_changed(head.get());
    return head;
}

// The position in head's index of this very entry, or the index's end.
static std::multiset<list_entry*, key_order>::iterator index_position(listhead* head, const list_entry* entry) {
    auto& by_key = keyed(head);
    auto [it, end] = by_key.equal_range(std::string_view(entry->key));
    while (it != end && *it != entry) ++it;
    return it == end ? by_key.end() : it;
}

void list_insert(listhead* head, const char* key, const char* value) {
    std::unique_ptr<list_entry> entry(new_entry("couldn't malloc listhead"));
    entry->key = key;
    entry->value = value;
    // In front of the first key not below this one: behind the index entry before it.
    auto& by_key = keyed(head);
    auto at = by_key.lower_bound(std::string_view(entry->key));
    list_entry* before = at == by_key.begin() ? head : *std::prev(at);
    by_key.insert(at, entry.get());
    entry->next = std::move(before->next);
    before->next = std::move(entry);
    mark_changed(head);
}

void list_delete(listhead* head, list_entry* entry) {
    if (!entry) return;
    auto& by_key = keyed(head);
    auto at = index_position(head, entry);
    if (at == by_key.end()) return;
    list_entry* before = at == by_key.begin() ? head : *std::prev(at);
    by_key.erase(at);
    std::unique_ptr<list_entry> gone = std::move(before->next);
    before->next = std::move(gone->next);
    mark_changed(head);
}

int list_delete_matching(listhead* head, const char* pattern,
                         const std::function<void(const list_entry&)>& on_delete) {
    int deleted = 0;
    // Unlink behind the predecessor, so the walk goes on with the entry that followed the
    // deleted one and each deletion costs nothing extra. The index runs in the same order
    // as the chain, so its position steps along with the walk.
    auto& by_key = keyed(head);
    auto at = by_key.begin();
    list_entry* before = head;
    while (before->next) {
        if (!wildcard_match(before->next->key.c_str(), pattern)) {
            before = before->next.get();
            ++at;
            continue;
        }
        if (on_delete) on_delete(*before->next);
        at = by_key.erase(at);
        std::unique_ptr<list_entry> gone = std::move(before->next);
        before->next = std::move(gone->next);
        mark_changed(head);
        ++deleted;
    }
    return deleted;
}

list_entry* list_find(const listhead* head, const char* key) {
    const auto& by_key = keyed(head);
    auto at = by_key.lower_bound(std::string_view(key));
    return at != by_key.end() && (*at)->key == key ? *at : nullptr;
}

// Length of the literal piece at pattern: up to the next * or the end.
static std::size_t piece_length(const char* pattern) {
    const char* star = std::strchr(pattern, '*');
    return star ? static_cast<std::size_t>(star - pattern) : std::strlen(pattern);
}

int wildcard_match(const char* text, const char* pattern) {
    while (*text && *pattern) {
        if (*pattern == '*') {
            std::size_t n = piece_length(pattern + 1);
            if (n == 0) return 1;
            ++pattern;
            // First occurrence only: a later one is never tried.
            const char* at = text;
            while (*at && std::strncmp(at, pattern, n) != 0) ++at;
            text = at;
        } else {
            std::size_t n = piece_length(pattern);
            if (std::strncmp(text, pattern, n) != 0) return 0;
            text += n;
            pattern += n;
        }
    }
    if (*text) return 0;
    return (*pattern == '\0' || std::strcmp(pattern, "*") == 0) ? 1 : 0;
}

list_entry* list_find_wild(const list_entry* start, const char* pattern) {
    for (list_entry* entry = start->next.get(); entry; entry = entry->next.get())
        if (wildcard_match(entry->key.c_str(), pattern)) return entry;
    return nullptr;
}

list_entry* list_find_word(const listhead* head, const char* word) {
    std::size_t n = std::strlen(word);
    for (list_entry* entry = head->next.get(); entry; entry = entry->next.get()) {
        const char* key = entry->key.c_str();
        int order = std::strncmp(key, word, n);  // a shorter key compares by its terminator
        if (order > 0) return nullptr;
        if (order < 0) continue;
        if (key[n] == ' ' || key[n] == '\0') return entry;
    }
    return nullptr;
}

// Appends a copy of entry behind tail and returns the new tail.
static list_entry* append_copy(list_entry* tail, const list_entry* entry) {
    std::unique_ptr<list_entry> copy(new_entry("couldn't malloc listhead"));
    copy->key = entry->key;
    copy->value = entry->value;
    tail->next = std::move(copy);
    return tail->next.get();
}

list_owner list_copy(const listhead* head) {
    // The result equals inserting every entry in order (a run of equal keys comes out
    // reversed), built by appending so that copying a long list stays linear.
    list_owner copy = list_new();
    list_entry* tail = copy.get();
    const list_entry* entry = head->next.get();
    while (entry) {
        const list_entry* run_end = entry->next.get();
        while (run_end && run_end->key == entry->key) run_end = run_end->next.get();
        if (entry->next.get() == run_end) {
            tail = append_copy(tail, entry);
        } else {
            // Equal keys: each later one would have gone in front of the earlier ones.
            list_entry* run_tail = nullptr;
            for (const list_entry* e = entry; e != run_end; e = e->next.get()) {
                std::unique_ptr<list_entry> one(new_entry("couldn't malloc listhead"));
                one->key = e->key;
                one->value = e->value;
                one->next = std::move(tail->next);
                if (!run_tail) run_tail = one.get();
                tail->next = std::move(one);
            }
            tail = run_tail;
        }
        entry = run_end;
    }
    // The chain is in key order; the index follows when the copy is first changed or searched.
    copy->index->built = false;
    mark_changed(copy.get());
    return copy;
}

void list_free(list_owner& head) {
    head.reset();
    ++list_generation;
}

void reset_common_lists() {
    global_aliases = list_new();
    global_actions = list_new();
    global_substitutes = list_new();
    global_variables = list_new();
    global_highlights = list_new();
    global_antisubs = list_new();
    ++list_generation;
}
