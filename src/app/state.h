#pragma once
// One call that puts every subsystem back to its start-up state (used by main and tests).

// Tears down all sessions without messages and resets every owner in a fixed order.
void reset_process_state();
