#include "net/socket.h"

// Placeholder definitions: replaced by the real module.

int sock_errno() { return 0; }
