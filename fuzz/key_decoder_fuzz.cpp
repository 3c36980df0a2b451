// The terminal key decoder on any bytes, read in pieces of any size: only
// well-formed keys and replies of bounded size come out, the same however
// the bytes were split between reads, and nothing is left pending after a
// flush.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "backends/terminal/key_decoder.h"

namespace {
void require(bool holds) {
    if (!holds) std::abort();
}

// One ASCII character other than NUL, or NUL and a scan code.
bool wellFormed(const KeyCode& key) {
    if (key.size() == 1) return key[0] != '\0' && static_cast<unsigned char>(key[0]) < 0x80;
    return key.size() == 2 && key[0] == '\0' && key[1] != '\0';
}

DecodedInput decodeInPieces(std::string_view bytes, std::uint8_t pieceSeed) {
    KeyDecoder decoder;
    DecodedInput input;
    std::uint32_t state = pieceSeed;
    while (!bytes.empty()) {
        state = state * 1103515245u + 12345u;
        const std::size_t piece = std::min<std::size_t>(bytes.size(), 1 + (state >> 16) % 8);
        decodeInput(decoder, bytes.substr(0, piece), input);
        bytes.remove_prefix(piece);
    }
    flushPendingKeys(decoder, input);
    require(!hasPendingInput(decoder));
    return input;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t pieceSeed = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    KeyDecoder decoder;
    DecodedInput whole;
    decodeInput(decoder, bytes, whole);
    flushPendingKeys(decoder, whole);
    require(!hasPendingInput(decoder));
    require(whole.keys.size() + whole.replies.size() <= bytes.size());
    for (const KeyCode& key : whole.keys) require(wellFormed(key));
    for (const TerminalReply& reply : whole.replies) require(reply.body.size() <= longestReply);

    const DecodedInput pieces = decodeInPieces(bytes, pieceSeed);
    require(pieces.keys == whole.keys && pieces.replies == whole.replies);
    return 0;
}
