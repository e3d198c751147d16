#include "triggers/automaton.h"
// Built as a trie with failure links. The root, the nodes one byte deep and nodes with many
// children get full rows of moves; the others keep their children as sorted arrays and fall
// back along the failure links, which soon reach a node with a row.

#include <algorithm>
#include <utility>

// Nodes with this many children get a row of their own, up to row_budget rows (1 KB each).
static constexpr std::size_t row_children_min = 4;
static constexpr std::size_t row_budget = 1024;

// The trie child of node n for byte c in the sparse arrays, or 0.
static std::uint32_t sparse_child(const automaton& a, const automaton_node& n, unsigned char c) {
    const unsigned char* bytes = a.child_bytes.data() + n.first_child;
    for (std::uint32_t k = 0; k < n.child_count; ++k)
        if (bytes[k] == c) return a.child_nodes[n.first_child + k];
    return 0;
}

// The move from node s for byte c, failure links followed, without the reports bit.
static std::uint32_t move_of(const automaton& a, std::uint32_t s, unsigned char c) {
    for (;;) {
        if (s < a.row_count) return a.rows[static_cast<std::size_t>(s) * 256 + c] & ~automaton_reports_bit;
        const automaton_node& n = a.nodes[s];
        if (std::uint32_t next = sparse_child(a, n, c)) return next;
        s = n.fail;
    }
}

void automaton_build(automaton& a, const std::vector<std::string_view>& keys,
                     const std::vector<std::uint32_t>& numbers) {
    a = automaton{};
    // The trie in insertion numbering, children as (byte, node) lists while it grows.
    std::vector<std::vector<std::pair<unsigned char, std::uint32_t>>> kids(1);
    std::vector<std::vector<std::uint32_t>> ending(1);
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
                kids[s].push_back({c, next});
            }
            s = next;
        }
        ending[s].push_back(numbers[i]);
    }
    // Rows go to the root, the nodes one byte deep and, within a budget, nodes with many
    // children; those are numbered first (breadth first), then the rest (breadth first).
    std::size_t count = kids.size();
    std::vector<std::uint32_t> breadth{0}, depth(count, 0);
    breadth.reserve(count);
    for (std::size_t q = 0; q < breadth.size(); ++q) {
        std::uint32_t u = breadth[q];
        std::sort(kids[u].begin(), kids[u].end());
        for (auto& [byte, node] : kids[u]) {
            depth[node] = depth[u] + 1;
            breadth.push_back(node);
        }
    }
    std::vector<char> gets_row(count, 0);
    std::size_t rows = 0;
    for (std::uint32_t u : breadth) {
        bool wanted = depth[u] <= 1 || (kids[u].size() >= row_children_min && rows < row_budget);
        if (wanted) {
            gets_row[u] = 1;
            ++rows;
        }
    }
    std::vector<std::uint32_t> order, renumbered(count, 0);   // order[new] = old, renumbered[old] = new
    order.reserve(count);
    for (int pass = 1; pass >= 0; --pass)
        for (std::uint32_t u : breadth)
            if (gets_row[u] == pass) {
                renumbered[u] = static_cast<std::uint32_t>(order.size());
                order.push_back(u);
            }
    a.row_count = static_cast<std::uint32_t>(rows);
    a.rows.assign(rows * 256, 0);
    a.nodes.assign(count, automaton_node{});
    a.ends.assign(count, automaton_keys{});
    for (std::uint32_t s = 0; s < count; ++s) {
        const auto& children = kids[order[s]];
        automaton_node& n = a.nodes[s];
        n.first_child = static_cast<std::uint32_t>(a.child_bytes.size());
        n.child_count = static_cast<std::uint32_t>(children.size());
        for (auto& [byte, node] : children) {
            a.child_bytes.push_back(byte);
            a.child_nodes.push_back(renumbered[node]);
        }
        automaton_keys& e = a.ends[s];
        e.begin = static_cast<std::uint32_t>(a.key_numbers.size());
        a.key_numbers.insert(a.key_numbers.end(), ending[order[s]].begin(), ending[order[s]].end());
        e.end = static_cast<std::uint32_t>(a.key_numbers.size());
    }
    // Breadth first, a node's fail (shallower) is complete before the node: its failure
    // link, its report node and its row.
    for (std::uint32_t old : breadth) {
        std::uint32_t u = renumbered[old];
        automaton_node& un = a.nodes[u];
        un.report = a.ends[u].end > a.ends[u].begin ? u : a.nodes[un.fail].report;
        a.ends[u].next_report = u == 0 ? 0 : a.nodes[un.fail].report;
        if (u < a.row_count) {
            std::uint32_t* row = a.rows.data() + static_cast<std::size_t>(u) * 256;
            if (u != 0)
                for (unsigned c = 0; c < 256; ++c) row[c] = move_of(a, un.fail, static_cast<unsigned char>(c));
            for (std::uint32_t k = 0; k < un.child_count; ++k) row[a.child_bytes[un.first_child + k]] = a.child_nodes[un.first_child + k];
        }
        for (std::uint32_t k = 0; k < un.child_count; ++k) {
            std::uint32_t v = a.child_nodes[un.first_child + k];
            // The longest suffix of u's text that continues with the byte; the root's children fail to it.
            a.nodes[v].fail = u == 0 ? 0 : move_of(a, un.fail, a.child_bytes[un.first_child + k]);
        }
    }
    // The reports bit on every row move whose target has keys at the end of its chain.
    for (std::uint32_t& m : a.rows)
        if (a.nodes[m].report) m |= automaton_reports_bit;
    a.visited.assign(count, 0);
}

void automaton_scan(automaton& a, const char* text, std::size_t len, std::vector<std::uint32_t>& found) {
    if (a.nodes.size() <= 1) return;
    if (++a.scan_stamp == 0) {   // the stamp wrapped: forget every old mark
        std::fill(a.visited.begin(), a.visited.end(), 0);
        a.scan_stamp = 1;
    }
    const std::uint32_t stamp = a.scan_stamp;
    const std::uint32_t* rows = a.rows.data();
    const std::uint32_t row_count = a.row_count;
    std::uint32_t s = 0;
    for (std::size_t i = 0; i < len; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (s < row_count) {
            std::uint32_t m = rows[static_cast<std::size_t>(s) * 256 + c];
            s = m & ~automaton_reports_bit;
            if (!(m & automaton_reports_bit)) continue;
        } else {
            s = move_of(a, s, c);
        }
        // The keys that end here; a node already reported this scan has reported its chain too.
        for (std::uint32_t r = a.nodes[s].report; r && a.visited[r] != stamp; r = a.ends[r].next_report) {
            a.visited[r] = stamp;
            const automaton_keys& e = a.ends[r];
            found.insert(found.end(), a.key_numbers.begin() + e.begin, a.key_numbers.begin() + e.end);
        }
    }
}
