#pragma once
// The files tests run in a fresh temporary folder of their own (the client reads help.txt
// from the current folder), with sessions whose socket is one end of a socketpair, so what
// the client sends can be read back at once without a server.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "lists/list.h"
#include "session/session.h"
#include "support/fixture.h"
#include "support/wire_session.h"

struct files_test : wire_test {
    std::string dir;            // the temporary folder, also the current folder
    std::string saved_cwd;

    void SetUp() override {
        wire_test::SetUp();
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        saved_cwd = cwd;
        char pattern[] = "/tmp/gorven-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }

    void TearDown() override {
        wire_test::TearDown();  // closes the sessions, and with them their logs
        if (!saved_cwd.empty()) {
            EXPECT_EQ(chdir(saved_cwd.c_str()), 0);
        }
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
};

inline void write_file(const std::string& path, const std::string& content) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), f), content.size());
    std::fclose(f);
}

// The file's bytes, or "<missing>" when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return "<missing>";
    std::string bytes;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
    std::fclose(f);
    return bytes;
}

// The entries of a list as key and value, in list order.
inline std::vector<std::pair<std::string, std::string>> entries(const listhead* head) {
    std::vector<std::pair<std::string, std::string>> all;
    if (head == nullptr) return all;
    for (const list_entry* e = head->next.get(); e != nullptr; e = e->next.get())
        all.emplace_back(e->key, e->value);
    return all;
}

// How many output rows show exactly this text.
inline int rows_showing(const std::string& text) {
    int count = 0;
    for (const auto& row : output_rows()) count += row == text ? 1 : 0;
    return count;
}

// The names in the folder, sorted.
inline std::vector<std::string> folder_names(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
