// test-labels: world_entry characters_panel faults
// The characters panel through the desktop's own input, drawn each frame as the walk's page
// frame draws it: a click on the new character's name field with characters listed above it,
// and the wheel over a deletion sheet drawn at a large text.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/desktop/testing/characters_list.hpp"
#include "qm_client/play/characters_panel.hpp"
#include "qm_client/play/deletion.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/desktop/world_input.hpp"
#include "qm_client/walk/testing/key_events.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::desktop {
namespace {

namespace we = window_event;

struct CharactersPointer : desktop_testing::CharactersListTest {
    // The characters panel before a character is in play, with these characters listed.
    void open(const std::vector<std::string>& names) { open_list(names); }

    // What the page frame does every frame: the panel drawn at the interface's text scale.
    void frame() override { play().draw_panel(screen, text_scale); }

    template <class Kind>
    std::optional<ui::Rect> rect_of(Kind kind) {
        frame();
        for (const auto& [row, rect] : play().panel_frame(screen, text_scale)) {
            if (row < play().rows.size() && play().rows[row].action == play::RowAction{kind}) return rect;
        }
        return std::nullopt;
    }

    void click(const ui::Rect& at) {
        send(we::PointerMoved{at.x + at.width / 2, at.y + at.height / 2});
        send(we::Button{MouseButton::left, true});
        send(we::Button{MouseButton::left, false});
    }
    void tap(std::string_view name, std::optional<std::string> text = std::nullopt) {
        send(walk_testing::key_event(name, true, std::move(text)));
        send(walk_testing::key_event(name, false));
    }
    void type(std::string_view letters) {
        for (const char c : letters) {
            const char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            tap(std::string("Key") + upper, std::string(1, c));
        }
    }
    std::vector<play_intent::Create> creates() {
        std::vector<play_intent::Create> out;
        for (const auto& a : play().pending_actions) {
            if (const auto* c = std::get_if<play_intent::Create>(&a.action)) out.push_back(*c);
        }
        return out;
    }
};

// The click hides the character rows above the field; the field keeps the focus, so Delete
// and Enter act on the name and not on the row that slid into the field's old place.
TEST_F(CharactersPointer, AClickOnTheNameFieldKeepsItsFocusOverTheListedCharacters) {
    struct Case {
        std::size_t characters;
        std::string_view before;  // typed before the click
        std::string_view after;   // typed after the click and its Delete
        std::string_view name;    // the name the create request carries
    };
    const Case cases[] = {{1, "", "Brin", "Brin"},
                          {2, "", "Brin", "Brin"},
                          {1, "Wrenn", "", "Wren"},
                          {2, "Wrenn", "", "Wren"},
                          {2, "Al", "dis", "Adis"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.characters << " characters, typed " << c.before << "|" << c.after);
        open(c.characters == 1 ? std::vector<std::string>{"Ada"} : std::vector<std::string>{"Ada", "Tobin"});
        const auto people = rect_of(play::row::PickPeople{3});
        ASSERT_TRUE(people.has_value());
        click(*people);
        ASSERT_EQ(play().people, 3);
        type(c.before);

        const auto field = rect_of(play::row::NameField{});
        ASSERT_TRUE(field.has_value());
        click(*field);
        ASSERT_EQ(play().editing, 1);
        ASSERT_FALSE(rect_of(PlayIntent{play_intent::Select{11}}).has_value()) << "the characters hide";
        ASSERT_LT(play().focus, play().rows.size());
        EXPECT_EQ(play().rows[play().focus].action, play::RowAction{play::row::NameField{}});

        // Delete at the field takes a letter back; it never opens the deletion sheet.
        tap("Delete");
        EXPECT_FALSE(play().pending_deletion.has_value());
        type(c.after);
        EXPECT_EQ(play().name, c.name);

        tap("Enter");
        const std::vector<play_intent::Create> sent = creates();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.front().name, c.name);
        EXPECT_EQ(sent.front().people, 3);
    }
}

// The sheet is drawn and hit at the interface's text scale; the wheel steps and stops by the
// same scale, so the end of its text comes into view.
TEST_F(CharactersPointer, TheWheelBringsTheEndOfALongDeletionTextIntoViewAtALargeText) {
    // A small window and the longest name make the text longer than the sheet.
    screen = {640.0f, 480.0f};
    text_scale = 1.5f;
    open({"Bartholomewsmith"});
    const auto remove = rect_of(play::row::DeleteCharacter{});
    ASSERT_TRUE(remove.has_value());
    click(*remove);
    ASSERT_TRUE(play().pending_deletion.has_value());
    play::deletion::apply_answer(play(), 0);  // the world lets it be deleted: the word is asked for
    ASSERT_EQ(play().pending_deletion->step, 1);
    frame();

    const float a = play::panel_text_scale(play(), screen, text_scale);
    const play::deletion::SheetLayout laid = play::deletion::sheet_layout(play(), screen, a);
    ASSERT_GT(laid.most_scroll, 44.0f * a) << "the text is longer than the sheet shows";

    const ui::Rect card{laid.card.x, laid.card.y, laid.card.width, laid.card.height};
    send(we::PointerMoved{card.x + card.width / 2, card.y + card.height / 3});
    send(we::Wheel{-1.0f, std::nullopt});
    EXPECT_FLOAT_EQ(play().pending_deletion->scroll, 44.0f * a) << "one line of the drawn text";
    for (int i = 0; i < 40; ++i) send(we::Wheel{-1.0f, std::nullopt});
    EXPECT_FLOAT_EQ(play().pending_deletion->scroll, laid.most_scroll);

    // The scrolled text's last line stands inside its clip, as the sheet is drawn.
    const play::deletion::SheetLayout shown = play::deletion::sheet_layout(play(), screen, a);
    const auto last = std::ranges::find_if(shown.texts.rbegin(), shown.texts.rend(),
                                           [](const front::FrontText& t) { return t.clip.has_value(); });
    ASSERT_NE(last, shown.texts.rend());
    EXPECT_LE(last->rect[1] + last->rect[3], (*last->clip)[1] + (*last->clip)[3] + 0.5f);
    EXPECT_FALSE(walk.input.pressed.contains(code(settings::Control::camera_distance))) << "the camera stayed";
}

}  // namespace
}  // namespace qm::desktop
