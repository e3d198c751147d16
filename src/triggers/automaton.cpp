#include "triggers/automaton.h"
// Built as a trie with failure links. The root and, within a budget, the nodes one byte deep
// and the other nodes with children get full rows of moves unless keys end on their chain; the
// rest keep their children as sorted arrays and fall back along the failure links, which soon
// reach a node with a row.

#include <algorithm>
#include <utility>

// Nodes with children get rows, nearest the root first, while every move still fits in an
// automaton_move (a move on a row is one load; a node without one costs a walk along its
// failure links): at most 512 KB of rows. With 10,000 triggers of a common mix that is
// about 4,000 rows of 64 moves, twice the rows 32-bit moves had in the same bytes.
static constexpr std::size_t row_children_min = 1;

// The move that leads to node (see the numbering in the header).
static automaton_move move_to(const automaton& a, std::uint32_t node) {
    return static_cast<automaton_move>(node < a.row_count ? node << a.move_shift : a.trap);
}

// The trie child of node n for byte c, or 0.
[[gnu::always_inline]] inline static std::uint32_t sparse_child(const automaton& a, const automaton_node& n, unsigned char c) {
    if (n.child_count == 1) return n.only_byte == c ? n.children : 0;
    const unsigned char* bytes = a.child_bytes.data() + n.children;
    for (std::uint32_t k = 0; k < n.child_count; ++k)
        if (bytes[k] == c) return a.child_nodes[n.children + k];
    return 0;
}

