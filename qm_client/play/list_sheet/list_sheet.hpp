#pragma once

// qm_client/play/list_sheet holds the list sheets: the centred card in which the mailbox, the
// auction house and the flight destinations show the rows of the open play panel.
//
// The sheet has no model of its own: it places the panel's rows by their actions alone, every
// time it is asked, and never changes the play state. The drawing and the panels' hit test
// both lay it out from the same rows in the same frame, so a hit region always names a row.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/panels/canvas.hpp"
#include "qm_client/play/play.hpp"
#include "qm_client/ui/rect.hpp"

namespace qm::list_sheet {

using ui::Rect;

// How a hit region is drawn.
namespace style {
inline constexpr std::uint8_t kBarButton = 0;
inline constexpr std::uint8_t kBarButtonStrong = 1;  // take all, send
inline constexpr std::uint8_t kListRow = 2;          // also a page tab's region
inline constexpr std::uint8_t kListingRow = 3;
inline constexpr std::uint8_t kColumnButton = 4;  // bid, buy out, cancel inside a listing row
inline constexpr std::uint8_t kChip = 5;
inline constexpr std::uint8_t kFieldBox = 6;
inline constexpr std::uint8_t kSearchBox = 7;
inline constexpr std::uint8_t kReadingText = 8;
inline constexpr std::uint8_t kBarField = 10;  // the bid amount in the bottom bar
}  // namespace style

struct SheetHitRegion {
    std::uint64_t row = 0;  // index into the panel's rows
    Rect rect;
};

struct SheetItemStyle {
    std::uint8_t style = style::kListRow;
    // Bottom-bar items only: 1 for the bar field and the close button, 0 for the others.
    std::uint8_t extra = 0;
};

struct SheetTab {
    std::string label;
    Rect rect;
    std::uint8_t selected = 0;
};

struct ListSheetLayout {
    std::vector<SheetHitRegion> hits;  // one per visible row, by row number
    std::vector<SheetItemStyle> styles;  // one per hit region, in the same order
    std::vector<SheetTab> tabs;  // empty on the flight panel
    std::string title;
    Rect title_box;
    std::optional<std::string> overline;
    Rect overline_box;
    std::optional<std::string> message;
    Rect message_box;
    std::optional<std::string> empty_note;
    Rect empty_box;
    Rect header_box;  // the column header line of auction listings
    std::optional<std::array<float, 5>> columns;  // absent while no header shows
    // The same x positions whether the header shows or not: the listing rows keep drawing
    // their columns when the header has scrolled away.
    std::array<float, 5> column_x{};
    bool bottom_rule = false;
    float bottom_rule_y = 0.0f;
    Rect sheet_box;  // the card
    Rect list_box;   // the list's viewport
    bool purse_shown = false;
    float content_right = 0.0f;
    float bar_centre_y = 0.0f;  // of the first bottom-bar line
    float scale = 1.0f;  // u
};

struct LaidOutSheet {
    ListSheetLayout layout;
    // The available height over what one row needs with the header and the bar; below 1
    // when not even one row fits.
    float fill = 0.0f;
};

// The sheet of the open market or flight panel at exactly this scale.
LaidOutSheet layout(const play::Play& play, std::array<float, 2> view, float scale);

// The sheet laid out again at smaller scales, at most five times in all, until a row fits.
ListSheetLayout layout_fitted(const play::Play& play, std::array<float, 2> view, float scale);

// The opened letter's sender line; empty with no letter open.
std::string mail_from_text(const play::Play& play);

// Appends the sheet of the open market or flight panel to the canvas's frame, laid out for its
// viewport.
void draw(const play::Play& play, const panels::PanelCanvas& canvas, float scale);

}  // namespace qm::list_sheet
