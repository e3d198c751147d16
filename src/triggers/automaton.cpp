#include "triggers/automaton.h"
// Built as a trie with failure links. The root and the nodes one byte deep get full rows of
// moves (most bytes of a text are read there); deeper nodes keep their children as sorted
// arrays and fall back along the failure links, which soon reach a node with a row.

#include <algorithm>
#include <utility>

// The trie child of node s for byte c in the sparse arrays, or 0.
static std::uint32_t sparse_child(const automaton& a, const automaton_node& n, unsigned char c) {
    const unsigned char* bytes = a.child_bytes.data() + n.first_child;
    for (std::uint32_t k = 0; k < n.child_count; ++k)
        if (bytes[k] == c) return a.child_nodes[n.first_child + k];
    return 0;
}

void automaton_build(automaton& a, const std::vector<std::string_view>& keys,
                     const std::vector<std::uint32_t>& numbers) {
    a = automaton{};
    // The trie, with children as (byte, node) lists while it grows.
    std::vector<std::vector<std::pair<unsigned char, std::uint32_t>>> kids(1);
    std::vector<std::vector<std::uint32_t>> ending(1);
    std::vector<std::uint32_t> depth(1, 0);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::uint32_t s = 0;
        for (char ch : keys[i]) {
            auto c = static_cast<unsigned char>(ch);
            std::uint32_t next = 0;
            for (auto& [byte, node] : kids[s])
                if (byte == c) next = node;
            if (next == 0) {
                next = static_cast<std::uint32_t>(kids.size());
                kids.emplace_back();
                ending.emplace_back();
                depth.push_back(depth[s] + 1);
                kids[s].push_back({c, next});
            }
            s = next;
        }
        ending[s].push_back(numbers[i]);
    }

    std::size_t count = kids.size();
    a.nodes.assign(count, automaton_node{});
    a.ends.assign(count, automaton_keys{});
    for (std::size_t s = 0; s < count; ++s) {
        std::sort(kids[s].begin(), kids[s].end());
        automaton_node& n = a.nodes[s];
        n.first_child = static_cast<std::uint32_t>(a.child_bytes.size());
        n.child_count = static_cast<std::uint32_t>(kids[s].size());
        for (auto& [byte, node] : kids[s]) {
            a.child_bytes.push_back(byte);
            a.child_nodes.push_back(node);
        }
        automaton_keys& e = a.ends[s];
        e.begin = static_cast<std::uint32_t>(a.key_numbers.size());
        a.key_numbers.insert(a.key_numbers.end(), ending[s].begin(), ending[s].end());
        e.end = static_cast<std::uint32_t>(a.key_numbers.size());
    }
    // Breadth first, so a node's fail (which is shallower) is complete before the node:
    // its failure link, its report node and, near the root, its row.
    std::vector<std::uint32_t> queue{0};
    queue.reserve(count);
    for (std::size_t q = 0; q < queue.size(); ++q) {
        std::uint32_t u = queue[q];
        automaton_node& un = a.nodes[u];
        bool has_keys = a.ends[u].end > a.ends[u].begin;
        un.report = has_keys ? u : a.nodes[un.fail].report;
        a.ends[u].next_report = u == 0 ? 0 : a.nodes[un.fail].report;
        if (depth[u] <= 1) {
            un.row = static_cast<std::int32_t>(a.rows.size() / 256);
            a.rows.resize(a.rows.size() + 256, 0);
            std::uint32_t* row = a.rows.data() + static_cast<std::size_t>(un.row) * 256;
            if (u != 0) {
                const std::uint32_t* fail_row = a.rows.data() + static_cast<std::size_t>(a.nodes[un.fail].row) * 256;
                std::copy(fail_row, fail_row + 256, row);
            }
            for (auto& [byte, v] : kids[u]) row[byte] = v;
        }
        for (auto& [byte, v] : kids[u]) {
            // The fail of v: the longest suffix of u's text that continues with byte.
            std::uint32_t target = 0;
            if (u != 0) {
                std::uint32_t f = un.fail;
                for (;;) {
                    const automaton_node& fn = a.nodes[f];
                    if (fn.row >= 0) {
                        target = a.rows[static_cast<std::size_t>(fn.row) * 256 + byte];
                        break;
                    }
                    target = sparse_child(a, fn, byte);
                    if (target) break;
                    f = fn.fail;
                }
            }
            a.nodes[v].fail = target;
            queue.push_back(v);
        }
    }
    a.visited.assign(count, 0);
}

void automaton_scan(automaton& a, const char* text, std::size_t len, std::vector<std::uint32_t>& found) {
    if (a.nodes.size() <= 1) return;
    if (++a.scan_stamp == 0) {   // the stamp wrapped: forget every old mark
        std::fill(a.visited.begin(), a.visited.end(), 0);
        a.scan_stamp = 1;
    }
    const std::uint32_t stamp = a.scan_stamp;
    const automaton_node* nodes = a.nodes.data();
    const std::uint32_t* rows = a.rows.data();
    std::uint32_t s = 0;
    for (std::size_t i = 0; i < len; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        for (;;) {
            const automaton_node& n = nodes[s];
            if (n.row >= 0) {
                s = rows[static_cast<std::size_t>(n.row) * 256 + c];
                break;
            }
            std::uint32_t next = sparse_child(a, n, c);
            if (next) {
                s = next;
                break;
            }
            s = n.fail;
        }
        // The keys that end here; a node already reported this scan has reported its chain too.
        for (std::uint32_t r = nodes[s].report; r && a.visited[r] != stamp; r = a.ends[r].next_report) {
            a.visited[r] = stamp;
            const automaton_keys& e = a.ends[r];
            found.insert(found.end(), a.key_numbers.begin() + e.begin, a.key_numbers.begin() + e.end);
        }
    }
}
