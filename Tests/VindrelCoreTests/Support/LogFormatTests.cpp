#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "VindrelCore/Support/LogFormat.hpp"

using namespace vindrel;

TEST(LogFormatTests, RendersEachConversionFromItsTypedArgument) {
    const std::int32_t pid = -7;
    const std::int64_t window = -1;
    const std::uint64_t generation = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(LogFormat::render("request=%{public}s pid=%d window=%ld gen=%llu ok=%{bool}d ms=%f u=%u",
                                {"A-B", pid, window, generation, true, 12.5, 3u}),
              "request=A-B pid=-7 window=-1 gen=18446744073709551615 ok=true ms=12.500000 u=3");
    EXPECT_EQ(LogFormat::render("%{bool}d %f %f", {false, 0.0000004, -1.0}), "false 0.000000 -1.000000");
    EXPECT_EQ(LogFormat::render("in %{public}f seconds", {0.25}), "in 0.250000 seconds");
    EXPECT_EQ(LogFormat::render("100%% sure", {}), "100% sure");
}

TEST(LogFormatTests, TextIsNeverReadAsAPatternAndMistakesStayVisible) {
    // A hostile text argument carries conversions of its own: they stay literal and consume nothing.
    EXPECT_EQ(LogFormat::render("stage=%{public}s n=%d", {"%d%s%n", 4}), "stage=%d%s%n n=4");
    // Wrong kinds, missing arguments and unknown conversions render as a marker, never crash.
    EXPECT_EQ(LogFormat::render("%{public}s %d %x %f", {5, "text"}), "<?> <?> <?>x <?>");
    EXPECT_EQ(LogFormat::render("end %", {}), "end <?>");
    EXPECT_EQ(LogFormat::render("%f %f", {std::nan(""), std::numeric_limits<double>::infinity()}), "nan inf");
}
