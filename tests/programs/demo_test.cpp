// The demo: a key steps through the screen modes, and a run without keys ends on the screen of
// figures.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/harness.h"

void demo(Console&);

namespace {

TEST(Demo, KeysStepThroughModesWithTheirTextAndColours) {
    ProgramRun run(demo, script({"sleep 1", "snap m0", "key space", "sleep 1", "snap m1", "key space",
                                 "sleep 1", "snap m8", "key space", "sleep 1", "snap m9page0", "sleep 2",
                                 "snap m9", "key space", "sleep 1", "key space"}));
    EXPECT_EQ(run.how(), RunOutcome::ended) << run.message();
    // The machine starts in mode 0; the demo then sets each mode in turn.
    auto modes = run.events("mode");
    ASSERT_GE(modes.size(), 5u);
    modes.erase(modes.begin(), modes.end() - 5);
    const char* expected[] = {"\"mode\":0}", "\"mode\":1}", "\"mode\":8}", "\"mode\":9}", "\"mode\":12}"};
    for (int i = 0; i < 5; ++i) EXPECT_NE(modes[i].find(expected[i]), std::string::npos) << modes[i];

    // Every mode's title and Croatian letters, read back from the pixels in the graphics modes.
    EXPECT_EQ(run.text("m0", 1, 1, 8), "Način 0:");
    EXPECT_EQ(run.text("m0", 3, 3, 27), "Hrvatska slova: čćđšž ČĆĐŠŽ");
    EXPECT_EQ(run.text("m1", 1, 1, 8), "Način 1:");
    EXPECT_EQ(run.text("m1", 3, 1, 11), "čćđšž ČĆĐŠŽ");
    EXPECT_EQ(run.text("m8", 1, 1, 8), "Način 8:");
    EXPECT_EQ(run.text("m8", 9, 3, 27), "Hrvatska slova: čćđšž ČĆĐŠŽ");
    EXPECT_EQ(run.text("m9", 17, 3, 27), "Hrvatska slova: čćđšž ČĆĐŠŽ");

    // Each line in its own colour: the first line's "H" in colour 1 (mode 0) and 9 (mode 8).
    EXPECT_EQ(run.pixel("m8", 2 * 8 + 1, 2 * 8 + 3), 9);
    EXPECT_EQ(run.pixel("m8", 2 * 8 + 1, 8 * 8 + 3), 15);

    // Mode 9 shows page 0 while page 1 is drawn, then page 1.
    EXPECT_NE(run.row("m9page0", 3).find("stranica 0"), std::string::npos) << run.row("m9page0", 3);
    EXPECT_NE(run.row("m9", 1).find("stranica 1"), std::string::npos) << run.row("m9", 1);
}

TEST(Demo, WithoutKeysEndsOnTheFigures) {
    ProgramRun run(demo, "");
    EXPECT_EQ(run.how(), RunOutcome::stopped) << run.message();
    EXPECT_EQ(run.result().screen.mode, 12);
    EXPECT_EQ(run.text(17, 3, 16), "UKUPNO: 1234 kWh");

    struct Spot {
        int x, y, color;
        const char* what;
    };
    const Spot spots[] = {
        {10, 40, 15, "form grid, top left corner"},
        {310, 240, 15, "form grid, bottom right corner"},
        {30, 140, 15, "form grid, inner line 20 pixels in"},
        {210, 275, 15, "total box, bottom right"},
        {330, 165, 6, "gallows base"},
        {420, 165, 6, "gallows base, right end"},
        {450, 200, 1, "ticket frame, outer left side"},
        {455, 200, 1, "ticket frame, second outline"},
        {475, 180, 3, "tilted L, first stroke"},
        {480, 250, 0, "inside the ticket, below the letters"},
        {8, 388, 8, "grey digit field"},
        {40, 390, 3, "digit 0, top stroke"},
        {90, 390, 8, "digit 1, hidden move in the field's grey"},
        {102, 430, 3, "digit 1, its stroke"},
        {598, 470, 3, "digit 9, bottom stroke"},
    };
    for (const auto& spot : spots) EXPECT_EQ(run.pixel(spot.x, spot.y), spot.color) << spot.what;
}

}  // namespace
