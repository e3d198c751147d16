// Runs a fuzz target over files without libFuzzer: every file in the folders (or the files)
// named on the command line, in name order. The committed seeds and every input that once
// crashed or hung a target run this way as ordinary tests, under either compiler.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/harness.h"

static std::vector<std::string> inputs_in(const std::string& path) {
    std::vector<std::string> files;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return files;
    if (!S_ISDIR(st.st_mode)) {
        files.push_back(path);
        return files;
    }
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            if (name.empty() || name[0] == '.' || name == "README.md") continue;
            files.push_back(path + "/" + name);
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

static bool read_file(const std::string& path, std::string& content) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, n);
    std::fclose(f);
    return true;
}

int main(int argc, char** argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        auto more = inputs_in(argv[i]);
        files.insert(files.end(), more.begin(), more.end());
    }
    // Paths are read before the target moves into its scratch folder.
    std::vector<std::string> contents(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!read_file(files[i], contents[i])) {
            std::fprintf(stderr, "cannot read %s\n", files[i].c_str());
            return 1;
        }
    if (LLVMFuzzerInitialize(&argc, &argv) != 0) {
        std::fprintf(stderr, "the target could not start\n");
        return 1;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::fprintf(stderr, "replay %s\n", files[i].c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(contents[i].data()),
                               contents[i].size());
    }
    std::printf("%zu inputs replayed\n", files.size());
    if (files.empty()) {
        std::fprintf(stderr, "no inputs found\n");
        return 1;
    }
    return 0;
}
