#include "triggers/automaton.h"
// Built as a trie with failure links. The root, the nodes one byte deep and, within a budget,
// the other nodes with children get full rows of moves; the rest keep their children as
// sorted arrays and fall back along the failure links, which soon reach a node with a row.

#include <algorithm>
#include <utility>

// Nodes with children get rows, nearest the root first, while the rows take at most
// row_budget_bytes (a move on a row is one load; a sparse node may cost a mispredicted
// branch and a walk along its failure links).
static constexpr std::size_t row_children_min = 1;
static constexpr std::size_t row_budget_bytes = 256 * 1024;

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
        if (s < a.row_count)
            return a.rows[(static_cast<std::size_t>(s) << a.class_shift) + a.byte_class[c]] & ~automaton_reports_bit;
        const automaton_node& n = a.nodes[s];
        if (std::uint32_t next = sparse_child(a, n, c)) return next;
        s = n.fail;
    }
}

void automaton_build(automaton& a, const std::vector<std::string_view>& keys,
                     const std::vector<std::uint32_t>& numbers) {
    a = automaton{};
    // The trie in insertion numbering as flat arrays (first child, next sibling, byte), so
    // building makes no allocation per node.
    std::vector<std::uint32_t> first_kid(1, 0), next_sibling(1, 0), key_node(keys.size(), 0);
    std::vector<unsigned char> label(1, 0);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::uint32_t s = 0;
        for (char ch : keys[i]) {
            auto c = static_cast<unsigned char>(ch);
            std::uint32_t next = first_kid[s];
            while (next && label[next] != c) next = next_sibling[next];
            if (next == 0) {
                next = static_cast<std::uint32_t>(label.size());
                label.push_back(c);
                first_kid.push_back(0);
                next_sibling.push_back(first_kid[s]);
                first_kid[s] = next;
            }
            s = next;
        }
        key_node[i] = s;
    }
    std::size_t count = label.size();
    // Children sorted by byte, as (byte, node) pairs in one array: node u's are kid_at[u] on.
    std::vector<std::uint32_t> kid_at(count + 1, 0), kid_count(count, 0);
    for (std::uint32_t u = 0; u < count; ++u)
        for (std::uint32_t v = first_kid[u]; v; v = next_sibling[v]) ++kid_count[u];
    for (std::uint32_t u = 0; u < count; ++u) kid_at[u + 1] = kid_at[u] + kid_count[u];
    std::vector<std::pair<unsigned char, std::uint32_t>> kid_list(kid_at[count]);
    for (std::uint32_t u = 0; u < count; ++u) {
        std::uint32_t k = kid_at[u];
        for (std::uint32_t v = first_kid[u]; v; v = next_sibling[v]) kid_list[k++] = {label[v], v};
        std::sort(kid_list.begin() + kid_at[u], kid_list.begin() + kid_at[u + 1]);
    }
    std::vector<std::uint32_t>().swap(first_kid);
    std::vector<std::uint32_t>().swap(next_sibling);
    // The numbers of the keys by node, grouped as children are.
    std::vector<std::uint32_t> end_at(count + 1, 0);
    for (std::uint32_t n : key_node) ++end_at[n + 1];
    for (std::size_t u = 0; u < count; ++u) end_at[u + 1] += end_at[u];
    std::vector<std::uint32_t> end_list(keys.size());
    {
        std::vector<std::uint32_t> fill(end_at.begin(), end_at.end() - 1);
        for (std::size_t i = 0; i < keys.size(); ++i) end_list[fill[key_node[i]]++] = numbers[i];
    }

    // Rows go to the root, the nodes one byte deep and, within the budget, the other nodes
    // with children, nearest the root first; those are numbered first (breadth first), then
    // the rest (breadth first).
    std::vector<std::uint32_t> breadth{0}, depth(count, 0);
    breadth.reserve(count);
    for (std::size_t q = 0; q < breadth.size(); ++q) {
        std::uint32_t u = breadth[q];
        for (std::uint32_t k = kid_at[u]; k < kid_at[u + 1]; ++k) {
            std::uint32_t node = kid_list[k].second;
            depth[node] = depth[u] + 1;
            breadth.push_back(node);
        }
    }
    // The byte classes: one for each byte some key holds, class 0 for the rest (a move on
    // such a byte always goes back to the root); with all 256 bytes in keys, one each.
    bool in_keys[256] = {};
    for (std::uint32_t v = 1; v < count; ++v) in_keys[label[v]] = true;
    if (std::count(in_keys, in_keys + 256, true) == 256) {
        for (unsigned c = 0; c < 256; ++c) a.byte_class[c] = static_cast<std::uint8_t>(c);
        a.class_count = 256;
    } else {
        for (unsigned c = 0; c < 256; ++c)
            if (in_keys[c]) a.byte_class[c] = static_cast<std::uint8_t>(a.class_count++);
    }
    // Rows as wide as a power of two, so that finding one is a shift.
    while (a.class_count & (a.class_count - 1)) ++a.class_count;
    while ((1u << a.class_shift) < a.class_count) ++a.class_shift;
    std::size_t row_budget = std::max<std::size_t>(1, row_budget_bytes / (a.class_count * sizeof(std::uint32_t)));
    std::vector<char> gets_row(count, 0);
    std::size_t rows = 0;
    for (std::uint32_t u : breadth) {
        bool wanted = depth[u] <= 1 || (kid_count[u] >= row_children_min && rows < row_budget);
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
    a.rows.assign(rows * a.class_count, 0);
    a.nodes.assign(count, automaton_node{});
    a.ends.assign(count, automaton_keys{});
    a.child_bytes.reserve(kid_list.size());
    a.child_nodes.reserve(kid_list.size());
    a.key_numbers.reserve(end_list.size());
    for (std::uint32_t s = 0; s < count; ++s) {
        std::uint32_t old = order[s];
        automaton_node& n = a.nodes[s];
        n.first_child = static_cast<std::uint32_t>(a.child_bytes.size());
        n.child_count = kid_count[old];
        for (std::uint32_t k = kid_at[old]; k < kid_at[old + 1]; ++k) {
            a.child_bytes.push_back(kid_list[k].first);
            a.child_nodes.push_back(renumbered[kid_list[k].second]);
        }
        automaton_keys& e = a.ends[s];
        e.begin = static_cast<std::uint32_t>(a.key_numbers.size());
        a.key_numbers.insert(a.key_numbers.end(), end_list.begin() + end_at[old], end_list.begin() + end_at[old + 1]);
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
            std::uint32_t* row = a.rows.data() + static_cast<std::size_t>(u) * a.class_count;
            if (u != 0)
                for (unsigned c = 0; c < 256; ++c) row[a.byte_class[c]] = move_of(a, un.fail, static_cast<unsigned char>(c));
            for (std::uint32_t k = 0; k < un.child_count; ++k)
                row[a.byte_class[a.child_bytes[un.first_child + k]]] = a.child_nodes[un.first_child + k];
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
    const unsigned class_shift = a.class_shift;
    std::uint32_t s = 0;
    for (std::size_t i = 0; i < len; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (s < row_count) {
            std::uint32_t m = rows[(static_cast<std::size_t>(s) << class_shift) + a.byte_class[c]];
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
