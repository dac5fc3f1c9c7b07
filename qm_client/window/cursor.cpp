/*
 * Turns each pointer request into a small look, and that look into calls on the window.
 * set_request only records the desired look; apply acts on it, so a request shows at the next
 * apply. The look's equality and hash skip the same fields, because apply uses looks as cache keys
 * as well as to spot a change. cursor_picture stands apart from that state and renders a look into
 * pixels.
 */
#include "qm_client/window/cursor.hpp"

#include <algorithm>
#include <cmath>

#include "qm_render/front/cursor.hpp"

namespace qm::desktop {

namespace {

bool drawn(std::uint8_t shape) { return shape != kLookArrow && shape != kLookHidden && shape != kLookNothingApplied; }

std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

bool CursorLook::operator==(const CursorLook& other) const {
    if (shape != other.shape) return false;
    if (!drawn(shape)) return true;
    if (size != other.size || fill != other.fill || outline != other.outline) return false;
    // Only shapes 0 and 1 compare the variant, so shape 3 with variants 0 and 2 is one look and
    // one cache entry.
    return shape > 1 || variant == other.variant;
}

std::size_t CursorLookHash::operator()(const CursorLook& look) const {
    std::size_t h = look.shape;
    if (!drawn(look.shape)) return h;
    if (look.shape <= 1) h = h * 31 + look.variant;
    h = h * 131 + look.size;
    for (const auto c : look.fill) h = h * 257 + c;
    for (const auto c : look.outline) h = h * 257 + c;
    return h;
}

std::optional<CursorPicture> cursor_picture(const CursorLook& look) {
    const auto colour = [](const std::array<std::uint8_t, 3>& c) {
        return std::array<float, 4>{c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f};
    };
    cursor::CursorImage image =
        cursor::update(look.shape, look.variant, look.size, colour(look.fill), colour(look.outline), false);
    if (image.side > 65535) return std::nullopt;
    const auto spot = [&](float v) {
        // The last pixel is side - 1, so a hot spot of 40.2 in a 32-pixel image becomes 31; an
        // empty image gives 0.
        const float top = image.side == 0 ? 0.0f : static_cast<float>(image.side - 1);
        const float rounded = std::isnan(v) ? 0.0f : std::round(v);
        return static_cast<std::uint16_t>(std::clamp(std::clamp(rounded, 0.0f, 65535.0f), 0.0f, top));
    };
    return CursorPicture{std::move(image.pixels), image.side, {spot(image.hot_spot.x), spot(image.hot_spot.y)}};
}

CursorRequest CursorState::set_request(const CursorRequest& request, float scale) {
    CursorRequest none;
    none.shape = kCursorNoRequest;
    if (request.shape == kCursorNoRequest) {
        desired = CursorLook{kLookArrow};
        return none;
    }
    if (request.shape == kCursorSoftware) {
        desired = CursorLook{kLookHidden};
        return request;
    }
    const float scaled = std::round(scale * request.size);
    // NaN is tested first because clamp would pass it through to the integer cast. A size of 32 at
    // scale 1.5 gives 48, and 4 at scale 2 is raised to 12.
    const float size = std::isnan(scaled) ? 12.0f : std::clamp(scaled, 12.0f, 256.0f);
    desired = CursorLook{request.shape, request.variant, static_cast<std::uint16_t>(size),
                         {channel(request.fill[0]), channel(request.fill[1]), channel(request.fill[2])},
                         {channel(request.outline[0]), channel(request.outline[1]), channel(request.outline[2])}};
    return none;
}

void CursorState::apply(CursorWindow& window, bool inside) {
    CursorLook look{kLookArrow};
    if (inside && window.has_focus()) {
        if (!drawn(desired.shape)) {
            look = desired;
        } else {
            auto found = cache.find(desired);
            // A refused cursor is cached as an empty handle, so it is not requested again and the
            // arrow stays.
            if (found == cache.end()) found = cache.emplace(desired, window.make_cursor(desired)).first;
            if (found->second) look = desired;
        }
    }
    if (applied.shape != kLookNothingApplied && look == applied) return;
    if (look.shape == kLookArrow) {
        window.show_arrow();
        window.set_visible(true);
    } else if (look.shape == kLookHidden) {
        window.set_visible(false);
    } else {
        if (auto found = cache.find(look); found != cache.end() && found->second) window.show_cursor(found->second);
        window.set_visible(true);
    }
    applied = look;
}

}  // namespace qm::desktop
