#include "files/target.h"

// The target is looked at before it is opened (opening a FIFO waits for a reader, opening
// a device may act on it) and again through the opened descriptor, so a name changed in
// between is still never written unless it is a regular file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/text.h"

static const char* kind_of(mode_t mode) {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISDIR(mode)) return "A DIRECTORY";
    if (S_ISFIFO(mode)) return "A FIFO";
    if (S_ISSOCK(mode)) return "A SOCKET";
    return "A DEVICE";  // character and block devices
}

const char* file_target_refusal(const char* path) {
    struct stat info {};
    if (stat(path, &info) != 0) return nullptr;
    return kind_of(info.st_mode);
}

void file_target_message(const char* kind, char* buffer) {
    format_text(buffer, text_cap, "#ERROR - THAT NAME IS %s, NOT A REGULAR FILE; IT WAS LEFT AS IT IS.", kind);
}

std::FILE* file_target_open(const char* path, bool append, const char** refused) {
    *refused = file_target_refusal(path);
    if (*refused != nullptr) return nullptr;
    // No O_TRUNC: nothing is emptied before the descriptor shows a regular file.
    int fd = open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0), 0666);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        close(fd);
        return nullptr;
    }
    bool regular = S_ISREG(info.st_mode);
    if (!regular) *refused = kind_of(info.st_mode);
    if (!regular || (!append && ftruncate(fd, 0) != 0)) {
        close(fd);
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, append ? "a" : "w");
    if (file == nullptr) close(fd);
    return file;
}
