/*
 * Turns a command line into one rendered frame and saves it as a PNG. parse_arguments fills a
 * ShotOptions, read_pack may replace the planet radius in it, and take_shot consumes the result:
 * it sets up a device, loads the pack's continent, places characters and plant changes, draws,
 * copies the pixels back and encodes them. read_pack belongs between the other two, because it
 * overwrites a value that parsing sets and take_shot reads. Errors travel up as text in
 * std::expected, and the first one ends the run.
 */
#include "tools/worldshot/worldshot.hpp"

#include <png.h>

#include <charconv>
#include <csetjmp>
#include <functional>
#include <cmath>
#include <cstring>
#include <map>

#include "qm_core/files.hpp"
#include "qm_formats/overview.hpp"
#include "qm_render/gpu/gpu.hpp"
#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/scene/load.hpp"
#include "qm_render/world/draw_lists.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::worldshot {

namespace {

// The whole text has to be one number: "12abc" stops the parse before the end and is refused, and
// so is an empty text.
std::expected<double, std::string> number(std::string_view option, std::string_view text) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan", so the finite check keeps them out of the camera
    // and sky settings.
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value))
        return std::unexpected(std::string(option) + " wants a number, not \"" + std::string(text) + "\"");
    return value;
}

// Parses an unsigned whole number, so "-5" fails in from_chars itself. Zero is refused because a
// texture needs at least one pixel each way.
std::expected<std::uint32_t, std::string> side(std::string_view option, std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value == 0 || value > 16384)
        return std::unexpected(std::string(option) + " wants a size from 1 to 16384, not \"" + std::string(text) + "\"");
    return value;
}

// Copies a texture to the CPU as tightly packed rows. The texture needs copy_src usage and a
// format of four bytes a pixel, since the row length is worked out as width * 4.
std::expected<std::vector<std::uint8_t>, std::string> read_back(const gpu::Device& device, const gpu::Texture& texture) {
    const std::uint32_t row = texture.width() * 4;
    // WebGPU wants each row of a texture-to-buffer copy to start at a multiple of 256 bytes, so
    // the row length is rounded up. A width of 300 gives 1200 bytes, padded to 1280; a width of
    // 320 gives 1280, which stays as it is.
    const std::uint32_t padded = (row + 255) / 256 * 256;
    auto readback = device.create_buffer({"worldshot readback", std::uint64_t{padded} * texture.height(),
                                          gpu::BufferUsage::map_read | gpu::BufferUsage::copy_dst});
    if (!readback) return std::unexpected(readback.error());
    auto encoder = device.create_command_encoder({"worldshot readback"});
    encoder.copy_texture_to_buffer({.texture = texture}, {*readback, {0, padded, texture.height()}},
                                   {texture.width(), texture.height(), 1});
    const gpu::SubmissionIndex submission = device.queue().submit(encoder.finish());
    // map_async only asks for the mapping. The callback reports through these two locals, and the
    // status starts as an error so that only a reported success counts.
    bool done = false;
    gpu::MapAsyncStatus status = gpu::MapAsyncStatus::error;
    readback->map_async(gpu::MapMode::read, 0, readback->size(), [&](gpu::MapAsyncStatus s) {
        done = true;
        status = s;
    });
    // A shot has no frame rate to keep: a software device on a busy machine may take long.
    auto waited = device.poll(gpu::PollType::wait_for(submission, std::chrono::seconds(90)));
    if (!waited) return std::unexpected("reading the frame back: " + std::string(gpu::poll_error_text(waited.error())));
    // A wait that ended well does not by itself prove the buffer is mapped: the callback must have
    // run and must have reported success before mapped_range may be read.
    if (!done || status != gpu::MapAsyncStatus::success) return std::unexpected("reading the frame back failed");
    const auto bytes = readback->mapped_range();
    std::vector<std::uint8_t> rgba(std::size_t{row} * texture.height());
    // Source and destination have different strides, so one big copy would shear the picture. At a
    // width of 300, row 1 is read from byte 1280 and written to byte 1200.
    for (std::uint32_t y = 0; y < texture.height(); ++y)
        std::memcpy(rgba.data() + std::size_t{y} * row, bytes.data() + std::size_t{y} * padded, row);
    // The mapped bytes may be read only until this call, so the copy into rgba comes first.
    readback->unmap();
    return rgba;
}

}  // namespace