// The node reached from node s on byte c, failure links followed. A row says the move unless
// it leads into the trap: then the node is a trie child of s or of a node on its chain.
[[gnu::always_inline]] inline static std::uint32_t move_of(const automaton& a, std::uint32_t s, unsigned char c) {
    for (;;) {
        if (s < a.row_count) {
            std::uint32_t move = a.rows[(static_cast<std::size_t>(s) << a.class_shift) + a.byte_class[c]];
            if (move != a.trap) return move >> a.move_shift;
        }
        const automaton_node& n = a.nodes[s];
        if (std::uint32_t next = sparse_child(a, n, c)) return next;
        if (s == 0) return 0;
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
    std::uint32_t root_kid[256] = {};   // the root has most children: found without a list walk
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::uint32_t s = 0;
        for (char ch : keys[i]) {
            auto c = static_cast<unsigned char>(ch);
            std::uint32_t next = s == 0 ? root_kid[c] : first_kid[s];
            if (s != 0)
                while (next && label[next] != c) next = next_sibling[next];
            if (next == 0) {
                next = static_cast<std::uint32_t>(label.size());
                label.push_back(c);
                first_kid.push_back(0);
                next_sibling.push_back(first_kid[s]);
                first_kid[s] = next;
                if (s == 0) root_kid[c] = next;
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

    // Breadth first: a node's failure link is shallower than the node, so it is done first.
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
    // The failure links and which nodes have keys on their chain, in insertion numbering:
    // the numbering of the automaton depends on both.
    auto trie_child = [&](std::uint32_t u, unsigned char c) -> std::uint32_t {
        if (u == 0) return root_kid[c];
        for (std::uint32_t k = kid_at[u]; k < kid_at[u + 1] && kid_list[k].first <= c; ++k)
            if (kid_list[k].first == c) return kid_list[k].second;
        return 0;
    };
    std::vector<std::uint32_t> fail_of(count, 0);
    std::vector<char> reports(count, 0);
    for (std::uint32_t u : breadth) {
        reports[u] = end_at[u + 1] > end_at[u] || (u != 0 && reports[fail_of[u]]);
        for (std::uint32_t k = kid_at[u]; k < kid_at[u + 1]; ++k) {
            std::uint32_t v = kid_list[k].second;
            if (u == 0) continue;   // the root's children fail to the root
            std::uint32_t f = fail_of[u];
            std::uint32_t child = trie_child(f, kid_list[k].first);
            while (child == 0 && f != 0) child = trie_child(f = fail_of[f], kid_list[k].first);
            fail_of[v] = child;
        }
    }
    // The byte classes: one for each byte some key holds, class 0 for the rest (a move on
    // such a byte always goes back to the root); with all 256 bytes in keys, one each. The
    // bytes on most trie nodes get the lowest classes, so the moves a walk mostly reads sit
    // together at the start of each row: fewer cache lines for the same rows.
    std::uint32_t on_nodes[256] = {};
    for (std::uint32_t v = 1; v < count; ++v) ++on_nodes[label[v]];
    unsigned char by_use[256];
    for (unsigned c = 0; c < 256; ++c) by_use[c] = static_cast<unsigned char>(c);
    std::stable_sort(by_use, by_use + 256, [&](unsigned char x, unsigned char y) { return on_nodes[x] > on_nodes[y]; });
    bool every_byte = std::count(on_nodes, on_nodes + 256, 0u) == 0;
    if (every_byte) a.class_count = 0;
    for (unsigned char c : by_use)
        if (on_nodes[c] > 0) a.byte_class[c] = static_cast<std::uint8_t>(a.class_count++);
    if (every_byte) a.class_count = 256;
    // One byte of each class: all bytes of a class move alike.
    int class_byte[256];
    std::fill(class_byte, class_byte + 256, -1);
    for (int c = 255; c >= 0; --c) class_byte[a.byte_class[c]] = c;
    // Rows as wide as a power of two, so that finding one is a shift, and at least a move
    // unit wide, so that every row starts where a move can point.
    a.class_count = std::max(a.class_count, 1u << automaton_move_unit_shift);
    while (a.class_count & (a.class_count - 1)) ++a.class_count;
    while ((1u << a.class_shift) < a.class_count) ++a.class_shift;
    a.move_shift = a.class_shift - automaton_move_unit_shift;
    // Rows go to the root and, within the budget, the nodes one byte deep and the other
    // nodes with children, nearest the root first; never to a node with keys to report.
    // (Choosing by keys below at every depth, not only at the last, leaves far more of a
    // text to the sparse nodes.)
    const std::size_t row_budget = automaton_move_max >> a.move_shift;   // so that the trap fits too
    std::vector<char> gets_row(count, 0);
    std::size_t rows = 0;
    std::vector<std::uint32_t> deeper;   // the deeper nodes that may get a row
    for (std::uint32_t u : breadth) {
        if (u != 0 && (reports[u] || (depth[u] > 1 && kid_count[u] < row_children_min))) continue;
        if (depth[u] > 1) {
            deeper.push_back(u);
        } else if (rows < row_budget) {
            gets_row[u] = 1;
            ++rows;
        }
    }
    const std::size_t take = row_budget - rows;
    if (take == 0) {
        deeper.clear();
    } else if (deeper.size() > take) {
        // Not all fit: the nearest the root, and of the depth where the budget ends those
        // with the most keys below them, as a text is likelier to hold a prefix many keys share.
        const std::uint32_t last_depth = depth[deeper[take - 1]];
        auto level_begin = std::find_if(deeper.begin(), deeper.end(), [&](std::uint32_t u) { return depth[u] == last_depth; });
        auto level_end = std::find_if(level_begin, deeper.end(), [&](std::uint32_t u) { return depth[u] != last_depth; });
        std::vector<std::uint32_t> keys_below(count, 0);
        for (std::size_t q = breadth.size(); q-- > 0;) {
            std::uint32_t u = breadth[q];
            keys_below[u] += end_at[u + 1] - end_at[u];
            for (std::uint32_t k = kid_at[u]; k < kid_at[u + 1]; ++k) keys_below[u] += keys_below[kid_list[k].second];
        }
        std::nth_element(level_begin, deeper.begin() + static_cast<std::ptrdiff_t>(take) - 1, level_end,
                         [&](std::uint32_t x, std::uint32_t y) { return keys_below[x] > keys_below[y]; });
        deeper.resize(take);
    }
    for (std::uint32_t u : deeper) gets_row[u] = 1;
    rows += deeper.size();
    // The numbering: the nodes with rows, then those without, each group breadth first (the
    // root, which has no keys, stays 0).
    std::vector<std::uint32_t> order, renumbered(count, 0);   // order[new] = old, renumbered[old] = new
    order.reserve(count);
    for (char with_row : {1, 0}) {
        for (std::uint32_t u : breadth) {
            if (gets_row[u] != with_row) continue;
            renumbered[u] = static_cast<std::uint32_t>(order.size());
            order.push_back(u);
        }
    }
    a.row_count = static_cast<std::uint32_t>(rows);
    a.trap = static_cast<std::uint32_t>(rows << a.move_shift);
    a.rows.assign((rows + 1) * a.class_count, 0);
    std::fill(a.rows.begin() + static_cast<std::ptrdiff_t>(rows << a.class_shift), a.rows.end(), static_cast<automaton_move>(a.trap));
    a.nodes.assign(count, automaton_node{});
    a.ends.assign(count, automaton_keys{});
    std::size_t listed_children = 0;   // of the nodes with more than one
    for (std::uint32_t u = 0; u < count; ++u)
        if (kid_count[u] > 1) listed_children += kid_count[u];
    a.child_bytes.reserve(listed_children);
    a.child_nodes.reserve(listed_children);
    a.key_numbers.reserve(end_list.size());
    for (std::uint32_t s = 0; s < count; ++s) {
        std::uint32_t old = order[s];
        automaton_node& n = a.nodes[s];
        n.child_count = static_cast<std::uint16_t>(kid_count[old]);
        n.fail = renumbered[fail_of[old]];
        if (n.child_count == 1) {
            n.children = renumbered[kid_list[kid_at[old]].second];
            n.only_byte = kid_list[kid_at[old]].first;
        } else {
            n.children = static_cast<std::uint32_t>(a.child_bytes.size());
            for (std::uint32_t k = kid_at[old]; k < kid_at[old + 1]; ++k) {
                a.child_bytes.push_back(kid_list[k].first);
                a.child_nodes.push_back(renumbered[kid_list[k].second]);
            }
        }
        automaton_keys& e = a.ends[s];
        e.begin = static_cast<std::uint32_t>(a.key_numbers.size());
        a.key_numbers.insert(a.key_numbers.end(), end_list.begin() + end_at[old], end_list.begin() + end_at[old + 1]);
        e.end = static_cast<std::uint32_t>(a.key_numbers.size());
    }
    // Breadth first, a node's fail is complete before the node: its report node and its row.
    for (std::uint32_t old : breadth) {
        std::uint32_t u = renumbered[old];
        automaton_node& un = a.nodes[u];
        un.report = a.ends[u].end > a.ends[u].begin ? u : a.nodes[un.fail].report;
        a.ends[u].next_report = u == 0 ? 0 : a.nodes[un.fail].report;
        if (u >= a.row_count) continue;
        automaton_move* row = a.rows.data() + (static_cast<std::size_t>(u) << a.class_shift);
        // Off the children, a node moves as its fail does; a fail with a row is a copy.
        if (u != 0 && un.fail < a.row_count)
            std::copy_n(a.rows.data() + (static_cast<std::size_t>(un.fail) << a.class_shift), a.class_count, row);
        else if (u != 0)
            for (unsigned k = 0; k < a.class_count; ++k)
                if (class_byte[k] >= 0) row[k] = move_to(a, move_of(a, un.fail, static_cast<unsigned char>(class_byte[k])));
        for (std::uint32_t k = kid_at[old]; k < kid_at[old + 1]; ++k)
            row[a.byte_class[kid_list[k].first]] = move_to(a, renumbered[kid_list[k].second]);
    }
    a.visited.assign(count, 0);
    for (std::string_view key : keys) a.longest_key = std::max(a.longest_key, static_cast<std::uint32_t>(key.size()));
}

// Reports the keys of node's chain that this scan has not reported yet; a node already
// reported has reported the rest of its chain too.
static void report_chain(automaton& a, std::uint32_t node, std::uint32_t stamp, std::vector<std::uint32_t>& found) {
    for (std::uint32_t r = a.nodes[node].report; r && a.visited[r] != stamp; r = a.ends[r].next_report) {
        a.visited[r] = stamp;
        const automaton_keys& e = a.ends[r];
        for (std::uint32_t k = e.begin; k < e.end; ++k) found.push_back(a.key_numbers[k]);   // mostly one
    }
}

namespace {
// Where the one-load loop takes up the text again: the move and the next byte.
struct scan_resume {
    std::size_t move;
    const unsigned char* next;
};
}  // namespace

// The bytes from p on, from the row move `move`, whose moves fell into the trap: those that
// stay on rows, then the one that leaves them and the next ones with the trie and the failure
// links, reporting keys, until the walk is back on a row (or the text ends).
[[gnu::noinline]] static scan_resume off_the_rows(automaton& a, std::size_t move, const unsigned char* p,
                                                 const unsigned char* end, std::uint32_t stamp,
                                                 std::vector<std::uint32_t>& found) {
    const automaton_move* rows = a.rows.data();
    const std::uint8_t* classes = a.byte_class;
    const std::uint32_t trap = a.trap;
    for (;; ++p) {
        if (p == end) return {0, p};   // the text ends here: the move no longer matters
        std::size_t next = rows[(move << automaton_move_unit_shift) + classes[*p]];
        if (next == trap) break;
        move = next;
    }
    // The row said trap: the node is the row node's trie child, or further along its chain.
    const automaton_node& left = a.nodes[move >> a.move_shift];
    std::uint32_t node = sparse_child(a, left, *p);
    if (node == 0) node = move_of(a, left.fail, *p);
    ++p;
    for (;;) {
        if (a.nodes[node].report) report_chain(a, node, stamp, found);
        if (p == end) return {0, p};
        node = move_of(a, node, *p++);
        if (node < a.row_count) return {static_cast<std::size_t>(node) << a.move_shift, p};
    }
}

// Texts at least this much longer than twice the longest key are walked in two halves at once.
static constexpr std::size_t split_length_min = 8;

// Four moves on from the move s over p[0, 4), one load each; false when they fell into the
// trap (which keeps a walk once in), s then unchanged. One look for the four keeps the loop
// short.
[[gnu::always_inline]] inline static bool four_row_moves(const automaton_move* rows, const std::uint8_t* classes,
                                                       std::uint32_t trap, std::size_t& s, const unsigned char* p) {
    constexpr unsigned unit = automaton_move_unit_shift;
    std::size_t m = rows[(s << unit) + classes[p[0]]];
    m = rows[(m << unit) + classes[p[1]]];
    m = rows[(m << unit) + classes[p[2]]];
    m = rows[(m << unit) + classes[p[3]]];
    if (m == trap) [[unlikely]]
        return false;
    s = m;
    return true;
}

// Takes a walk standing at the row move s four bytes on from p, or, when they leave the rows,
// through the walk off them (at most to end).
[[gnu::always_inline]] inline static void four_bytes_on(automaton& a, const automaton_move* rows, const std::uint8_t* classes,
                                                      std::uint32_t trap, std::size_t& s, const unsigned char*& p,
                                                      const unsigned char* end, std::uint32_t stamp,
                                                      std::vector<std::uint32_t>& found) {
    if (four_row_moves(rows, classes, trap, s, p)) {
        p += 4;
        return;
    }
    scan_resume resume = off_the_rows(a, s, p, end, stamp, found);
    s = resume.move;
    p = resume.next;
}

// Walks text[p, end) on from the row move s.
[[gnu::always_inline]] inline static void walk(automaton& a, std::size_t s, const unsigned char* p, const unsigned char* end, std::uint32_t stamp,
                 std::vector<std::uint32_t>& found) {
    const automaton_move* rows = a.rows.data();
    const std::uint8_t* classes = a.byte_class;
    const std::uint32_t trap = a.trap;
    while (end - p >= 4) four_bytes_on(a, rows, classes, trap, s, p, end, stamp, found);
    while (p != end) {
        std::size_t m = rows[(s << automaton_move_unit_shift) + classes[*p]];
        if (m != trap) {
            s = m;
            ++p;
            continue;
        }
        scan_resume resume = off_the_rows(a, s, p, end, stamp, found);
        s = resume.move;
        p = resume.next;
    }
}

void automaton_scan(automaton& a, const char* text, std::size_t len, std::vector<std::uint32_t>& found) {
    if (a.nodes.size() <= 1) return;
    if (++a.scan_stamp == 0) {   // the stamp wrapped: forget every old mark
        std::fill(a.visited.begin(), a.visited.end(), 0);
        a.scan_stamp = 1;
    }
    const std::uint32_t stamp = a.scan_stamp;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + len;
    const std::size_t overlap = a.longest_key - 1;
    if (len < 2 * overlap + split_length_min) {
        walk(a, 0, p, end, stamp, found);
        return;
    }
    // Each byte's move waits for the one before. A key that ends in the second half starts at
    // most overlap bytes before it, and a walk from the root that starts there is in the same
    // node as the whole walk once it has read overlap bytes (no node is deeper than a key),
    // so the two halves are two walks whose loads do not wait for each other.
    const automaton_move* rows = a.rows.data();
    const std::uint8_t* classes = a.byte_class;
    const std::uint32_t trap = a.trap;
    const unsigned char* mid = p + (len + overlap) / 2;   // the two walks equally long
    const unsigned char* q = mid - overlap;
    std::size_t s = 0, t = 0;
    // Four bytes of each walk a round, while both have four left.
    const unsigned char* p_last = mid - 3;
    const unsigned char* q_last = end - 3;
    while (p < p_last && q < q_last) {
        four_bytes_on(a, rows, classes, trap, s, p, mid, stamp, found);
        four_bytes_on(a, rows, classes, trap, t, q, end, stamp, found);
    }
    walk(a, s, p, mid, stamp, found);
    walk(a, t, q, end, stamp, found);
}
