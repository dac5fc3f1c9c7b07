// The townsfolk panel's frame (rectangle, header, tabs, divider, the body's place) and its
// assembly (pinned or scrolling parts, reveal and clamp of the scroll, the layers moved and
// clipped into the canvas, the layout record for the next frame's input).

#include "qm_client/play/townsfolk/panel/panel.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "qm_client/hud/layout/frame.hpp"
#include "qm_client/hud/layout/side_panel.hpp"
#include "qm_client/play/characters_panel.hpp"
#include "qm_client/play/townsfolk/panel/regions.hpp"
#include "qm_client/play/townsfolk/panel/sections.hpp"
#include "qm_client/play/townsfolk/talk.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/ui/hit_regions.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_render/front/text.hpp"
#include "qm_render/front/text_chars.hpp"

namespace qm::townsfolk {

namespace {

namespace k = command_kind;
using panel::Geometry;
using panel::Section;

// Lays out and draws one frame of the panel in two passes, measuring first and placing afterwards.
// Header, body and footer are built with their y counted from their own top; their heights then
// settle the panel height and whether the header and footer stay pinned or scroll along. Only
// after that are layers and elements shifted to surface coordinates, clipped and emitted, which
// also fills the focus order and hit regions. The pass updates scroll offsets and one-shot flags
// in the townsfolk state and replaces its layout, so drawing is not read-only. The coin helper
// stands apart from this path and can measure without drawing.
std::string_view tab_key(TownsfolkTab t) {
    switch (t) {
        case tab::Quests: return "npc_quests";
        case tab::Shop: return "npc_shop";
        case tab::Talk: return "npc_talk";
        case tab::Shrine: return "service_shrine";
        default: return "npc_overview";
    }
}

// Elements live outside the canvas layer, so moving a layer does not carry them; whoever shifts
// the layer has to shift them by the same amount.
void move_elements(std::vector<PanelElement>& list, float dy) {
    for (PanelElement& e : list) e.y += dy;
}

// The x values are already surface coordinates, while y counts from the panel top, because the
// panel's final top may depend on this header's height.
struct Header {
    CanvasLayer layer;
    std::vector<PanelElement> elements;
    float bottom = 0.0f;  // the body top, relative to the panel top
};

// Stacks the parts downwards, each starting where the previous one ended, and returns them undrawn
// so that draw_panel can pin them or scroll them. Needs g.tab, the style and the content column to
// be set beforehand.
Header draw_header(const play::Play& p, const Geometry& g, std::uint8_t device_class) {
    const Townsfolk& t = p.townsfolk;
    const PanelStyle& s = g.style;
    const float u = s.u;
    Header h;
    float inset = device_class == hud_layout::kSystemSafeArea ? 16 * u : 20 * u;
    const float cx = g.content_x;
    const float cw = g.content_width;
    const float header_height = std::max(s.control, 28 * u);
    if (g.mode == 2) {
        // A centred handle from 8u to 12u below the top edge; the 20u inset that follows keeps the
        // first text clear of it.
        h.layer.box({cx + cw / 2 - 18 * u, 8 * u, 36 * u, 4 * u}, 2 * u, s.row_colour(9), kClear, 0.0f);
        inset = 20 * u;
    }
    // The square close button and an 8u gap are reserved at the right, so neither title nor
    // overline runs under it. The floor of 1 keeps the wrap width positive in a very narrow panel.
    const float available = std::max(cw - header_height - 8 * u, 1.0f);
    // The overline over the title, what the resident's plate says under its name.
    float title_y = inset;
    if (!p.overline.empty()) {
        front::FrontText& line = h.layer.text(text::upper_case(p.overline), {cx, inset, available, 1.35f * s.small},
                                              s.small, s.row_colour(6), text::FontChoice::InterSemiBold, false, 0);
        line.letter_spacing = 1.2f * u;
        title_y = inset + 1.35f * s.small + 2 * u;
    }
    std::string title = t.talk ? t.talk->name : strings::text(t.shrine_shown ? "service_shrine" : "townsfolk_services");
    const float title_size = 22 * u * s.t;
    // The extra 1 gives a title that fits some slack against wrapping at its own measured width. A
    // longer one is capped at the available width and its height is then measured over several
    // lines.
    const float title_w = std::min(text::measure_width(title, title_size, kTitleFont, 0.0f) + 1, available);
    const float title_h = text::measure_wrapped(title, title_w, title_size, kTitleFont, 0.0f);
    h.layer.text(std::move(title), {cx, title_y, title_w, title_h}, title_size, s.row_colour(5), kTitleFont, true, 0);
    float title_bottom = title_y + title_h;

    std::optional<std::string> pill;
    if (t.talk) {
        // A resident's label takes precedence over the shrine's faith. The range check means that
        // only the keys faith_1 to faith_3 can be asked for here.
        pill = strings::text("townsfolk_label");
    } else if (t.shrine_shown && p.market.shrine && p.market.shrine->faith >= 1 && p.market.shrine->faith <= 3) {
        pill = strings::text("faith_" + std::to_string(p.market.shrine->faith));
    }
    if (pill) {
        const float pw = text::measure_width(*pill, s.small, text::FontChoice::InterSemiBold, 0.0f) + 16 * u;
        const float ph = 4 * u + 1.35f * s.small;
        float px = cx + title_w + 8 * u;
        float py = title_y + (title_h - ph) / 2;
        // The pill sits beside the title if both fit, otherwise below it. With u = 1, a title of
        // 200 and a pill of 80 need 288; if 260 is available the pill drops to the left edge, and
        // title_bottom grows by its height plus 4 so that the next part clears it.
        if (8 * u + title_w + pw > available) {
            px = cx;
            py = title_y + title_h + 4 * u;
            title_bottom += 4 * u + ph;
        }
        h.layer.box({px, py, pw, ph}, ph / 2, s.row_colour(1), s.row_colour(8), u);
        h.layer.text(std::move(*pill), {px, py + 2 * u, pw, 1.35f * s.small}, s.small, s.row_colour(6),
                     text::FontChoice::InterSemiBold, false, 1);
    }

    PanelElement close;
    close.text = strings::text("hud_close");
    close.command = TownsfolkCommand::of(k::Close);
    close.x = cx + cw - header_height;
    close.y = inset;
    close.width = header_height;
    close.height = header_height;
    close.style = style::Toggle;
    close.selected = 25;
    h.elements.push_back(std::move(close));

    // Either column can be the taller one: a short title ends above the button's lower edge, a
    // wrapped title or dropped pill below it.
    float bottom = std::max(inset + header_height, title_bottom) + 10 * u;
    // The notice wraps inside 12u side padding, and its measured height pushes the tabs and the
    // body down, so walking out of reach changes the header height.
    if (t.talk && !t.talk->in_reach) {
        const std::string far = strings::with_name("townsfolk_far", t.talk->name);
        const float tw = std::max(cw - 24 * u, 1.0f);
        const float th = text::measure_wrapped(far, tw, s.body, text::FontChoice::InterMedium, 0.0f);
        h.layer.box({cx, bottom, cw, th + 12 * u}, kBoxRadius * u, s.row_colour(1), s.row_colour(13), u);
        h.layer.text(far, {cx + 12 * u, bottom + 6 * u, tw, th}, s.body, s.row_colour(13), text::FontChoice::InterMedium,
                     true, 0);
        bottom += th + 12 * u + 10 * u;
    }

    const std::vector<TownsfolkTab> tabs = available_tabs(p);
    // A lone tab offers no choice, so no row is drawn and the divider moves up.
    if (tabs.size() > 1) {
        const float tab_height = std::max(s.control, 1.35f * s.heading + 12 * u);
        bool ready = false;
        bool fresh = false;
        for (const ResidentQuest& q : t.quests) {
            ready = ready || q.status == 0;
            fresh = fresh || q.status == 1;
        }
        float x = 0.0f;
        float y = bottom;
        for (const TownsfolkTab id : tabs) {
            PanelElement e;
            e.text = strings::text(tab_key(id));
            const float label_w = text::measure_width(e.text, s.heading, text::FontChoice::InterBold, 0.0f);
            float key_w = 0.0f;
            if (id == tab::Quests && (ready || fresh)) {
                // One key stands for all quests: a single quest with status 0 gives '?', even if
                // others have status 1, which alone give '!'.
                e.key = ready ? U'?' : U'!';
                e.key_colour = s.row_colour(ready ? 10 : 13);
                e.key_filled = true;
                key_w = 6 * u + 1.4f * s.small;
            }
            float w = label_w + 1 + key_w;
            if (s.touch) w = std::max(w, s.control);
            // Tabs wrap onto further rows. With cw = 300 and u = 1, widths 120 and 150 end at 290
            // and share a row; the next tab would start at 310 and wraps. Requiring x > 0 keeps a
            // label wider than the row from leaving an empty row before it, and the 0.5 absorbs
            // rounding.
            if (x > 0 && x + w > cw + 0.5f) {
                x = 0.0f;
                y += tab_height;
            }
            e.command = TownsfolkCommand::with_byte(k::Tab, id);
            e.x = cx + x;
            e.y = y;
            e.width = w;
            e.height = tab_height;
            e.style = style::TabLabel;
            // Compares with the tab really being drawn, which can differ from the requested one
            // when that is unavailable.
            e.selected = id == g.tab ? 1 : 0;
            h.elements.push_back(std::move(e));
            x += w + 20 * u;
        }
        bottom = y + tab_height;
    }
    // The divider spans the whole panel, not just the content column, and occupies the last u of
    // the header's height.
    h.layer.box({g.panel_x, bottom - u, g.panel_width, u}, 0.0f, s.row_colour(8), kClear, 0.0f);
    h.bottom = bottom;
    return h;
}

// The layout the next frame's input tests.
struct Recorder {
    CanvasLayer canvas;
    TownsfolkPanelLayout layout;
};

}  // namespace

// Returns the width used, and a null layer makes it a pure measurement with the same arithmetic.
// 10005 splits into 1, 0 and 5 and shows 1 gold and 5 copper, since an empty part after the first
// is skipped. Zero and negative amounts show a single 0 copper. `cy` is the vertical centre of the
// text line and the coins.
float draw_coins(const PanelStyle& s, std::int64_t amount, float x, float cy, float z, CanvasLayer* layer) {
    const std::int64_t a = std::max<std::int64_t>(amount, 0);
    const std::array<std::int64_t, 3> parts{a / 10000, (a / 100) % 100, a % 100};
    const std::size_t first = a > 9999 ? 0 : parts[1] != 0 ? 1 : 2;
    const float start = x;
    const float d = 0.62f * z;
    bool any = false;
    for (std::size_t i = first; i < 3; ++i) {
        if (any && parts[i] < 1) continue;
        // The gap goes before each later part, so the returned width has no trailing space.
        if (any) x += 0.5f * z;
        const std::string digits = std::to_string(parts[i]);
        const float w = text::measure_width(digits, z, text::FontChoice::InterSemiBold, 0.0f) + 1;
        if (layer != nullptr) {
            layer->text(digits, {x, cy - 0.675f * z, w, 1.35f * z}, z, s.row_colour(5), text::FontChoice::InterSemiBold,
                        false, 0);
            layer->box({x + w + 3 * s.u, cy - d / 2, d, d}, d / 2, s.palette->coins[i], s.row_colour(8), 1.0f);
        }
        x += w + 3 * s.u + d;
        any = true;
    }
    return x - start;
}

front::FrontFrame draw_panel(play::Play& p, std::array<float, 2> size, float text_scale) {
    Townsfolk& t = p.townsfolk;
    t.drawn_size = size;
    t.drawn_text_scale = text_scale;
    const hud_layout::HudMetrics metrics = world_hud::compose_metrics(p, size, text_scale);
    const hud_layout::HudFrame hud = hud_layout::hud_frame(metrics);
    const hud_layout::SafeArea safe = hud_layout::safe_area(metrics);
    const bool day = p.hud.day;

    Geometry g;
    PanelStyle& s = g.style;
    s.palette = &panel_palette(day);
    s.u = hud.unit;
    s.t = hud.text_factor;
    const float u = s.u;
    // Panel widths grow with the square root of the text factor, slower than the text itself: a
    // factor of 1.44 widens them by 1.2. Factors below 1 do not narrow them.
    const float st = std::sqrt(std::max(s.t, 1.0f));
    s.heading = 15 * u * s.t;
    s.body = 13 * u * s.t;
    s.small = 12 * u * s.t;
    s.touch = metrics.input_kind == hud_layout::kTouch;
    s.control = s.touch ? 44 * metrics.ui_scale : 36 * u;
    s.row = std::max(s.control, 16 * u + 1.35f * s.heading);
    s.gap = 8 * u;
    g.input_kind = metrics.input_kind;
    g.device_class = metrics.device_class;
    g.surface_width = size[0];
    g.surface_height = size[1];

    const ui::Rect box = play::side_panel_of(p, metrics, size, text_scale).panel;
    // Mode 0 is a side panel, mode 1 a landscape panel and mode 2 a portrait sheet held to the
    // bottom edge. A square surface counts as landscape.
    g.mode = metrics.device_class != hud_layout::kSystemSafeArea ? 0 : size[1] > size[0] ? 2 : 1;
    if (g.mode == 0 && metrics.device_class == hud_layout::kDesktop) {
        g.panel_x = std::max(box.x, 28 * u);
        // The left edge may have been pushed right to 28u, so the width is limited by what remains
        // up to the box's right edge.
        g.panel_width = std::min(440 * u * st, box.x + box.width - g.panel_x);
        g.panel_top = box.y + 16 * u;
        g.panel_bottom = box.y + box.height;
        if (hud.bar) g.panel_bottom = std::min(g.panel_bottom, hud.bar->y - 8 * u);
    } else if (g.mode == 0) {
        g.panel_x = box.x;
        g.panel_width = std::min(540 * u * st, box.width);
        g.panel_top = box.y + 16 * u;
        g.panel_bottom = box.y + box.height;
    } else {
        g.panel_x = box.x;
        // With u = 1, a box 800 wide gives 432, one 500 wide gives the 320 minimum instead of 270,
        // and one narrower than 320 is filled completely.
        g.panel_width = g.mode == 1 ? std::min(std::max(0.54f * box.width, 320 * u), box.width) : box.width;
        g.panel_top = box.y;
        g.panel_bottom = box.y + box.height;
    }
    const float inset = metrics.device_class == hud_layout::kSystemSafeArea ? 16 * u : 20 * u;
    g.content_x = g.panel_x + inset;
    g.content_width = std::max(g.panel_width - 2 * inset, 1.0f);
    g.detail_width = 340 * u * st;
    // The detail card stands to the right of the panel after a 12u gap, so its width cannot exceed
    // the room left there.
    if (g.mode == 1) g.detail_width = std::min(g.detail_width, box.x + box.width - (g.panel_x + g.panel_width + 12 * u));
    const std::vector<TownsfolkTab> tabs = available_tabs(p);
    // The fallback applies to this frame alone; t.tab keeps the requested value, which takes
    // effect again once that tab is available.
    g.tab = std::ranges::find(tabs, t.tab) != tabs.end() ? t.tab : tab::Overview;

    Header chrome = draw_header(p, g, metrics.device_class);
    const float body_top = chrome.bottom;
    Section foot = panel::footer(p, g);
    const float F = foot.height;
    std::optional<panel::TranscriptLayer> transcript;
    Section body;
    if (g.tab == tab::Talk) {
        // Only the talk body can supply a transcript. With the keyboard open it stays empty, and
        // the transcript steps below are skipped.
        body = t.keyboard_open ? panel::keyboard_body(p, g) : panel::talk_body(p, g, transcript);
    } else if (g.tab == tab::Overview) {
        body = panel::overview_body(p, g);
    } else if (g.tab == tab::Quests) {
        body = panel::quests_body(p, g);
    } else if (g.tab == tab::Shop) {
        body = panel::shop_body(p, g);
    } else if (g.tab == tab::Shrine) {
        body = panel::shrine_body(p, g);
    }
    float P = body.height;

    float H = std::max(g.panel_bottom - g.panel_top, 1.0f);
    const float content_end = body_top + P + F;
    if (g.mode == 0) {
        if (t.talk || t.shrine_shown) {
            // Conversations and shrines keep a steady height of at least 640u where there is room.
            // With u = 1, text factor 1 and 900 available, content of 500 gives 640 and content of
            // 800 gives 800; with 600 available the result is 600.
            H = std::min(H, std::max(std::min(content_end, H), 640 * u * std::max(s.t, 1.0f)));
        } else {
            H = std::min(H, content_end);
        }
    } else if (g.mode == 2) {
        // The sheet takes at least 72% of the surface, or more if header, footer and up to 220u of
        // body need it, within the room available. Its bottom stays fixed, so the top has to be
        // recomputed from the height.
        H = std::min(H, std::max(0.72f * size[1], body_top + F + std::min(P, 220 * u * s.t)));
        g.panel_top = g.panel_bottom - H;
    }
    // Pinning needs at least 96u of body, scaled with the text, between header and footer. With a
    // header of 120, a footer of 60 and both scales 1, a panel lower than 276 scrolls everything
    // together. Body coordinates then start at the panel top, hence the shift by body_top.
    const bool scrolling = H < body_top + F + 96 * u * s.t;
    float view_top = 0.0f;
    float V = 0.0f;
    if (scrolling) {
        body.layer.move(0.0f, body_top);
        move_elements(body.elements, body_top);
        if (transcript) transcript->top += body_top;
        view_top = g.panel_top;
        V = H;
    } else {
        view_top = g.panel_top + body_top;
        V = std::max(H - body_top - F, 1.0f);
    }
    if (transcript) {
        // Must run once V is known and before anything uses P below, as placing the transcript can
        // change the body's height.
        panel::place_transcript(body, *transcript, g, V, scrolling ? body_top : 0.0f);
        P = body.height;
    }

    Recorder out;
    TownsfolkPanelLayout& layout = out.layout;
    float content_height = P;
    const float footer_in_body = body_top + P;
    if (scrolling) {
        body.layer.append(std::move(chrome.layer));
        chrome.layer = {};
        foot.layer.move(0.0f, footer_in_body);
        body.layer.append(std::move(foot.layer));
        foot.layer = {};
        content_height = body_top + P + F;
    }
    // Added first so that everything else lies above it. The canvas keeps boxes in a vector, so
    // this reference has to be used before another box is added.
    front::FrontSurface& background =
        out.canvas.box({g.panel_x, g.panel_top, g.panel_width, H}, kPanelRadius * u, s.row_colour(0), s.row_colour(4), u);
    background.shadow = s.palette->shadow;

    // These rectangles are in content coordinates, without scroll, and must be taken before the
    // elements are moved to the surface. The focus reveal below searches them.
    for (const PanelElement& e : body.elements) layout.content_rects.push_back({e.command, {e.x, e.y, e.width, e.height}});
    if (transcript) {
        layout.content_rects.push_back({TownsfolkCommand::of(k::Transcript),
                                        {g.content_x, transcript->top, g.content_width, transcript->view_height}});
    }
    // Header and footer can be scrolled out of view only in this case; pinned, they need no reveal
    // and are left out.
    if (scrolling) {
        for (const PanelElement& e : chrome.elements) layout.content_rects.push_back({e.command, {e.x, e.y, e.width, e.height}});
        for (const PanelElement& e : foot.elements) {
            layout.content_rects.push_back({e.command, {e.x, e.y + footer_in_body, e.width, e.height}});
        }
    }
    float scroll = t.body_scroll;
    // The flag is cleared even if nothing has focus or the focused command is not found, so a
    // request lasts for one frame and later manual scrolling is not pulled back.
    if (std::exchange(t.reveal_focus, false) && !t.focus.none()) {
        const auto found = std::ranges::find_if(layout.content_rects,
                                                [&](const TownsfolkHitRegion& r) { return r.command == t.focus; });
        if (found != layout.content_rects.end()) {
            const ui::Rect& r = found->rect;
            if (scroll > r.y) {
                scroll = r.y;
            } else if (r.y + r.height > scroll + V) {
                // Scrolls just far enough to show the lower edge. With V = 300, an item 40 high at
                // 350 gives 90; one 400 high at 350 gives 350, because showing its top matters
                // more than showing its end.
                scroll = std::min(r.y, r.y + r.height - V);
            }
        }
    }
    scroll = std::min(std::max(scroll, 0.0f), std::max(0.0f, content_height - V));
    // A NaN passes through the min and max above unchanged, so it is reset here before being
    // stored for the next frame.
    if (!std::isfinite(scroll)) scroll = 0.0f;
    t.body_scroll = scroll;

    if (!scrolling) {
        chrome.layer.move(0.0f, g.panel_top);
        out.canvas.append(std::move(chrome.layer));
        foot.layer.move(0.0f, g.panel_top + H - F);
        out.canvas.append(std::move(foot.layer));
    }
    const Clip body_clip{true, {g.content_x, view_top, g.content_width, V}};
    // The one mapping from content to surface: y + view_top - scroll. Body elements, the
    // transcript and a scrolling header or footer use the same offset and must stay in step with
    // it.
    body.layer.move(0.0f, view_top - scroll);
    parts::clip_items_to_rect(std::move(body.layer), out.canvas, body_clip);

    // Tabs enter the focus order first, although they are drawn last. The order after them is
    // transcript, body, footer, then Close.
    for (const PanelElement& e : chrome.elements) {
        if (e.style == style::TabLabel && e.interactive) layout.focus_order.push_back(e.command);
    }
    if (transcript) {
        const float top = transcript->top + (view_top - scroll);
        const float most = std::max(0.0f, transcript->content_height - transcript->view_height);
        // A one-shot jump to the newest end of the transcript; without it the previous offset is
        // kept and clamped to the current content.
        if (std::exchange(t.stick_to_bottom, false)) t.transcript_scroll = most;
        t.transcript_scroll = std::clamp(std::isfinite(t.transcript_scroll) ? t.transcript_scroll : 0.0f, 0.0f, most);
        // The transcript may itself be partly scrolled out of the body, so its visible part is the
        // overlap of both views, with a height of zero when they do not meet.
        const float clip_top = std::max(top, view_top);
        const float clip_bottom = std::min(top + transcript->view_height, view_top + V);
        const ui::Rect view{g.content_x, clip_top, g.content_width, std::max(clip_bottom - clip_top, 0.0f)};
        transcript->items.move(g.content_x, top - t.transcript_scroll);
        parts::clip_items_to_rect(std::move(transcript->items), out.canvas, Clip{true, view});
        layout.transcript_present = true;
        layout.transcript_view = view;
        layout.transcript_content_height = transcript->content_height;
        layout.focus_order.push_back(TownsfolkCommand::of(k::Transcript));
        if (t.focus.kind == k::Transcript && !s.touch) {
            out.canvas.box(view, kBoxRadius * u, kClear, s.row_colour(10), 2 * u);
        }
    }
    ElementSink sink{out.canvas, layout.focus_order, layout.hit_regions};
    // Has to be called after y is final and before the element is moved into draw_element, since
    // it records the field's surface rectangle.
    const auto note_field = [&](const PanelElement& e) {
        if (e.interactive && e.command.kind == k::FocusInput) {
            layout.input_field_present = true;
            layout.input_field = {e.x, e.y, e.width, e.height};
        }
    };
    for (PanelElement& e : body.elements) {
        e.y += view_top - scroll;
        note_field(e);
        draw_element(std::move(e), body_clip, s, t.focus, sink);
    }
    for (PanelElement& e : foot.elements) {
        e.y += scrolling ? footer_in_body + view_top - scroll : g.panel_top + H - F;
        note_field(e);
        // A pinned footer lies outside the body view, so it gets a disabled clip; the body's clip
        // would cut it away.
        draw_element(std::move(e), scrolling ? body_clip : Clip{}, s, t.focus, sink);
    }
    std::vector<TownsfolkCommand> scratch;
    for (PanelElement& e : chrome.elements) {
        e.y += scrolling ? view_top - scroll : g.panel_top;
        const bool tab_label = e.style == style::TabLabel;
        // The tabs' focus entries were already added above, so the ones recorded here go to a
        // scratch list; otherwise each tab would be a focus stop twice. Their hit regions are
        // still kept.
        ElementSink chrome_sink{out.canvas, tab_label ? scratch : layout.focus_order, layout.hit_regions};
        draw_element(std::move(e), scrolling ? body_clip : Clip{}, s, t.focus, chrome_sink);
    }
    layout.body_view = body_clip.rect;
    layout.body_content_height = content_height;
    layout.unit = u;

    front::FrontFrame frame;
    frame.viewport = {size[0], size[1]};
    frame.safe_insets = {safe.top, safe.right, safe.bottom, safe.left};
    frame.day = day;
    frame.world_style = true;
    frame.text_scale = text_scale;
    frame.scene = 5;
    frame.backdrop_alpha = 0.0f;
    frame.ornament_alpha = 0.0f;
    frame.keep_picture = true;
    frame.reduced_motion = p.hud.reduced_motion;
    frame.tv = metrics.device_class == hud_layout::kTv;
    frame.surfaces = std::move(out.canvas.boxes);
    frame.texts = std::move(out.canvas.texts);
    frame.marks = std::move(out.canvas.icons);

    // The sell grid goes over everything; its focus entries come before the first Close, its
    // regions after all others so that they win the hit test.
    const panel::GridPlace place = panel::grid_place(p, g);
    if (place != panel::GridPlace::None) {
        // Beside the panel the card matches the panel's top and height; otherwise it covers
        // exactly the visible body area, leaving a pinned header and footer uncovered.
        const ui::Rect card = place == panel::GridPlace::Beside
                                  ? ui::Rect{panel::beside_x(g).value_or(g.panel_x), g.panel_top, g.detail_width, H}
                                  : ui::Rect{g.content_x, view_top, g.content_width, V};
        std::vector<TownsfolkCommand> grid_focus;
        // Receives the frame rather than the canvas, whose lists have been moved out by now, so
        // the grid's items follow the panel's.
        panel::draw_sell_grid(panel::sell_grid(p, g, card), g, day, t.focus, frame, grid_focus, layout.hit_regions);
        const auto close = std::ranges::find(layout.focus_order, TownsfolkCommand::of(k::Close));
        layout.focus_order.insert(close, grid_focus.begin(), grid_focus.end());
    }
    // The regions must be derived before the layout is moved into the state on the next line.
    frame.hit_regions = frame_regions(layout);
    t.layout = std::move(layout);
    return frame;
}

// Keeps the order of the layout's regions, because overlapping ones are decided by which comes
// last. Only the text input command yields a text field region; other commands yield buttons.
std::vector<front::HitRegion> frame_regions(const TownsfolkPanelLayout& layout) {
    std::vector<front::HitRegion> out;
    out.reserve(layout.hit_regions.size());
    for (const TownsfolkHitRegion& r : layout.hit_regions) {
        const std::uint8_t kind = r.command.kind == k::FocusInput ? ui::kRegionTextField : ui::kRegionButton;
        out.push_back({{r.rect.x, r.rect.y, r.rect.width, r.rect.height}, kind, 0});
    }
    return out;
}

// A closed panel yields no frame and leaves the state untouched, so the layout of the last drawn
// frame remains stored; callers should check panel_open before relying on it.
std::optional<front::FrontFrame> panel_frame(play::Play& p, std::array<float, 2> size, float text_scale) {
    if (!p.townsfolk.panel_open) return std::nullopt;
    return draw_panel(p, size, text_scale);
}

}  // namespace qm::townsfolk
