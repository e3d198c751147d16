// The include graph of src/ keeps its floors: base/, lists/, console/, net/ and session/
// each include only their own floor and the ones below (net/ stands beside lists/ and
// console/ and uses base/ alone), no circle of includes passes through them, and lists/ and
// net/ write no output. A unit is a module (x.h with x.cpp); only "quoted" includes count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The floors from the ground up: base/, lists/, console/, net/, session/ (the session record
// and list), then the session's features (every other folder), the interpreter (command/)
// with its handlers (commands/), and app/ (start-up, the main loop, the per-line pipeline)
// on top.
constexpr int base_floor = 0, lists_floor = 1, console_floor = 2, net_floor = 3, session_floor = 4,
              feature_floor = 5, interpreter_floor = 6, top_floor = 7;

int floor_of(const std::string& unit) {
    std::string folder = unit.substr(0, unit.find('/'));
    if (folder == "base") return base_floor;
    if (folder == "lists") return lists_floor;
    if (folder == "console") return console_floor;
    if (folder == "net") return net_floor;
    if (folder == "session") return session_floor;
    if (folder == "command" || folder == "commands") return interpreter_floor;
    if (folder == "app") return top_floor;
    return feature_floor;  // triggers, aids, files, timers and any folder added later
}

const char* floor_rule(int floor) {
    switch (floor) {
    case base_floor: return "base/ may include only base/";
    case lists_floor: return "lists/ may include only base/ and lists/";
    case console_floor: return "console/ may include only base/, lists/ and console/";
    case net_floor: return "net/ may include only base/ and net/";
    case session_floor: return "session/ may include only base/, lists/, console/, net/ and session/";
    case feature_floor: return "a feature may include neither command/ nor commands/ nor app/";
    default: return "only app/ may include app/";
    }
}

// A floor includes its own and those below it; net/ is told the terminal's facts, so it
// needs nothing of lists/ or console/.
bool may_include(int from, int to) {
    if (from == net_floor) return to == base_floor || to == net_floor;
    return to <= from;
}

struct include_line {
    std::string file;  // relative to the tree, as written in an include
    int line;
    std::string target_unit;
};

// lists/ and net/ report results and print nothing; a fatal exit goes through base/fatal,
// which restores the terminal before it writes.
bool must_stay_quiet(const std::string& file) { return file.rfind("lists/", 0) == 0 || file.rfind("net/", 0) == 0; }

std::string unit_of(const std::string& path) {
    fs::path p(path);
    return (p.parent_path() / p.stem()).generic_string();
}

// Every quoted include of every .h and .cpp below root whose target is a file of the tree.
std::vector<include_line> read_includes(const fs::path& root, std::set<std::string>& units,
                                        std::vector<std::string>& problems) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) files.push_back(entry.path());
    }
    std::set<std::string> present;
    for (const auto& f : files) present.insert(fs::relative(f, root).generic_string());
    for (const auto& f : present) units.insert(unit_of(f));

    static const std::regex include_pattern(R"re(^\s*#\s*include\s+"([^"]+)")re");
    static const std::regex output_call(R"re(\b(printf|fprintf|puts|fputs|perror|std::cout|std::cerr)\b)re");
    std::vector<include_line> found;
    for (const auto& f : files) {
        std::string rel = fs::relative(f, root).generic_string();
        std::ifstream in(f);
        std::string text;
        for (int number = 1; std::getline(in, text); ++number) {
            if (must_stay_quiet(rel) && std::regex_search(text, output_call))
                problems.push_back(rel + ":" + std::to_string(number) + " writes output: lists/ and net/ print nothing");
            std::smatch m;
            if (!std::regex_search(text, m, include_pattern) || !present.count(m[1].str())) continue;
            std::string target = unit_of(m[1].str());
            if (target != unit_of(rel)) found.push_back({rel, number, target});
        }
    }
    return found;
}

// Units in circles of more than one unit (strongly connected components), each as a list.
std::vector<std::vector<std::string>> circles(const std::set<std::string>& units,
                                              const std::map<std::string, std::set<std::string>>& edges) {
    std::map<std::string, int> index, low;
    std::vector<std::string> stack;
    std::set<std::string> on_stack;
    std::vector<std::vector<std::string>> result;
    int next = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& v) {
        index[v] = low[v] = next++;
        stack.push_back(v);
        on_stack.insert(v);
        auto out = edges.find(v);
        if (out != edges.end())
            for (const auto& w : out->second) {
                if (!index.count(w)) {
                    visit(w);
                    low[v] = std::min(low[v], low[w]);
                } else if (on_stack.count(w)) {
                    low[v] = std::min(low[v], index[w]);
                }
            }
        if (low[v] != index[v]) return;
        std::vector<std::string> component;
        std::string w;
        do {
            w = stack.back();
            stack.pop_back();
            on_stack.erase(w);
            component.push_back(w);
        } while (w != v);
        if (component.size() > 1) result.push_back(component);
    };
    for (const auto& u : units)
        if (!index.count(u)) visit(u);
    return result;
}

