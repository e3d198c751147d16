#include "lists/list.h"

// Placeholder definitions: replaced by the real module.

list_owner list_new() { return {}; }
void list_insert(listhead* /*head*/, const char* /*key*/, const char* /*value*/) {}
void list_delete(listhead* /*head*/, list_entry* /*entry*/) {}
list_entry* list_find(const listhead* /*head*/, const char* /*key*/) { return nullptr; }
list_entry* list_find_wild(const list_entry* /*start*/, const char* /*pattern*/) { return nullptr; }
int wildcard_match(const char* /*text*/, const char* /*pattern*/) { return 0; }
list_entry* list_find_word(const listhead* /*head*/, const char* /*word*/) { return nullptr; }
void list_show(const listhead* /*head*/) {}
void list_show_node(const list_entry* /*entry*/) {}
list_owner list_copy(const listhead* /*head*/) { return {}; }
void list_free(list_owner& /*head*/) {}
void reset_common_lists() {}
list_entry::~list_entry() {}
list_owner global_aliases, global_actions, global_substitutes, global_variables, global_highlights, global_antisubs;
