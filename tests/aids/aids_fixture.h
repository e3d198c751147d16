#pragma once
// The player-aid tests use sessions on socketpairs, so what the client sends can be read back.
#include "support/wire_session.h"

using aids_test = wire_test;
