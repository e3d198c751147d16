#pragma once
// A keyword automaton (Aho-Corasick): many byte strings searched for in one pass over a
// text. Each key carries a number; a scan reports the number of every key that occurs.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// What a scan reads at every byte, kept small so that many nodes share a cache line.
struct automaton_node {
    std::int32_t row = -1;           // the node's full row of moves in rows, or -1
    std::uint32_t first_child = 0;   // else its children in child_bytes/child_nodes, sorted by byte
    std::uint32_t child_count = 0;
    std::uint32_t fail = 0;          // the longest proper suffix that is also a trie node
    std::uint32_t report = 0;        // this node, or the nearest on the fail chain with keys; 0: none
};

// What a scan reads only where keys end.
struct automaton_keys {
    std::uint32_t next_report = 0;   // the report node of fail: where the chain goes on
    std::uint32_t begin = 0;         // numbers of the keys ending here, in key_numbers
    std::uint32_t end = 0;
};

struct automaton {
    std::vector<automaton_node> nodes;   // node 0 is the root
    std::vector<automaton_keys> ends;    // by node
    // The root and the nodes one byte deep, where most bytes of a text are read, have a row
    // of 256 moves with the failure links already followed; deeper nodes keep sparse children.
    std::vector<std::uint32_t> rows;
    std::vector<unsigned char> child_bytes;
    std::vector<std::uint32_t> child_nodes;
    std::vector<std::uint32_t> key_numbers;
    std::vector<std::uint32_t> visited;  // scan stamp per node, so each node reports once a scan
    std::uint32_t scan_stamp = 0;
};

// Builds the automaton for keys (each non-empty); keys[i] reports numbers[i].
void automaton_build(automaton& a, const std::vector<std::string_view>& keys,
                     const std::vector<std::uint32_t>& numbers);
// Appends to found the number of every key that occurs in text[0, len), once each,
// in no particular order.
void automaton_scan(automaton& a, const char* text, std::size_t len, std::vector<std::uint32_t>& found);
