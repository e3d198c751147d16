#pragma once
// The POSIX socket layer: the only place that includes the socket headers.

// The errno left by the last failed socket call (0 when none failed).
int sock_errno();