// One line per broken rule; empty when the tree keeps its floors.
std::vector<std::string> layer_violations(const fs::path& root) {
    std::set<std::string> units;
    std::vector<std::string> problems;
    std::vector<include_line> includes = read_includes(root, units, problems);
    std::map<std::string, std::set<std::string>> edges;
    for (const auto& inc : includes) {
        edges[unit_of(inc.file)].insert(inc.target_unit);
        int from = floor_of(unit_of(inc.file));
        if (from <= interpreter_floor && !may_include(from, floor_of(inc.target_unit)))
            problems.push_back(inc.file + ":" + std::to_string(inc.line) + " includes " + inc.target_unit +
                               ": " + floor_rule(from));
    }
    for (const auto& circle : circles(units, edges)) {
        bool low_floor = false;
        for (const auto& u : circle) low_floor = low_floor || floor_of(u) < interpreter_floor;
        // The interpreter's own loop (a handler runs commands, commands reach handlers) is
        // the one circle there may be.
        if (!low_floor) continue;
        std::string names;
        for (const auto& u : circle) names += " " + u;
        problems.push_back("a circle of includes passes outside command/ and commands/:" + names);
    }
    return problems;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
}

TEST(layers, the_source_tree_keeps_its_floors) {
    std::vector<std::string> problems = layer_violations(fs::path(GORVEN_SOURCE_DIR) / "src");
    EXPECT_TRUE(problems.empty()) << joined(problems);
}

