// The terminal key decoder on any bytes, read in pieces of any size: only
// well-formed keys come out, the same keys however the bytes were split
// between reads, and nothing is left pending after a flush.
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

std::vector<KeyCode> decodeInPieces(std::string_view bytes, std::uint8_t pieceSeed) {
    KeyDecoder decoder;
    std::vector<KeyCode> keys;
    std::uint32_t state = pieceSeed;
    while (!bytes.empty()) {
        state = state * 1103515245u + 12345u;
        const std::size_t piece = std::min<std::size_t>(bytes.size(), 1 + (state >> 16) % 8);
        decodeKeys(decoder, bytes.substr(0, piece), keys);
        bytes.remove_prefix(piece);
    }
    flushPendingKeys(decoder, keys);
    require(!hasPendingInput(decoder));
    return keys;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t pieceSeed = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    KeyDecoder decoder;
    std::vector<KeyCode> whole;
    decodeKeys(decoder, bytes, whole);
    flushPendingKeys(decoder, whole);
    require(!hasPendingInput(decoder));
    require(whole.size() <= bytes.size());
    for (const KeyCode& key : whole) require(wellFormed(key));

    require(decodeInPieces(bytes, pieceSeed) == whole);
    return 0;
}
