// libFuzzer harness for the terminal key decoder: any bytes, cut into reads
// anywhere and with timeouts anywhere, must give only well-formed key codes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"

namespace {
// A cut byte: its low bits say how many input bytes the next read takes and
// whether the input goes quiet (a timeout) before it.
constexpr unsigned quietBit = 0x80;
constexpr unsigned lengthMask = 0x3f;

bool wellFormed(const KeyCode& key) {
    if (key.size() == 1) return key[0] != '\0' && static_cast<unsigned char>(key[0]) < 0x80;
    return key.size() == 2 && key[0] == '\0' && key[1] != '\0';
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    KeyDecoder decoder;
    std::vector<KeyCode> keys;
    std::size_t at = 0;
    while (at < size) {
        const unsigned cut = data[at++];
        if (cut & quietBit) flushPendingKeys(decoder, keys);
        const std::size_t length = std::min<std::size_t>(cut & lengthMask, size - at);
        decodeKeys(decoder, std::string_view(reinterpret_cast<const char*>(data + at), length), keys);
        at += length;
    }
    flushPendingKeys(decoder, keys);
    if (hasPendingInput(decoder)) std::abort();
    for (const KeyCode& key : keys)
        if (!wellFormed(key)) std::abort();
    return 0;
}
