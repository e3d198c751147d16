/*
 * Compresses a whole text in one deflate call, into a buffer sized beforehand and then trimmed to
 * the bytes written.
 */
#include "support/deflate.h"

#include <zlib.h>

std::string deflated(const std::string& text, bool finish) {
    z_stream z{};
    deflateInit(&z, Z_DEFAULT_COMPRESSION);
    // The extra 64 bytes leave room for the marker that a sync flush appends.
    std::string out(deflateBound(&z, text.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, finish ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}
