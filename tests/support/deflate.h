#pragma once
// A compressed game stream for tests: zlib's deflate of a text, as a server that
// compresses its output sends it.
#include <string>

// The deflated text, flushed so the client can inflate all of it; finish ends the stream.
std::string deflated(const std::string& text, bool finish);
