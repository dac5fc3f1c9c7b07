/*
 * Runs the interactive HUD review as event-driven state held in a ReviewApp. run_app_event sorts
 * each loop event to the resume or window handlers; a key press edits the case, theme, weather or
 * metrics, and refresh_title then pushes title and size to the window and raises the redraw flag.
 * That flag reaches the loop once, after the handler returns, so drawing happens later, when
 * RedrawRequested arrives. Window and renderer exist only after a resume that made both; before
 * that, keys still change the options but nothing is shown. Handlers store a failure in app.error
 * before asking the loop to exit.
 */
#include "qm_client/hud/review/app.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include "qm_client/hud/review/cases.hpp"
#include "qm_client/hud/review/frame.hpp"
#include "qm_client/hud/review/scene.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::review {

namespace {

namespace we = desktop::window_event;

// Replaces the whole metrics, so text scale, input kind and chat edits made on the previous case
// are lost. The weather is left as it was.
void select_case(ReviewApp& app, std::size_t index) {
    app.case_index = index;
    const InteractiveMetrics chosen = interactive_metrics(index);
    app.metrics = chosen.metrics;
    app.day = chosen.day;
}

void on_key(ReviewApp& app, desktop::ActiveLoop& loop, const we::Key& key) {
    if (!key.pressed || key.repeat) return;
    if (key.key == desktop::NamedKey::escape) {
        loop.exit();
        return;
    }
    if (key.key == desktop::NamedKey::left) {
        // Adding the count before subtracting keeps the unsigned index from wrapping below zero:
        // with 8 cases, index 0 gives (0 + 7) % 8 = 7.
        select_case(app, (app.case_index + kInteractiveCaseCount - 1) % kInteractiveCaseCount);
    } else if (key.key == desktop::NamedKey::right) {
        select_case(app, (app.case_index + 1) % kInteractiveCaseCount);
    } else {
        // The key's text wins over its plain character. Lowering the case below makes T and t the
        // same option, and the unsigned char cast keeps negative char values out of tolower, where
        // they are undefined.
        std::string text = key.text.value_or(key.character);
        // Only a single character counts; a composed key changes nothing.
        const char c = text.size() == 1 ? static_cast<char>(std::tolower(static_cast<unsigned char>(text[0]))) : '\0';
        hud_layout::HudMetrics& m = app.metrics;
        switch (c) {
            case '+':
            case '=': m.text_scale = std::min(m.text_scale + 0.25f, 2.0f); break;
            case '-': m.text_scale = std::max(m.text_scale - 0.25f, 0.75f); break;
            case 'c': {
                const bool open = !chat_flags(m).open;
                set_chat_flags(m, {open, false, false});
                break;
            }
            case 'i': m.input_kind = static_cast<std::uint8_t>((m.input_kind + 1) % 4); break;
            case 't': app.day = !app.day; break;
            case 'w': app.weather = (app.weather + 1) % kWeathers.size(); break;
            default: break;
        }
    }
    refresh_title(app);
}

void redraw(ReviewApp& app, desktop::ActiveLoop& loop) {
    if (!app.renderer) return;
    world_hud::WorldHudState state = sample_scene(app.metrics);
    apply_scene_value(state, "sky", kWeathers[app.weather]);
    // A copy, so that nothing done to the metrics while the frame is built can reach the options
    // in app.
    hud_layout::HudMetrics metrics = app.metrics;
    const front::FrontFrame frame = scene_frame(metrics, app.day, state);
    // Only an error ends the loop; a false result means that no image was available, and the frame
    // is simply skipped.
    if (auto presented = app.renderer->present(frame); !presented) {
        app.error = std::move(presented.error());
        loop.exit();
    }
}

}  // namespace

ReviewApp start_app(MakeWindow make_window, MakeRenderer make_renderer) {
    ReviewApp app;
    select_case(app, 0);
    app.weather = 0;
    app.make_window = std::move(make_window);
    app.make_renderer = std::move(make_renderer);
    return app;
}

