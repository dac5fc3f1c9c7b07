// test-labels: verification markers walk
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qm_client/walk/hud_view/world_labels.hpp"

namespace qm::walk_hud {
namespace {

// The player at (100, 10, 100) with the camera 6 m behind and 4 m above, looking along +x;
// labels a few metres ahead, side by side across the view.
WorldView view_ahead() {
    WorldView v;
    v.camera.eye = {94.0, 14.0, 100.0};
    v.camera.yaw = 0.0;
    v.camera.pitch = -std::atan2(4.0, 6.0);
    v.width = 1280;
    v.height = 720;
    v.player = {100.0, 10.0, 100.0};
    return v;
}

WorldLabel label_at(std::string name, double x, double z, bool current) {
    WorldLabel l;
    l.name = std::move(name);
    l.hint_key = "service_use_mailbox";
    l.position = {x, 10.0, z};
    l.is_current = current;
    return l;
}

std::vector<std::string> names_drawn(const front::FrontFrame& out) {
    std::vector<std::string> names;
    // Two lines a label: its name, then its hint or distance.
    for (std::size_t i = 0; i < out.texts.size(); i += 2) names.push_back(out.texts[i].text);
    return names;
}

TEST(LabelOverlap, ALabelOnOnePlacedBeforeIsLeftOutTheCurrentOneFirstThenTheNearest) {
    struct Case {
        const char* what;
        std::vector<WorldLabel> labels;
        std::vector<ui::Rect> occupied;
        std::vector<std::string> drawn;
    };
    const Case cases[] = {
        {"apart across the view: both", {label_at("Near", 106, 103, false), label_at("Far", 108, 96, false)}, {},
         {"Near", "Far"}},
        {"on each other: the nearer", {label_at("Far", 108, 100.4, false), label_at("Near", 106, 100, false)}, {},
         {"Near"}},
        {"on each other: the current one, though farther",
         {label_at("Near", 106, 100, false), label_at("Here", 108, 100.4, true)}, {}, {"Here"}},
        // A plate left out for the HUD takes no place from the next: the nearer's reaches
        // farther right, onto the HUD's box.
        {"the nearer under the HUD: the farther", {label_at("Near", 106, 100, false), label_at("Far", 108, 100.4, false)},
         {{670, 0, 40, 720}}, {"Far"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldView v = view_ahead();
        v.occupied = c.occupied;
        front::FrontFrame out;
        std::size_t drawn = 0;
        draw_world_labels(out, drawn, c.labels, v, 1.0f);
        EXPECT_EQ(names_drawn(out), c.drawn);
        EXPECT_EQ(drawn, c.drawn.size());
        // No plate on another.
        for (std::size_t i = 0; i < out.surfaces.size(); ++i) {
            for (std::size_t j = i + 1; j < out.surfaces.size(); ++j) {
                const front::Rect& a = out.surfaces[i].rect;
                const front::Rect& b = out.surfaces[j].rect;
                EXPECT_FALSE(a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3]);
            }
        }
    }
}

}  // namespace
}  // namespace qm::walk_hud
