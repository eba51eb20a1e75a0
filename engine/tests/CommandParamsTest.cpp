// Tests of command parameters: item texts, refused values and full-width addresses.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "engine/CommandParams.h"
#include "engine/QDRNV.h"
#include "platform/core/VxError.h"

namespace vorlix::engine {
namespace {

// Add with an int64 writes "-1", and AddReal writes 1e-5 as "1E-5", independent of the locale.
// List items are joined with ',' and items with ';'. A space inside a list item is kept, and an
// empty CommandParams gives empty text and no error.
TEST(CommandParams, ItemsAreJoinedWithoutLocale) {
    CommandParams params;
    params.Add("driver", "Simulation").Add("track", std::int64_t{-1}).AddReal("samplerate", 44100.5);
    params.AddReal("gain", 1e-5).AddList("output", std::vector<int>{0, 1, 2}).AddList("names", std::vector<std::string>{"a b", "c"});
    EXPECT_EQ(params.Text(), "driver=Simulation;track=-1;samplerate=44100.5;gain=1E-5;output=0,1,2;names=a b,c");
    EXPECT_EQ(params.Error(), "");
    EXPECT_EQ(CommandParams().Text(), "");
}

// A ';' in a value would start a new key in the command text, and a ',' or ';' in a list item
// would split the list. Each case expects Error() to name the refused key even when a valid item
// came first.
TEST(CommandParams, ValuesThatWouldSplitTheCommandAreRefused) {
    struct Case {
        CommandParams params;
        const char* error;
    };
    const Case cases[] = {
        {CommandParams().Add("driver", "Sim;force=1"), "value of 'driver' contains ';'"},
        {CommandParams().Add("a", "ok").Add("logfile", "/tmp/x;y"), "value of 'logfile' contains ';'"},
        {CommandParams().AddList("names", std::vector<std::string>{"a", "b,c"}),
         "invalid character in sound command parameter 'names'"},
        {CommandParams().AddList("names", std::vector<std::string>{"a;b"}),
         "invalid character in sound command parameter 'names'"},
    };
    for (const auto& c : cases) {
        // The text is printed only as context when a case fails.
        EXPECT_EQ(c.params.Error(), c.error) << c.params.Text();
    }
}

TEST(CommandParams, AddressesTravelAsFullWidthUnsignedDecimal) {
    const std::uintptr_t high = std::numeric_limits<std::uintptr_t>::max() - 7;
    // max - 7 prints as 18446744073709551608, so this expectation holds only where uintptr_t is 64
    // bits wide.
    EXPECT_EQ(CommandParams().AddAddress("data", high).Text(), "data=18446744073709551608");
    std::uintptr_t address = 0;
    // AddressToText and ParseAddress must round-trip both the near-maximum value and a real stack
    // address.
    ASSERT_TRUE(ParseAddress(AddressToText(high), address));
    EXPECT_EQ(address, high);
    const int local = 0;
    const auto pointer = reinterpret_cast<std::uintptr_t>(&local);
    ASSERT_TRUE(ParseAddress(AddressToText(pointer), address));
    EXPECT_EQ(address, pointer);
    // Refused inputs are empty text, zero, a sign, a trailing letter, a leading space, 2^64 (one
    // above the maximum) and a 21-digit number.
    for (const char* bad : {"", "0", "-5", "+5", "12a", " 12", "18446744073709551616", "123456789012345678901"}) {
        EXPECT_FALSE(ParseAddress(bad, address)) << bad;
    }
}

TEST(GetHanningValue, RisingHalfOfAHannWindow) {
    // At the ends, index 0 gives 0 and index n gives 1, and halfway gives 0.5. A length of 0
    // throws VxError, whose text is compared verbatim.
    EXPECT_EQ(GetHanningValue(0, 10), 0.0);
    EXPECT_EQ(GetHanningValue(10, 10), 1.0);
    EXPECT_NEAR(GetHanningValue(5, 10), 0.5, 1e-15);
    try {
        GetHanningValue(1, 0);
        FAIL() << "no exception";
    } catch (const platform::VxError& e) {
        EXPECT_STREQ(e.what(), "invalid window lenght passed to GetHanningValue");
    }
}

}  // namespace
}  // namespace vorlix::engine
