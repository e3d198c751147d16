#pragma once
// A keyword automaton (Aho-Corasick): many byte strings searched for in one pass over a
// text. Each key carries a number; a scan reports the number of every key that occurs.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// A move on a row: where the row it leads to starts, in units of four moves (rows are at
// least four moves wide), so 16 bits reach four times as many rows; a walk's address
// arithmetic takes the unit for free. Half the bytes of 32-bit moves for the same rows.
using automaton_move = std::uint16_t;
constexpr std::uint32_t automaton_move_max = UINT16_MAX;
constexpr unsigned automaton_move_unit_shift = 2;   // row start = move << this

// A node: its children, the failure link and where the keys of its chain are. Deep in the
// trie most nodes have one child, which the node holds itself, so a step there reads one
// cache line.
struct automaton_node {
    std::uint32_t children = 0;      // one child: the child; more: the first in child_bytes/child_nodes
    std::uint32_t fail = 0;          // the longest proper suffix that is also a trie node
    std::uint32_t report = 0;        // this node, or the nearest on the fail chain with keys; 0: none
    std::uint16_t child_count = 0;   // children sorted by byte
    unsigned char only_byte = 0;     // the byte of the one child
};

// Where a node's keys are, read only where keys end.
struct automaton_keys {
    std::uint32_t next_report = 0;   // the report node of fail: where the chain goes on
    std::uint32_t begin = 0;         // numbers of the keys ending here, in key_numbers
    std::uint32_t end = 0;
};

// Most bytes of a text are read at the root and the nodes near it: those have full rows of
// moves with the failure links already followed, one move per byte class (bytes that no key
// holds share class 0), which keeps the rows small enough to stay in the cache. Only nodes
// without keys on their chain get rows, and they come first:
//   nodes [0, row_count)      rows: a move to one is where its row starts, in move units
//   nodes [row_count, count)  no row (keys to report, or past the budget): a move to one is
//                             trap, the offset of one more row whose moves all stay there
// so a walk takes a few bytes a load each and looks once whether it fell into the trap; if
// it did, it takes those bytes again with the trie and the failure links.
struct automaton {
    std::uint8_t byte_class[256] = {};   // 0 for bytes in no key, else from 1 up, most used first
    std::uint32_t class_count = 1;       // a power of two: 1 << class_shift
    unsigned class_shift = 0;
    unsigned move_shift = 0;             // a node's move: node << move_shift
    std::uint32_t row_count = 0;         // nodes 0 to row_count - 1 have rows
    std::uint32_t trap = 0;              // row_count << move_shift, at most automaton_move_max
    std::uint32_t longest_key = 0;       // bytes in the longest key
    std::vector<automaton_move> rows;    // (row_count + 1) * class_count moves, the trap's last
    std::vector<automaton_node> nodes;
    std::vector<automaton_keys> ends;    // by node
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
