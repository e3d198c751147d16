#pragma once
// The files tests run in a fresh temporary folder of their own (the client reads help.txt
// from the current folder), with sessions whose socket is one end of a socketpair, so what
// the client sends can be read back at once without a server.
#include <sys/socket.h>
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
#include "net/session.h"
#include "support/fixture.h"

struct files_test : client_test {
    std::string dir;            // the temporary folder, also the current folder
    std::string saved_cwd;
    std::vector<int> peers;     // our ends of the socketpairs

    void SetUp() override {
        client_test::SetUp();
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        saved_cwd = cwd;
        char pattern[] = "/tmp/gorven-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }

    void TearDown() override {
        client_test::TearDown();  // closes the sessions, and with them their logs
        for (int fd : peers) close(fd);
        if (!saved_cwd.empty()) {
            EXPECT_EQ(chdir(saved_cwd.c_str()), 0);
        }
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }

    // A new session in front of session_list, made active, with empty lists.
    session_record* add_session(const char* name) {
        int fds[2] = {-1, -1};
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        peers.push_back(fds[1]);
        auto* s = new session_record;
        s->name = name;
        s->address = "127.0.0.1 4000";
        s->socket = fds[0];
        s->aliases = list_new();
        s->actions = list_new();
        s->substitutes = list_new();
        s->variables = list_new();
        s->highlights = list_new();
        s->antisubs = list_new();
        s->next = session_list;
        session_list = s;
        active_session = s;
        return s;
    }

    // Everything sent to the session with this index (0 = first added) so far.
    std::string sent(std::size_t index = 0) {
        std::string bytes;
        char chunk[4096];
        for (int i = 0; i < 1000; ++i) {
            ssize_t n = recv(peers.at(index), chunk, sizeof chunk, MSG_DONTWAIT);
            if (n <= 0) break;
            bytes.append(chunk, static_cast<std::size_t>(n));
        }
        return bytes;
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
