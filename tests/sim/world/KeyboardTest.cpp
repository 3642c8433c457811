// The keyboard reads back what was pressed: a code the platform's query
// answers as "no such key" (outside 0..255) is no key to press either, not
// another key that shares its low byte.

#include "world/World.h"

#include <gtest/gtest.h>

namespace {

TEST(Keyboard, APressOfACodeOutsideTheKeyboardPressesNothing) {
    for (int vk : {356, -156, 256, 100 + 256 * 7}) {
        sim::Keyboard keys;
        keys.Press(vk);
        EXPECT_EQ(keys.Get(vk), 0u) << vk;
        EXPECT_EQ(keys.Get(vk & 255), 0u) << "pressing " << vk << " pressed " << (vk & 255);
        keys.Press(vk & 255);
        keys.Release(vk);
        EXPECT_EQ(keys.Get(vk & 255) & 0xFF00u, 0xFF00u)
            << "releasing " << vk << " let go of " << (vk & 255);
    }
}

TEST(Keyboard, APressSetsDownAndFlipsTheToggleOncePerPress) {
    sim::Keyboard keys;
    keys.Press(101);
    EXPECT_EQ(keys.Get(101), 0xFF81u);
    keys.Press(101); // still held: no second toggle
    EXPECT_EQ(keys.Get(101), 0xFF81u);
    keys.Release(101);
    EXPECT_EQ(keys.Get(101), 0x0001u);
    keys.Press(101);
    EXPECT_EQ(keys.Get(101), 0xFF80u);
}

} // namespace
