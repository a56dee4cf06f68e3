// The text prompt: its box and colours, the line editor's keys, a text longer
// than the field, Esc as an empty answer, and the close key ending the program.
#include <gtest/gtest.h>

#include "platform/keys.h"
#include "screen_reading.h"
#include "test_support.h"
#include "ui/prompt.h"

namespace {

using memdisplay::pushKey;
using memdisplay::pushText;
using screen::showsText;

constexpr uint32_t kBlack = 0x000000, kFrame = 0x404040, kGrey = 0x808080, kInput = 0xC0C0C0, kInputBack = 0x000040;
const std::string kTitle = "    SAVE  - enter filename    ";

struct PromptTest : testing::Test {
    TestEditor t;
    Editor& e = t.editor;
    Display& d = t.display;
};

TEST_F(PromptTest, BoxTitleFrameAndField) {
    pushText(d, "ab");
    pushKey(d, Key::kEnter);
    EXPECT_EQ(askText(e, kTitle), "ab");
    EXPECT_TRUE(showsText(d, 7, 5, kTitle, kBlack, kGrey));
    EXPECT_TRUE(showsText(d, 9, 5, std::string(30, ' '), kBlack, kGrey));
    EXPECT_TRUE(showsText(d, 8, 5, " ", kBlack, kGrey));
    EXPECT_TRUE(showsText(d, 8, 34, " ", kBlack, kGrey));
    EXPECT_TRUE(showsText(d, 6, 4, std::string(32, ' '), kBlack, kFrame));
    EXPECT_TRUE(showsText(d, 10, 4, std::string(32, ' '), kBlack, kFrame));
    for (int row = 7; row <= 9; ++row) {
        EXPECT_TRUE(showsText(d, row, 4, " ", kBlack, kFrame));
        EXPECT_TRUE(showsText(d, row, 35, " ", kBlack, kFrame));
    }
    EXPECT_TRUE(showsText(d, 8, 6, "ab" + std::string(26, ' '), kInput, kInputBack));
}

TEST_F(PromptTest, CursorCellIsShownReversedWhileTyping) {
    pushText(d, "abc");
    pushKey(d, Key::kLeft);
    // The script runs out here: the window closes in the middle of the prompt.
    EXPECT_THROW(askText(e, kTitle), QuitRequest);
    EXPECT_TRUE(showsText(d, 8, 6, "ab", kInput, kInputBack));
    EXPECT_TRUE(showsText(d, 8, 8, "c", kInputBack, kInput)) << "the cursor stands on the c";
    EXPECT_TRUE(showsText(d, 8, 9, " ", kInput, kInputBack));
}

TEST_F(PromptTest, EditingKeys) {
    const struct {
        std::vector<std::string> keys;
        std::string answer;
    } cases[] = {
        {{"a", "b", "c", Key::kLeft, Key::kLeft, "X", Key::kEnd, "Z", Key::kHome, Key::kDelete, Key::kBackspace},
         "XbcZ"},
        {{"a", "b", Key::kBackspace, "c"}, "ac"},
        {{"a", Key::kRight, Key::kLeft, Key::kLeft, Key::kLeft, "b"}, "ba"},
        {{"a", "b", Key::kLeft, Key::kDelete, Key::kDelete}, "a"},
        {{"s", "u", "b", "/", "x", ".", "k", "v", Key::kF6, Key::kTab, "\x01"}, "sub/x.kv"},
        {{"a", "b", Key::kEsc}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        for (const std::string& key : c.keys) pushKey(d, key);
        pushKey(d, Key::kEnter);
        EXPECT_EQ(askText(e, kTitle), c.answer);
        EXPECT_EQ(memdisplay::pending(d), c.keys.size() && c.keys.back() == Key::kEsc ? 1u : 0u);
        while (memdisplay::pending(d) > 0) d.pollKey();
    }
}

TEST_F(PromptTest, LongTextScrollsInsideTheField) {
    const std::string name = "a-very-long-directory-name/and-a-long-model-file.kv";  // 51 characters
    pushText(d, name);
    pushKey(d, Key::kLeft);
    pushKey(d, Key::kEnter);
    EXPECT_EQ(askText(e, kTitle), name) << "the answer is not limited to the field";
    // Typing ran the field on to show the last 27 characters and the cursor cell;
    // stepping left within the field does not move it.
    EXPECT_TRUE(showsText(d, 8, 6, name.substr(name.size() - 27) + " ", kInput, kInputBack));
    EXPECT_TRUE(showsText(d, 9, 5, std::string(30, ' '), kBlack, kGrey)) << "nothing spills out of the box";

    pushText(d, name);
    pushKey(d, Key::kHome);
    pushKey(d, Key::kEnter);
    EXPECT_EQ(askText(e, kTitle), name);
    EXPECT_TRUE(showsText(d, 8, 6, name.substr(0, 28), kInput, kInputBack)) << "Home scrolls back";
}

}  // namespace
