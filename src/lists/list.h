#pragma once
// The ordered pattern list that holds every kind of definition: key and value texts kept
// in byte order of the key, with the * wildcard for showing and deleting entries.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct list_index;
struct list_index_release {
    void operator()(list_index* index) const;
};

struct list_entry {
    std::unique_ptr<list_entry> next;   // following entry in key order
    std::string key;
    std::string value;
    std::unique_ptr<list_index, list_index_release> index;  // heads only: the entries by key, and the change stamp
    ~list_entry();                      // releases the chain behind it without recursion
};
// A list is reached through a head of the same shape whose key and value are unused.
// Entries are added and removed only through the functions below, which keep the head's
// index in step, so finding a key or its place costs O(log n).
using listhead = list_entry;
using list_owner = std::unique_ptr<listhead>;

// A new empty list.
list_owner list_new();
// Inserts in key order, in front of any equal keys.
void list_insert(listhead* head, const char* key, const char* value);
// Unlinks and releases the entry (by identity); an entry not in the list is ignored.
void list_delete(listhead* head, list_entry* entry);
// The entry whose key equals key, or null; stops at the first greater key.
list_entry* list_find(const listhead* head, const char* key);
// The first entry after start (a head or an entry) whose key matches the * pattern, or null.
list_entry* list_find_wild(const list_entry* start, const char* pattern);
// Deletes every entry whose key matches the * pattern, in key order; on_delete (when given)
// sees each entry just before it goes. Returns how many were deleted.
int list_delete_matching(listhead* head, const char* pattern,
                         const std::function<void(const list_entry&)>& on_delete);
// 1 when the * pattern matches the whole text (no backtracking), else 0.
int wildcard_match(const char* text, const char* pattern);
// The first entry whose key is word, or word followed by a blank and more; or null.
list_entry* list_find_word(const listhead* head, const char* word);
// An independent copy of every entry.
list_owner list_copy(const listhead* head);
// Releases the list (head included) and empties the owner.
void list_free(list_owner& head);

// The six common lists, used while no session is active and copied into new sessions.
extern list_owner global_aliases, global_actions, global_substitutes,
                  global_variables, global_highlights, global_antisubs;
// Creates the six common lists empty, in the start-up order.
void reset_common_lists();

// Raised by every change to any list (insert, delete, free), so that a cache built from a
// list can tell whether it is still current by comparing the number it was built at.
extern std::uint64_t list_generation;
// The value list_generation took at this list's latest change (or its creation): equal
// stamps of the same live list mean no change in between; lists never share a stamp.
std::uint64_t list_stamp(const listhead* head);
