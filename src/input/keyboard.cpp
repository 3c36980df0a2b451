/*
 * A bounded first-in, first-out queue: typeKey appends at the back and takeKey removes from the
 * front.
 */
#include "input/keyboard.h"

bool typeKey(KeyboardBuffer& keyboard, const KeyCode& key) {
    // An empty key is refused, since empty means that no key waits.
    if (key.empty() || keyboard.waiting.size() >= KeyboardBuffer::capacity) return false;
    keyboard.waiting.push_back(key);
    return true;
}

KeyCode takeKey(KeyboardBuffer& keyboard) {
    if (keyboard.waiting.empty()) return {};
    KeyCode key = std::move(keyboard.waiting.front());
    keyboard.waiting.pop_front();
    return key;
}
