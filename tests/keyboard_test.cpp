// The keyboard buffer holds a bounded number of keys, like a PC keyboard
// buffer: keys typed while it is full are dropped, the others keep their order.
#include <gtest/gtest.h>

#include <string>

#include "input/keyboard.h"
#include "run_support.h"

namespace {
TEST(KeyboardBuffer, DropsKeysPastItsCapacityAndKeepsTheOrder) {
    KeyboardBuffer keyboard;
    for (std::size_t i = 0; i < KeyboardBuffer::capacity; ++i)
        EXPECT_TRUE(typeKey(keyboard, KeyCode(1, static_cast<char>('a' + i))));
    EXPECT_FALSE(typeKey(keyboard, "z"));
    EXPECT_FALSE(typeKey(keyboard, extendedKey(ScanCode::f1)));
    EXPECT_EQ(keyboard.waiting.size(), KeyboardBuffer::capacity);
    EXPECT_EQ(takeKey(keyboard), "a");
    // Taking one makes room for exactly one more, at the end.
    EXPECT_TRUE(typeKey(keyboard, "z"));
    EXPECT_FALSE(typeKey(keyboard, "y"));
    EXPECT_EQ(keyboard.waiting.back(), "z");
    EXPECT_EQ(takeKey(keyboard), "b");
}

TEST(KeyboardBuffer, AnEmptyKeyIsNeverStored) {
    KeyboardBuffer keyboard;
    EXPECT_FALSE(typeKey(keyboard, KeyCode{}));
    EXPECT_TRUE(keyboard.waiting.empty());
    EXPECT_EQ(takeKey(keyboard), KeyCode{});
}

TEST(KeyboardBuffer, AWholeProgramTakesOnlyWhatTheBufferHeld) {
    // 20 'x' typed at once: 15 are kept and each moves the object once.
    std::string chord = "x";
    for (int i = 1; i < 20; ++i) chord += "&x";
    const HeadlessRun run = runHeadless("Enter " + chord + " Idle*30");
    EXPECT_EQ(run.platform->passes, 31u);
    float anchor = 0.0f;
    for (std::size_t i = 0; i < KeyboardBuffer::capacity; ++i) anchor += 0.1f;
    EXPECT_FLOAT_BITS(anchor, run.points.x[0]);
    EXPECT_TRUE(run.platform->keyboard.waiting.empty());
}
}  // namespace
