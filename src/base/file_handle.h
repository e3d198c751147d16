#pragma once
// An owned C stream that closes itself.
#include <cstdio>
#include <memory>

struct file_closer {
    void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};
using owned_file = std::unique_ptr<std::FILE, file_closer>;
