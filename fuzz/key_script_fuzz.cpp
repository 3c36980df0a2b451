// The --keys script parser on any text: it either gives a script whose steps
// hold only well-formed keys, or a one-line message in plain characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "backends/headless/key_script.h"

namespace {
void require(bool holds) {
    if (!holds) std::abort();
}

bool wellFormed(const KeyCode& key) {
    if (key.size() == 1) return key[0] != '\0';
    return key.size() == 2 && key[0] == '\0' && key[1] != '\0';
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = parseKeyScript(text);
    if (const Failure* failure = failureOf(parsed)) {
        require(!failure->message.empty());
        for (const char c : failure->message) require(c >= ' ' && c < 0x7f);
        return 0;
    }
    KeyScript& script = std::get<KeyScript>(parsed);
    require(script.steps.size() <= size);
    for (const ScriptStep& step : script.steps) {
        require(step.repeat >= 1 && step.repeat <= maxStepRepeat);
        for (const KeyCode& key : step.keys) require(wellFormed(key));
    }
    // Walk a bounded part of it: repeats can run to a billion.
    for (int i = 0; i < 4096 && !scriptUsedUp(script); ++i) (void)takeStep(script);
    return 0;
}
