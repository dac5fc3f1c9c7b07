// test-labels: screen_input
#include "qm_client/front/entry_field.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm::front {
namespace {

TEST(EntryField, InsertionsPastTheLimitAreRefusedWhole) {
    EntryField phone;
    phone.insert(std::string(60, '5'), field_max_length(kPhoneField));
    phone.insert("12345", field_max_length(kPhoneField));  // 65 bytes: nothing of it goes in
    EXPECT_EQ(phone.text, std::string(60, '5'));
    EXPECT_EQ(phone.caret, 60u);
    // 60 + 4 lands exactly on the limit of 64, which is still accepted.
    phone.insert("1234", field_max_length(kPhoneField));
    EXPECT_EQ(phone.text.size(), 64u);
    EXPECT_EQ(field_max_length(kEmailField), 320u);
    EXPECT_EQ(field_max_length(kCodeField), 128u);
}

TEST(EntryField, SelectAllThenTextOrDeletionReplacesTheField) {
    // The caret starts inside the old text; it must end behind the new text, at 3, not move on
    // from its old place.
    EntryField f{"old text", 3, true};
    f.insert("new", 320);
    EXPECT_EQ(f, (EntryField{"new", 3, false}));
    // With everything selected, both directions must empty the field and clear the selection.
    for (bool forward : {false, true}) {
        EntryField g{"abc", 1, true};
        if (forward) g.delete_forward(); else g.delete_back();
        EXPECT_EQ(g, EntryField{});
    }
    // An insertion longer than the limit leaves a selected field alone.
    EntryField h{"keep", 4, true};
    // Seven bytes against a limit of 5: text, caret and selection must all stay as they were.
    h.insert("toolong", 5);
    EXPECT_EQ(h, (EntryField{"keep", 4, true}));
}

TEST(EntryField, RefusedCharactersAreDroppedFromAnInsertion) {
    EntryField f;
    // The literal is split after each hex escape because an escape takes every hex digit that
    // follows; the "e" and "f" would otherwise become part of it.
    f.insert("ab\ncd\r\x7f" "e\xc2\x85" "f\t", 320);  // line breaks, DEL, U+0085, a tab
    EXPECT_EQ(f.text, "abcdef");
    EXPECT_EQ(f.caret, 6u);
    f.insert("\xff" "g", 320);  // a byte that is no UTF-8
    EXPECT_EQ(f.text, "abcdefg");
    // In whole mode a single refused character rejects the text instead of being dropped.
    EXPECT_FALSE(accepted_text("a\nb", true));
    EXPECT_EQ(accepted_text("a b", true), "a b");
}

TEST(EntryField, CaretAndDeletionsMoveByWholeCharacters) {
    EntryField f;
    // One byte for "a" and two for the accented letter put the caret at 3. Moving left must skip
    // both bytes of the letter, to 1.
    f.insert("a\xc3\xa9", 320);  // "aé"
    EXPECT_EQ(f.caret, 3u);
    f.caret_left();
    EXPECT_EQ(f.caret, 1u);
    f.caret_left();
    f.caret_left();
    EXPECT_EQ(f.caret, 0u);
    f.caret_right();
    f.caret_right();
    EXPECT_EQ(f.caret, 3u);
    f.caret_right();
    EXPECT_EQ(f.caret, 3u);
    f.delete_back();
    EXPECT_EQ(f.text, "a");
    // The caret is at 1 after the deletion, so the text becomes "a", four bytes, "b". Deleting
    // forward from 1 must take all four bytes and leave the caret in place.
    f.insert("\xf0\x9f\x8c\x8d" "b", 320);  // a four-byte character
    f.caret = 1;
    f.delete_forward();
    EXPECT_EQ(f.text, "ab");
    EXPECT_EQ(f.caret, 1u);
}

TEST(EntryField, EncodesEachCharacterLength) {
    struct Case {
        char32_t c;
        std::string bytes;
    };
    // One character for each branch of encode_char, from one byte to four.
    for (const Case& c : {Case{U'q', "q"}, Case{U'\u00e9', "\xc3\xa9"}, Case{U'\u20ac', "\xe2\x82\xac"},
                          Case{U'\U0001F30D', "\xf0\x9f\x8c\x8d"}}) {
        EXPECT_EQ(encode_char(c.c).view(), c.bytes);
    }
}

}  // namespace
}  // namespace qm::front
