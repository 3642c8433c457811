// Handles keep their kinds apart for any number of things: past the first
// 4095 of a kind a character's handle is still no car's, and a kind whose
// handles are all given out makes no more, with a fault naming the call.

#include "support/HostFixture.h"

#include "host/ScriptNatives.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korva_test {
namespace {

std::function<void()> g_script;

void Entry() {
    g_script();
    for (;;) {
        Wait(0);
    }
}

class HandleKindsTest : public ::testing::Test {
  protected:
    HandleKindsTest() {
        host_ = std::make_unique<sim::Host>();
        host_->UseEntry(Entry);
    }
    // Runs the script for its first frame; the host's fault, if any.
    std::string Run(std::function<void()> script) {
        g_script = std::move(script);
        host_->RunFrames(2);
        return host_->fault();
    }
    sim::World& world() { return host_->world(); }
    std::unique_ptr<sim::Host> host_;
};

// The characters a script made, each a handle. Kept outside the script: a
// script stopped by a fault never unwinds its stack.
std::vector<Char> g_made;

const std::vector<Char>& MakeChars(int n) {
    g_made.clear();
    for (int i = 0; i < n; ++i) {
        Char c = 0;
        CreateRandomChar(1.0f, 2.0f, 0.0f, &c);
        g_made.push_back(c);
    }
    return g_made;
}

TEST_F(HandleKindsTest, TheFirstOfEachKindKeepTheirHandlesAndLaterOnesKeepTheirKind) {
    world().EnterCar(false); // the first car: 0x2001
    std::vector<Char> chars;
    std::string fault = Run([&] { chars = MakeChars(4200); });
    ASSERT_EQ(fault, "");
    // The player's character is the first; the script's follow it.
    EXPECT_EQ(chars[0], 0x1002u);
    EXPECT_EQ(chars[4093], 0x1FFFu);
    EXPECT_EQ(chars[4094], 0x10000000u);
    EXPECT_EQ(chars[4199], 0x10000000u + 105);
    EXPECT_EQ(world().player_char().car, 0x2001u);
    for (Char c : chars) {
        ASSERT_EQ(world().FindChar(c)->handle, c);
        ASSERT_EQ(world().FindCar(c), nullptr) << c;
        ASSERT_EQ(world().FindBlip(c), nullptr) << c;
        ASSERT_EQ(world().FindGroup(c), nullptr) << c;
    }
    EXPECT_EQ(world().FindChar(0x2001), nullptr);
    EXPECT_EQ(world().FindChar(0x10000000u + 200), nullptr); // not given out yet
}

// The 4096th character the script made once had the first car's handle.
TEST_F(HandleKindsTest, ACharacterPassedAsACarIsAFaultNamingTheCall) {
    world().EnterCar(false);
    std::string fault = Run([] { SetCarCanBeDamaged(MakeChars(4096).back(), 0); });
    EXPECT_EQ(fault, "SetCarCanBeDamaged: unknown car handle " + std::to_string(0x10000001u));
}

TEST_F(HandleKindsTest, ACarPassedAsACharacterIsAFaultNamingTheCall) {
    world().EnterCar(false);
    std::string fault = Run([] {
        MakeChars(4096);
        IsCharOnFire(0x2001);
    });
    EXPECT_EQ(fault, "IsCharOnFire: unknown character handle 8193");
}

TEST_F(HandleKindsTest, AKindWhoseHandlesAreAllGivenOutMakesNoMore) {
    struct Case {
        sim::Thing kind;
        std::function<void()> make_two;
        const char* says;
    };
    const Case cases[] = {
        {sim::Thing::Char, [] { MakeChars(2); },
         "CreateRandomChar: every character handle has been given out"},
        {sim::Thing::Blip,
         [] {
             Blip b = 0;
             AddBlipForChar(sim::kFirstCharHandle, &b);
             AddBlipForChar(sim::kFirstCharHandle, &b);
         },
         "AddBlipForChar: every blip handle has been given out"},
    };
    for (const Case& c : cases) {
        host_.reset(); // one live host at a time
        host_ = std::make_unique<sim::Host>();
        host_->UseEntry(Entry);
        world().AssumeMade(c.kind, sim::kHandlesPerKind - 1);
        EXPECT_EQ(Run(c.make_two), c.says);
        // The last handle of the kind was given out, and is found.
        std::uint32_t last = sim::HandleOf(c.kind, sim::kHandlesPerKind - 1);
        EXPECT_EQ(last >> 28, static_cast<std::uint32_t>(c.kind));
        EXPECT_EQ(last & 0x0FFFFFFFu, 0x0FFFFFFFu);
        bool found = c.kind == sim::Thing::Char ? world().FindChar(last) != nullptr
                                                : world().FindBlip(last) != nullptr;
        EXPECT_TRUE(found);
    }
}

// Handles of things made before the ones a long session still holds read as
// things that are gone, as dropped records do.
TEST_F(HandleKindsTest, EarlierHandlesOfALongSessionReadAsGone) {
    world().AssumeMade(sim::Thing::Char, 100000);
    sim::Character* old = world().FindChar(0x1002);
    ASSERT_NE(old, nullptr);
    EXPECT_FALSE(old->exists);
    ASSERT_EQ(Run([] { MakeChars(1); }), "");
    EXPECT_EQ(world().chars.back().handle, sim::HandleOf(sim::Thing::Char, 100000));
}

} // namespace
} // namespace korva_test