std::string review_title(const ReviewApp& app) {
    static constexpr std::string_view kInputs[] = {"hud_review_keyboard", "hud_review_gamepad", "hud_review_remote",
                                                   "hud_review_touch"};
    const std::string_view name = interactive_cases()[app.case_index % kInteractiveCaseCount].name;
    const std::string theme = strings::text(app.day ? "theme_day" : "theme_night");
    char scale[32];
    std::snprintf(scale, sizeof scale, "%.2f", static_cast<double>(app.metrics.text_scale));
    const std::string input = strings::text(kInputs[app.metrics.input_kind % 4]);
    const std::string chat = strings::text(chat_flags(app.metrics).open ? "hud_review_chat_open" : "hud_review_chat_quiet");
    const std::string weather = strings::text("hud_weather_" + std::string(kWeathers[app.weather % kWeathers.size()]));
    return strings::text_with("hud_review_title", {{"case", name},
                                                   {"theme", theme},
                                                   {"scale", scale},
                                                   {"input", input},
                                                   {"chat", chat},
                                                   {"weather", weather}});
}

std::uint32_t whole_pixels(float length) {
    if (!(length > 0)) return 0;  // negatives and NaN
    // The bound is 2^32, which a float holds exactly, so every value that gets past this test fits
    // the cast; converting a larger one would be undefined.
    if (length >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(length);
}

void refresh_title(ReviewApp& app) {
    if (!app.window) return;
    app.window->set_title(review_title(app));
    app.window->request_inner_size(whole_pixels(app.metrics.size[0]), whole_pixels(app.metrics.size[1]));
    app.redraw = true;
}

void window_event(ReviewApp& app, desktop::ActiveLoop& loop, const desktop::WindowEvent& event) {
    if (const auto* resized = std::get_if<we::Resized>(&event)) {
        // A side reported as 0 is raised to 1, so the renderer is never given an empty surface
        // size.
        if (app.renderer) app.renderer->resize(std::max(resized->width, 1u), std::max(resized->height, 1u));
    } else if (std::holds_alternative<we::CloseRequested>(event)) {
        loop.exit();
    } else if (const auto* key = std::get_if<we::Key>(&event)) {
        on_key(app, loop, *key);
    } else if (std::holds_alternative<we::RedrawRequested>(event)) {
        redraw(app, loop);
    }
}

void resumed(ReviewApp& app, desktop::ActiveLoop& loop) {
    if (app.window) return;
    if (!app.make_window || !app.make_renderer) {
        app.error = "no window for the HUD review";
        loop.exit();
        return;
    }
    auto window = app.make_window(strings::text("hud_review"), 1920, 1080);
    if (!window) {
        app.error = std::move(window.error());
        loop.exit();
        return;
    }
    // The renderer is sized from what the window reports, which may differ from the size asked
    // for.
    const auto [width, height] = (*window)->inner_size();
    auto renderer = app.make_renderer(**window, width, height);
    if (!renderer) {
        app.error = std::move(renderer.error());
        loop.exit();
        return;
    }
    // Stored only once both makers have succeeded, so a failed resume leaves app with neither.
    app.renderer = std::move(*renderer);
    app.window = std::move(*window);
    refresh_title(app);
}

void run_app_event(ReviewApp& app, desktop::ActiveLoop& loop, const desktop::LoopEvent& event) {
    if (std::holds_alternative<desktop::loop_event::Resumed>(event)) {
        resumed(app, loop);
    } else if (const auto* window = std::get_if<desktop::loop_event::Window>(&event)) {
        window_event(app, loop, window->event);
    } else {
        return;
    }
    // The exchange clears the flag even when the loop is exiting, so a request is never carried
    // over to a later event.
    if (std::exchange(app.redraw, false) && !loop.exiting()) loop.request_redraw();
}

void loop_exiting(ReviewApp& app) {
    // The renderer was made from a plain reference to the window, so it must be gone first.
    app.renderer.reset();
    app.window.reset();
}

}  // namespace qm::review