// The moons' values are given by position, so their meaning hangs on the order in which the moon
// type declares its members; a change of that order has to be carried over here.
OrbitSettings default_orbits() {
    OrbitSettings orbits;
    orbits.axial_tilt_deg = 23.44;
    orbits.moons[0] = {3.55, 12.0, 3.5, 5.1, 125.0, 0.0, 0.14};
    orbits.moons[1] = {7.64, 20.0, 2.2, 2.3, 40.0, 120.0, 0.3};
    orbits.moons[2] = {14.0, 30.0, 1.3, 8.7, 260.0, 240.0, 0.45};
    return orbits;
}

// Reads the options left to right. A repeated option overrides the earlier one, except --fell and
// --regrow, which add up. Rules that tie several options together are checked after the loop, so
// the order on the command line does not matter for them.
std::expected<ShotOptions, std::string> parse_arguments(std::span<const std::string_view> arguments) {
    ShotOptions o;
    o.camera.eye = {0.0, 2.0, 0.0};
    o.render.sky.orbits = default_orbits();
    // Stays in force when there is no pack or the pack has no planet.bin; otherwise read_pack
    // replaces it.
    o.render.sky.planet_radius_m = 100000.0;
    o.render.hour = 12.0f;
    bool have_out = false;
    character::CharacterDraw person;
    // Optional, so that a position of 0 can be told from one that was not given.
    std::optional<double> person_x, person_z;
    bool person_options = false;
    // Wraps a setter so that using it also records that a character was described, which makes a
    // position compulsory below. The setter is captured by copy because the parameter is gone once
    // this lambda returns.
    const auto dressed = [&](auto set) {
        return [&, set](double v) {
            person_options = true;
            set(v);
        };
    };
    // The options that take one finite number. The setters hold references to this function's
    // locals, so the map must not outlive the call. An option that needs whole numbers or a range
    // check has its own branch in the loop instead.
    const std::map<std::string_view, std::function<void(double)>> numbers = {
        {"--x", [&](double v) { o.camera.eye[0] = v; }},
        {"--y", [&](double v) { o.camera.eye[1] = v; }},
        {"--z", [&](double v) { o.camera.eye[2] = v; }},
        {"--yaw", [&](double v) { o.camera.yaw = v; }},
        {"--pitch", [&](double v) { o.camera.pitch = v; }},
        {"--fov", [&](double v) { o.camera.fov_y = static_cast<float>(v); }},
        {"--hour", [&](double v) { o.render.hour = static_cast<float>(v); }},
        {"--season", [&](double v) { o.render.season = static_cast<float>(v); }},
        {"--latitude", [&](double v) { o.render.latitude = static_cast<float>(v); }},
        {"--longitude", [&](double v) { o.render.longitude = static_cast<float>(v); }},
        {"--time", [&](double v) { o.render.fixed_time = v; }},
        {"--clouds", [&](double v) { o.render.cloud_cover = static_cast<float>(v); }},
        {"--rain", [&](double v) { o.render.rain = static_cast<float>(v); }},
        {"--snow", [&](double v) { o.render.snow = static_cast<float>(v); }},
        {"--wind", [&](double v) { o.render.wind_strength = static_cast<float>(v); }},
        {"--wind-direction", [&](double v) { o.render.wind_direction = static_cast<float>(v); }},
        {"--seconds", [&](double v) { o.render.animation_seconds = static_cast<float>(v); }},
        {"--foliage-scale", [&](double v) { o.render.foliage_scale = static_cast<float>(v); }},
        {"--character-x", [&](double v) { person_x = v; }},
        {"--character-z", [&](double v) { person_z = v; }},
        {"--heading", dressed([&](double v) { person.heading = static_cast<float>(v); })},
        {"--tint-red", dressed([&](double v) { person.tint[0] = static_cast<float>(v); })},
        {"--tint-green", dressed([&](double v) { person.tint[1] = static_cast<float>(v); })},
        {"--tint-blue", dressed([&](double v) { person.tint[2] = static_cast<float>(v); })},
        {"--tint-alpha", dressed([&](double v) { person.tint[3] = static_cast<float>(v); })},
        {"--window", dressed([&](double v) { person.window_opening = static_cast<float>(v); })},
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view option = arguments[i];
        // The three switches take no value, so they are handled before the next argument is
        // fetched; that lets one of them stand last.
        if (option == "--high") {
            o.render.high_quality = true;
            continue;
        }
        if (option == "--zoom") {
            o.render.planet_zoom = true;
            continue;
        }
        if (option == "--loom") {
            o.render.loom = true;
            continue;
        }
        if (i + 1 >= arguments.size()) return std::unexpected(std::string(option) + " wants a value");
        // The next argument is taken as the value whatever it looks like, so "--x -5" works. The
        // extra step of i keeps the value from being read as an option.
        const std::string_view value = arguments[++i];
        if (option == "--out") {
            o.out = std::filesystem::path(value);
            have_out = true;
        } else if (option == "--pack") {
            o.pack = std::filesystem::path(value);
        } else if (option == "--year") {
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), o.render.year);
            if (error != std::errc{} || end != value.data() + value.size())
                return std::unexpected("--year wants a whole year, not \"" + std::string(value) + "\"");
        } else if (option == "--tiles") {
            // Parsed straight into the signed field, so a negative radius is read as a number
            // first and then refused by the range check.
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), o.tile_radius);
            if (error != std::errc{} || end != value.data() + value.size() || o.tile_radius < 0)
                return std::unexpected("--tiles wants a tile radius of 0 or more, not \"" + std::string(value) + "\"");
        } else if (option == "--body" || option == "--cut" || option == "--row") {
            // The three options share one unsigned parse, which refuses "-1" and "2.5" alike.
            std::uint32_t v = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), v);
            if (error != std::errc{} || end != value.data() + value.size())
                return std::unexpected(std::string(option) + " wants a whole number, not \"" + std::string(value) + "\"");
            if (option == "--cut") {
                // Does not count as describing a character: a part can be cut away in a picture
                // without people.
                o.cut_part = v;
            } else if (option == "--row") {
                if (v == 0) return std::unexpected(std::string("--row wants at least one character"));
                // Even "--row 1", which equals the default, marks a character as described and so
                // calls for a position.
                o.row = v;
                person_options = true;
            } else {
                person.body = v;
                person_options = true;
            }
        } else if (option == "--tick") {
            std::uint32_t v = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), v);
            if (error != std::errc{} || end != value.data() + value.size())
                return std::unexpected("--tick wants a world tick, not \"" + std::string(value) + "\"");
            // Left unset, the tick counts as 0 for the plant steps, but take_shot then does not
            // call update_kicks at all.
            o.tick = v;
        } else if (option == "--fell" || option == "--regrow") {
            // The option's name goes along because both options write their value the same way,
            // and only the name tells felling from regrowing.
            auto step = parse_plant_step(option, value);
            if (!step) return std::unexpected(step.error());
            o.plant_steps.push_back(*step);
        } else if (option == "--width" || option == "--height") {
            auto v = side(option, value);
            if (!v) return std::unexpected(v.error());
            (option == "--width" ? o.width : o.height) = *v;
        } else if (auto setter = numbers.find(option); setter != numbers.end()) {
            auto v = number(option, value);
            if (!v) return std::unexpected(v.error());
            setter->second(*v);
        } else {
            return std::unexpected("unknown option " + std::string(option));
        }
    }
    if (!have_out) return std::unexpected(std::string("--out FILE.png is needed"));
    // Both coordinates or neither. After the first test has passed, looking at person_x alone
    // covers both, so "--tint-red 0.5" with no position is refused here rather than ignored.
    if (person_x.has_value() != person_z.has_value() || (person_options && !person_x))
        return std::unexpected(std::string("a character needs --character-x and --character-z"));
    // The forest takes what the world tells once it is due: a step after the frame would never show.
    for (const PlantStep& step : o.plant_steps) {
        // A step at the frame's own tick is allowed. "--fell 0,0,5@10" passes with --tick 10, but
        // is refused with --tick 9 or with no --tick, which counts as 0.
        if (step.tick > o.tick.value_or(0))
            return std::unexpected(step_text(step) + " comes after the frame's tick " + std::to_string(o.tick.value_or(0)) +
                                   " (--tick)");
    }
    if (person_x) {
        // The height is only a placeholder until take_shot looks up the ground. The key starts at
        // 1, and take_shot counts on from it for the others in a row.
        person.position = {*person_x, 0.0, *person_z};
        person.entity_key = 1;
        o.character = person;
    }
    return o;
}

