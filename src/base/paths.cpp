// Where the client looks for its files. The installed data folder is known two ways: beside
// the running program (so a tree installed under DESTDIR, or a package unpacked anywhere,
// finds its own files) and as the absolute folder compiled in from the install prefix (both
// given by the build: GORVEN_BIN_TO_DATA and GORVEN_INSTALL_DATA_DIR).
#include "base/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/text.h"

// The program's folder joined with the way from the installed bin/ folder to the data
// folder, or "" when the program's own path cannot be read.
static std::string data_folder_beside_program() {
    char exe[text_cap];
    ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (len <= 0 || static_cast<std::size_t>(len) >= sizeof exe - 1) return {};
    exe[len] = '\0';
    char* slash = std::strrchr(exe, '/');
    if (slash == nullptr) return {};
    slash[1] = '\0';
    std::string folder = std::filesystem::path(std::string(exe) + GORVEN_BIN_TO_DATA).lexically_normal().string();
    return folder.back() == '/' ? folder : folder + "/";
}

// An environment value usable as a base folder: set, not empty and absolute (a relative
// value is ignored, as the base-folder convention says).
static const char* absolute_env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

// "base" + "/" + rest, without doubling a "/" that base already ends in.
static std::string join_path(const std::string& base, const char* rest) {
    if (!base.empty() && base.back() == '/') return base + rest;
    return base + "/" + rest;
}

// The user's base folder from the variable, or HOME joined with the default; "" for neither.
static std::string user_base(const char* variable, const char* home, const char* default_under_home) {
    if (const char* value = absolute_env(variable)) return value;
    if (home != nullptr && home[0] != '\0') return join_path(home, default_under_home);
    return {};
}

static bool file_exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

static void add_unique(std::vector<std::string>& folders, const std::string& folder) {
    if (folder.empty()) return;
    for (const auto& f : folders)
        if (f == folder) return;
    folders.push_back(folder);
}

std::vector<std::string> paths_data_folders() {
    std::vector<std::string> folders{""};
    std::string user = user_base("XDG_DATA_HOME", std::getenv("HOME"), ".local/share");
    if (!user.empty()) add_unique(folders, join_path(user, "gorven/"));
    add_unique(folders, data_folder_beside_program());
    add_unique(folders, GORVEN_INSTALL_DATA_DIR "/");
    return folders;
}

std::string paths_data_file(const char* name) {
    for (const auto& folder : paths_data_folders()) {
        std::string path = folder + name;
        if (path.size() < text_cap && file_exists(path)) return path;
    }
    return name;
}

std::vector<std::string> paths_startup_candidates(const char* home) {
    std::vector<std::string> candidates;
    auto add = [&candidates](const std::string& path) {
        if (path.size() < text_cap) candidates.push_back(path);
    };
    if (home == nullptr || home[0] == '\0') add(startup_file_name);
    else add(join_path(home, startup_file_name));
    std::string config = user_base("XDG_CONFIG_HOME", home, ".config");
    if (!config.empty()) add(join_path(config, "gorven/gorven.rc"));
    return candidates;
}

std::string paths_startup_file(const char* home) {
    std::vector<std::string> candidates = paths_startup_candidates(home);
    for (const auto& path : candidates)
        if (file_exists(path)) return path;
    return candidates.empty() ? std::string() : candidates.front();
}
