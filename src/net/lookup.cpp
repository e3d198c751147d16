#include "net/lookup.h"

// getaddrinfo has no time-out of its own and may wait on a name server for many seconds, so
// it runs on a detached thread; its end is told through a pipe the main loop polls.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <mutex>
#include <utility>

host_lookup_function host_lookup_runner = sock_lookup;

struct host_lookup {
    std::string host;                      // written before the thread starts, then only read
    host_lookup_function run = nullptr;
    int wake[2] = {-1, -1};                // the thread writes one byte to wake[1] when done
    std::mutex mutex;
    bool done = false;                     // ... guarded by mutex, with addresses
    std::vector<sock_address> addresses;

    ~host_lookup() {
        for (int fd : wake)
            if (fd >= 0) ::close(fd);
    }
};

// The thread's body; its argument is a heap copy of the shared pointer, its own share.
static void* run_lookup(void* share) {
    std::shared_ptr<host_lookup> lookup = std::move(*static_cast<std::shared_ptr<host_lookup>*>(share));
    delete static_cast<std::shared_ptr<host_lookup>*>(share);
    std::vector<sock_address> found = lookup->run(lookup->host.c_str());
    {
        std::lock_guard<std::mutex> hold(lookup->mutex);
        lookup->addresses = std::move(found);
        lookup->done = true;
    }
    char byte = 1;
    // The pipe is the lookup's own and empty: one byte always fits.
    [[maybe_unused]] ssize_t wrote = ::write(lookup->wake[1], &byte, 1);
    return nullptr;
}

std::shared_ptr<host_lookup> host_lookup_begin(const std::string& host) {
    auto lookup = std::make_shared<host_lookup>();
    lookup->host = host;
    lookup->run = host_lookup_runner;
    if (::pipe2(lookup->wake, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
    // pthread rather than std::thread: the client is built without exceptions, and a thread
    // that cannot be had is an ordinary failure here (the caller looks the name up itself).
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return nullptr;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    auto* share = new std::shared_ptr<host_lookup>(lookup);
    pthread_t thread;
    int started = pthread_create(&thread, &attributes, run_lookup, share);
    pthread_attr_destroy(&attributes);
    if (started != 0) {
        delete share;
        return nullptr;
    }
    return lookup;
}

int host_lookup_fd(const host_lookup& lookup) { return lookup.wake[0]; }

bool host_lookup_take(host_lookup& lookup, std::vector<sock_address>* addresses) {
    std::lock_guard<std::mutex> hold(lookup.mutex);
    if (!lookup.done) return false;
    *addresses = std::move(lookup.addresses);
    return true;
}
