// The keyboard buffer between a back end and the program.
#pragma once

#include <cstddef>
#include <deque>

#include "input/key_codes.h"

// Keys typed but not yet read, oldest first. Like the PC keyboard buffer it
// holds a bounded number of keys; keys typed while it is full are dropped.
struct KeyboardBuffer {
    static constexpr std::size_t capacity = 15;
    std::deque<KeyCode> waiting;
};

// Adds a key unless the buffer is full; returns whether it was kept.
bool typeKey(KeyboardBuffer& keyboard, const KeyCode& key);
// The oldest waiting key, removed; empty when none waits.
KeyCode takeKey(KeyboardBuffer& keyboard);
