#pragma once
// A host name looked up on a thread of its own, so a slow name server holds neither keys nor
// the other sessions. The thread and the connection share the lookup's state: whichever of
// them lets go last frees it, so a connection given up (zapped, the client ending) while the
// name server still thinks leaves the thread nothing freed to touch.
#include <memory>
#include <string>
#include <vector>

#include "net/socket.h"

struct host_lookup;
// The lookup the threads run (sock_lookup; tests slow it down). Read when a lookup begins.
using host_lookup_function = std::vector<sock_address> (*)(const char* host);
extern host_lookup_function host_lookup_runner;

// Starts looking host up on a new thread; null when no thread or pipe could be had (the
// caller then looks it up itself).
std::shared_ptr<host_lookup> host_lookup_begin(const std::string& host);
// A descriptor that becomes readable once the lookup has ended (to poll).
int host_lookup_fd(const host_lookup& lookup);
// False while the lookup runs; true once it has ended, with *addresses its result (empty
// for an unknown host).
bool host_lookup_take(host_lookup& lookup, std::vector<sock_address>* addresses);