// A small tree written into a temporary folder, removed afterwards.
struct fixture_tree {
    fs::path root;
    explicit fixture_tree(const std::map<std::string, std::string>& files) {
        std::string tmpl = (fs::temp_directory_path() / "gorven-layers-XXXXXX").string();
        root = mkdtemp(tmpl.data());
        for (const auto& [path, text] : files) {
            fs::create_directories((root / path).parent_path());
            std::ofstream(root / path) << text;
        }
    }
    ~fixture_tree() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

TEST(layers, planted_upward_includes_circles_and_output_are_caught) {
    // A tree that keeps every rule: new base files, a net file on base, a feature on net,
    // and the interpreter and a handler calling each other both ways.
    const std::map<std::string, std::string> sound = {
        {"base/text.h", "#pragma once\n"},
        {"base/signals.h", "#pragma once\n#include <csignal>\n"},
        {"base/styled.h", "#pragma once\n#include \"base/text.h\"\n"},
        {"app/startup.cpp", "#include \"triggers/messages.h\"\n"},
        {"lists/list.cpp", "#include \"base/text.h\"\n"},
        {"console/screen.cpp", "#include \"base/styled.h\"\n#include \"base/signals.h\"\n"},
        {"net/telnet.cpp", "#include \"base/styled.h\"\n#include \"base/text.h\"\n"},
        {"console/screen.h", "#pragma once\n// #include \"net/telnet.h\" (a comment, not an include)\n"},
        {"lists/list.h", "#pragma once\n"},
        {"triggers/messages.h", "#pragma once\n"},
        {"triggers/messages.cpp", "#include \"net/telnet.h\"\n"},
        {"triggers/actions.h", "#pragma once\n#include \"triggers/messages.h\"\n"},
        {"commands/echo.h", "#pragma once\n"},
        {"commands/echo.cpp", "#include \"command/parser.h\"\n#include \"triggers/actions.h\"\n"},
        {"net/telnet.h", "#pragma once\n"},
        {"net/decode.h", "#pragma once\n"},
        {"net/decode.cpp", "#include \"net/telnet.h\"\n"},
        {"app/startup.h", "#pragma once\n"},
        {"command/parser.cpp", "#include \"triggers/messages.h\"\n#include \"commands/echo.h\"\n"},
        {"command/parser.h", "#pragma once\n"},
        {"session/session.h", "#pragma once\n#include \"net/telnet.h\"\n#include \"lists/list.h\"\n"},
        {"session/session.cpp", "#include \"session/session.h\"\n#include \"console/screen.h\"\n"},
    };
    struct {
        const char* planted_file;
        const char* text;
        const char* reported;  // a piece of the problem expected
    } cases[] = {
        {"console/editor.cpp", "#include \"net/telnet.h\"\n", "console/editor.cpp:1 includes net/telnet: console/"},
        {"console/terminal.cpp", "\n#include \"app/startup.h\"\n", "console/terminal.cpp:2 includes app/startup"},
        {"command/parser.cpp", "#include \"app/startup.h\"\n", "command/parser.cpp:1 includes app/startup: only app/"},
        {"lists/list.cpp", "#include \"triggers/messages.h\"\n", "lists/list.cpp:1 includes triggers/messages: lists/"},
        {"base/text.cpp", "#include \"console/screen.h\"\n", "base/text.cpp:1 includes console/screen: base/"},
        {"net/decode.cpp", "#include \"command/parser.h\"\n", "net/decode.cpp:1 includes command/parser: net/"},
        {"net/telnet.h", "#pragma once\n#include \"net/decode.h\"\n", "circle of includes passes outside command/"},
        {"triggers/messages.cpp", "#include \"command/parser.h\"\n", "triggers/messages.cpp:1 includes command/parser: a feature"},
        {"triggers/messages.cpp", "#include \"commands/echo.h\"\n", "triggers/messages.cpp:1 includes commands/echo: a feature"},
        {"triggers/messages.h", "#pragma once\n#include \"triggers/actions.h\"\n", "circle of includes passes outside command/ and commands/: triggers/"},
        {"net/decode.cpp", "#include \"session/session.h\"\n", "net/decode.cpp:1 includes session/session: net/"},
        {"net/decode.cpp", "#include \"console/screen.h\"\n", "net/decode.cpp:1 includes console/screen: net/"},
        {"net/decode.cpp", "#include \"lists/list.h\"\n", "net/decode.cpp:1 includes lists/list: net/"},
        {"session/session.cpp", "#include \"triggers/messages.h\"\n", "session/session.cpp:1 includes triggers/messages: session/"},
        {"session/session.h", "#pragma once\n#include \"app/startup.h\"\n", "session/session.h:2 includes app/startup: session/"},
        {"lists/list.cpp", "#include <cstdio>\nvoid f() { std::fputs(\"no memory\", stderr); }\n", "lists/list.cpp:2 writes output"},
    };
    {
        fixture_tree tree(sound);
        std::vector<std::string> problems = layer_violations(tree.root);
        EXPECT_TRUE(problems.empty()) << joined(problems);
    }
    for (const auto& c : cases) {
        std::map<std::string, std::string> files = sound;
        files[c.planted_file] = c.text;
        fixture_tree tree(files);
        std::vector<std::string> problems = layer_violations(tree.root);
        // An upward include may close a circle too; the include itself must be named.
        EXPECT_NE(joined(problems).find(c.reported), std::string::npos) << c.planted_file << "\n" << joined(problems);
    }
}

}  // namespace