// A missing pack or planet.bin is no error and leaves the radius alone; a planet.bin that is there
// but cannot be read or decoded is one.
std::expected<void, std::string> read_pack(ShotOptions& options) {
    if (!options.pack) return {};
    const std::filesystem::path path = *options.pack / "planet.bin";
    std::error_code error;
    // With the error_code form, a failed lookup does not throw; it counts as the file being
    // absent.
    if (!std::filesystem::exists(path, error)) return {};
    auto bytes = files::read_whole(path);
    if (!bytes) return std::unexpected(path.string() + ": " + bytes.error().message());
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
    auto planet = overview::read_planet({data, bytes->size()});
    if (!planet) return std::unexpected("planet.bin: " + std::string(planet.error()));
    options.render.sky.planet_radius_m = planet->radius;
    return {};
}

// The span must hold width * height * 4 bytes, which is not checked here: 230400 for a 320 x 180
// picture.
std::expected<std::string, std::string> encode_png(std::uint32_t width, std::uint32_t height,
                                                   std::span<const std::uint8_t> rgba) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // Has to come before setjmp, since the jump buffer lives inside the write struct.
    if (!png) return std::unexpected(std::string("PNG: out of memory"));
    png_infop info = png_create_info_struct(png);
    std::string out;
    // libpng reports an error by jumping back here, where setjmp then returns non-zero, so this
    // branch cleans up for every later png_ call as well. The jump runs no C++ destructors:
    // declare objects that own memory above this line, as is done with out.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return std::unexpected(std::string("PNG: encoding failed"));
    }
    // libpng hands over its output in pieces, and the callback appends each to out, which it gets
    // back as the io pointer.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t size) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), size);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The frame's bytes are sRGB already.
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    // Writes the header chunks set so far, so the size and the sRGB mark must be set before this
    // call and the pixel rows must follow it.
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgba.data() + std::size_t{y} * width * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The order matters: the scene is loaded before people can be stood on its ground, the continent
// is installed before its plants are changed, and all of it is done before the frame is recorded.
// The output file is touched last, so an earlier failure leaves an existing picture as it was.
std::expected<void, std::string> take_shot(const ShotOptions& options) {
    auto instance = gpu::Instance::create(gpu::InstanceDescriptor::from_env());
    if (!instance) return std::unexpected(instance.error());
    auto adapter = instance->request_adapter({});
    if (!adapter) return std::unexpected(adapter.error());
    gpu::DeviceDescriptor descriptor;
    descriptor.label = "worldshot device";
    const gpu::Limits offered = adapter->limits();
    // A WebGPU device gets the default limits unless more is asked for, and the default 2D texture
    // size of 8192 is below the 16384 that --width and --height accept.
    descriptor.required_limits.max_texture_dimension_2d = offered.max_texture_dimension_2d;
    descriptor.required_limits.max_texture_array_layers = offered.max_texture_array_layers;
    // Asked for only when the adapter has it, because requesting a feature it lacks makes
    // request_device fail.
    if (gpu::has(adapter->features(), gpu::Features::timestamp_query))
        descriptor.required_features = gpu::Features::timestamp_query;
    auto device = adapter->request_device(descriptor);
    if (!device) return std::unexpected(device.error());

    // Shared by the renderer and the target. Writes to an sRGB format are encoded on the way in,
    // which is why encode_png can mark the bytes as sRGB, and its four bytes a pixel are what
    // read_back counts on.
    constexpr auto format = gpu::TextureFormat::rgba8unorm_srgb;
    auto renderer = world::create_world_renderer(*device, format, options.width, options.height,
                                                 options.render.high_quality);
    if (!renderer) return std::unexpected(renderer.error());
    if (options.pack) {
        std::error_code error;
        // A pack without the library file still gives a picture, only without a continent;
        // characters and --cut then have no effect.
        if (std::filesystem::exists(*options.pack / library::kLibraryFileName, error)) {
            // Tiles are 512 m wide. floor is needed west and south of the origin: an eye at x =
            // -10 is in tile -1, while a plain cast would give 0. An eye at x = 600 is in tile 1.
            const TileKey centre{static_cast<std::int32_t>(std::floor(options.camera.eye[0] / 512.0)),
                                 static_cast<std::int32_t>(std::floor(options.camera.eye[2] / 512.0))};
            auto scene = scene::load_checked(*options.pack, centre, options.tile_radius);
            if (!scene) return std::unexpected(scene.error());
            // With a character, every body of the pack gets its default body.
            std::vector<character::CharacterDraw> people;
            std::uint32_t builds = 0;
            if (options.character) {
                for (std::uint32_t i = 0; i < options.row; ++i) {
                    // Each figure starts from the untouched option, so the offsets count from the
                    // first one. "--body 2 --row 3" gives bodies 2, 3 and 4, keys 1, 2 and 3, and
                    // x offsets of 0, 1.5 and 3 m.
                    character::CharacterDraw person = *options.character;
                    person.body += i;
                    // Guards the indexing below. A row that runs past the pack's last body fails
                    // as a whole rather than being cut short.
                    if (!scene->bodies || person.body >= scene->bodies->size())
                        return std::unexpected("the pack has no body " + std::to_string(person.body));
                    person.entity_key += i;
                    person.position[0] += kRowStep * i;
                    if (i > 0) person.window_opening = 0.0f;
                    const auto& clips = (*scene->bodies)[person.body].clips;
                    // Clip order may differ between bodies, so the index is looked up by name for
                    // each one. Without an "idle" clip, base_clip keeps the value it came with.
                    for (std::size_t c = 0; c < clips.size(); ++c) {
                        if (clips[c].name == "idle") {
                            person.base_clip = c;
                            break;
                        }
                    }
                    // Comes after the shift along x, so each figure of a row stands on the ground
                    // under its own feet; where no height is found, it stands at 0.
                    person.position[1] = scene->ground_height_at(person.position[0], person.position[2]).value_or(0.0f);
                    people.push_back(person);
                }
                // Read here because the scene is moved away in the next step. Without a character
                // it stays 0.
                builds = static_cast<std::uint32_t>(scene->bodies->size());
            }
            auto continent = gpu::build_continent_gpu(renderer->gpu_context(), std::move(*scene), false,
                                                      world::draw_clock(std::nullopt, std::nullopt,
                                                                        options.render.season).season_index,
                                                      builds);
            if (!continent) return std::unexpected(continent.error());
            renderer->install_continent(std::move(*continent));
            if (!people.empty()) renderer->set_characters(people);
            if (options.cut_part) {
                camera::CameraState cut;
                // The part is looked for in the tile that holds the camera's eye, not in the one
                // the camera looks at.
                cut.cut_set.insert(camera::CutKey{camera::CutClass::part, centre.x, centre.z, *options.cut_part});
                renderer->set_tile_overrides(cut);
            }
        }
    }
    // Stands outside the pack block so that plant steps without a continent end in an error
    // instead of being silently dropped.
    if (!options.plant_steps.empty()) {
        const gpu::ContinentGpu* continent = renderer->continent();
        if (continent == nullptr) return std::unexpected(std::string("--fell and --regrow want a pack with a continent"));
        // Uses the tiles held by the installed continent, since the local scene was moved into it.
        auto messages = plant_messages(continent->scene.tiles, options.plant_steps);
        if (!messages) return std::unexpected(messages.error());
        auto applied =
            apply_plant_messages(*renderer, *messages, options.render.animation_seconds, options.tick.value_or(0));
        if (!applied) return std::unexpected(applied.error());
    }
    // The frame's plant clock, as the walk sets it every frame: with no walkers and no kicks.
    if (options.tick) renderer->update_kicks(*options.tick, kTickRate, {}, {}, 0);
    // copy_src is what lets read_back copy from the target. The size comes from the renderer, and
    // the later steps take theirs from this texture, so the pixel count and the PNG header agree.
    auto target = device->create_texture({.label = "worldshot frame",
                                          .size = {renderer->width(), renderer->height(), 1},
                                          .format = format,
                                          .usage = gpu::TextureUsage::render_attachment | gpu::TextureUsage::copy_src});
    if (!target) return std::unexpected(target.error());
    auto report = renderer->record_frame(options.camera, options.render, world::FrameTarget::of(*target));
    if (!report) return std::unexpected(report.error());
    auto rgba = read_back(*device, *target);
    if (!rgba) return std::unexpected(rgba.error());
    auto png = encode_png(target->width(), target->height(), *rgba);
    if (!png) return std::unexpected(png.error());
    return files::write_file(options.out, *png);
}

}  // namespace qm::worldshot
