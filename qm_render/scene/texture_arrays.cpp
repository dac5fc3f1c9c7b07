/*
 * Gives every object texture a layer number, splits the textures by side between a small and a
 * large array, and uploads both with a table of sizes. The list built from the scene fixes the
 * numbers, and its order must stay unchanged up to the upload, because the placements are matched
 * to textures by index. Arranging is pure CPU work that chooses the threshold, makes the sheets'
 * smaller copies and packs the table entries. Creation runs it first, so a refused layer count is
 * found before any GPU object exists.
 */
#include "qm_render/scene/texture_arrays.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <optional>

#include "qm_core/result.hpp"
#include "qm_render/gpu/encoder.hpp"
#include "qm_render/scene/upload_clock.hpp"

namespace qm::gpu {

namespace {

// The longer side decides, as array layers are square: a 256 x 16 texture counts as 256.
std::uint32_t side_of(const formats::Texture& t) { return std::max<std::uint32_t>(t.width, t.height); }

// A page number past the end gives null, which colour_table turns into zeros instead of reading
// out of range.
const library::PalettePage* page_of(std::span<const library::PalettePage> pages, std::uint8_t page) {
    return page < pages.size() ? &pages[page] : nullptr;
}

// The twelve linear components of every index of a page (zeros without one).
std::vector<float> colour_table(const library::PalettePage* page) {
    std::vector<float> table;
    table.reserve(256 * 12);
    // The counter is wider than a byte because a std::uint8_t could never reach 256 and the loop
    // would not end.
    for (std::uint32_t i = 0; i < 256; ++i) library::linear_colour(table, page, static_cast<std::uint8_t>(i));
    return table;
}

// Palette indices cannot be averaged, since neighbouring numbers need not have similar colours, so
// each block picks one of its own four. Odd sides round down: 75 x 50 becomes 37 x 25 and the last
// column is never read. Both source sides must be at least 2, or the result has no texels.
TextureLevel half_level(const TextureLevel& source, std::span<const float> table) {
    TextureLevel out{source.width / 2, source.height / 2, {}};
    out.pixels.resize(std::size_t{out.width} * out.height);
    for (std::uint32_t y = 0; y < out.height; ++y) {
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const auto at = [&](std::uint32_t sx, std::uint32_t sy) {
                return source.pixels[std::size_t{sy} * source.width + sx];
            };
            const std::array<std::uint8_t, 4> four = {at(2 * x, 2 * y), at(2 * x + 1, 2 * y), at(2 * x, 2 * y + 1),
                                                      at(2 * x + 1, 2 * y + 1)};
            std::array<float, 12> mean{};
            for (const std::uint8_t index : four) {
                for (std::size_t c = 0; c < 12; ++c) mean[c] += table[std::size_t{index} * 12 + c];
            }
            // The mean covers all twelve components, so one choice has to suit the four seasons
            // together.
            for (float& m : mean) m /= 4.0f;
            std::uint8_t best = four[0];
            float best_distance = 0.0f;
            for (std::size_t k = 0; k < 4; ++k) {
                float d = 0.0f;
                for (std::size_t c = 0; c < 12; ++c) {
                    const float e = table[std::size_t{four[k]} * 12 + c] - mean[c];
                    d += e * e;
                }
                // The strict comparison leaves the earlier texel in place on a tie, in the order
                // top left, top right, bottom left, bottom right.
                if (k == 0 || d < best_distance) {
                    best = four[k];
                    best_distance = d;
                }
            }
            out.pixels[std::size_t{y} * out.width + x] = best;
        }
    }
    return out;
}

}  // namespace

std::string too_many_object_textures(std::uint64_t count, std::uint32_t limit) {
    return std::to_string(count) + " object textures exceed this device's " + std::to_string(limit) +
           " array layers";
}

std::string too_many_sheet_textures(std::uint64_t count, std::uint32_t limit) {
    return std::to_string(count) + " sheet textures exceed this device's " + std::to_string(limit) +
           " array layers";
}

// The pointers lead into the scene's own vectors, so the scene must outlive the list and its
// textures must not be moved or resized meanwhile.
ObjectTextureList object_texture_list(const scene::Scene& scene) {
    ObjectTextureList list;
    const auto next = [&] { return static_cast<std::uint32_t>(list.textures.size()); };
    for (const auto& [code, set] : scene.species) {
        list.species_first_layer.emplace(code, next());
        for (const formats::Texture& t : set.textures) list.textures.push_back(&t);
    }
    for (const scene::SceneTile& tile : scene.tiles) {
        // Noted before the tile's textures are added. A tile without textures gets the same number
        // as whatever follows it, so the number alone does not show that it has one.
        list.tile_first_layer.push_back(next());
        for (const formats::Texture& t : tile.client.textures) list.textures.push_back(&t);
    }
    list.shared_first_layer = next();
    for (const formats::Texture& t : scene.library.textures) list.textures.push_back(&t);
    return list;
}

TextureSplit plan_texture_arrays(std::span<const formats::Texture* const> textures) {
    // Clamped before the cast so that a huge list cannot wrap to a small count.
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(textures.size(), std::size_t{UINT32_MAX}));
    std::optional<TextureSplit> best;
    for (const std::uint32_t threshold : kSheetThresholds) {
        const TextureSplit plan = texture_split_cost_of(textures, 1, n, 0, threshold);
        if (!best || plan < *best) best = plan;
    }
    return *best;
}

std::uint32_t sheet_mip_count(std::uint32_t sheet_side) {
    // Counts the halvings down to a side of 8 to 15: 512 has a bit width of 10 and gives 7 levels,
    // 300 has 9 and gives 6. Raising the side to at least 8 keeps the unsigned subtraction from
    // wrapping and makes 1 the smallest result.
    return static_cast<std::uint32_t>(std::bit_width(std::max(sheet_side, 8u))) - 1 - 2;
}

std::vector<TextureLevel> sheet_copies(const formats::Texture& sheet, const library::PalettePage* page,
                                       std::uint32_t mip_count) {
    std::vector<TextureLevel> copies;
    const std::vector<float> table = colour_table(page);
    TextureLevel level{sheet.width, sheet.height, sheet.texels};
    // Level 0 is the sheet itself.
    std::uint32_t made = 1;
    // The count belongs to the whole array and follows its largest sheet, so a narrow sheet can
    // stop sooner: 512 x 2 yields 256 x 1 and ends there.
    while (made < mip_count && level.width >= 2 && level.height >= 2) {
        // Each copy is made from the one before, so every texel in it is an index already present
        // in the sheet.
        level = half_level(level, table);
        copies.push_back(level);
        ++made;
    }
    return copies;
}

std::expected<TextureArrayContents, std::string> arrange_object_textures(
    std::span<const formats::Texture* const> textures, std::span<const library::PalettePage> pages,
    std::uint32_t layer_limit) {
    // Sheets count here too, because the first array keeps a layer for every texture, whichever
    // array holds its texels.
    if (textures.size() > layer_limit) return std::unexpected(too_many_object_textures(textures.size(), layer_limit));
    TextureArrayContents contents;
    contents.plan = plan_texture_arrays(textures);
    if (contents.plan.large_layers > layer_limit)
        return std::unexpected(too_many_sheet_textures(contents.plan.large_layers, layer_limit));
    contents.sheet_mips = sheet_mip_count(contents.plan.large_side);
    std::uint32_t sheet = 0;
    contents.placed.reserve(textures.size());
    for (std::size_t layer = 0; layer < textures.size(); ++layer) {
        const formats::Texture& t = *textures[layer];
        PlacedTexture placed;
        // Other source bits are masked off, as the bits above are used below for the sheet flag,
        // copy count and sheet layer.
        std::uint32_t flags = t.flags & kSmoothFlag;
        // A side equal to the threshold stays in the first array, where the layer is the texture's
        // own number.
        if (side_of(t) <= contents.plan.threshold) {
            placed.layer = static_cast<std::uint32_t>(layer);
        } else {
            placed.sheet = true;
            placed.layer = sheet;
            placed.copies = sheet_copies(t, page_of(pages, t.palette_page), contents.sheet_mips);
            // The copy count has only bits 4 to 7, hence the cap of 15; the sheet's layer starts
            // at bit 8. A smooth first sheet with six copies gets 1 + 2 + 96 = 99.
            const auto copies = static_cast<std::uint32_t>(std::min<std::size_t>(placed.copies.size(), 15));
            flags |= kSheetFlag | copies << 4 | sheet << 8;
            ++sheet;
        }
        placed.entry = {t.width, t.height, t.palette_page, flags};
        contents.placed.push_back(std::move(placed));
    }
    return contents;
}

std::vector<std::array<std::uint32_t, 4>> size_entries(const TextureArrayContents& contents) {
    std::vector<std::array<std::uint32_t, 4>> entries;
    for (const PlacedTexture& p : contents.placed) entries.push_back(p.entry);
    if (entries.empty()) entries.push_back({1, 1, 0, 0});
    return entries;
}

std::uint64_t object_array_bytes(const TextureArrayContents& contents) {
    const TextureSplit& plan = contents.plan;
    // Texels equal bytes because both arrays are r8uint. Every layer counts at full size,
    // including the layers of textures kept as sheets, and the minimum of one layer matches what
    // is created for an empty list. The 64-bit start keeps the product from overflowing.
    const std::uint64_t objects = std::uint64_t{plan.small_side} * plan.small_side *
                                  std::max<std::uint64_t>(contents.placed.size(), 1);
    std::uint64_t sheet_level_texels = 0;
    for (std::uint32_t l = 0; l < contents.sheet_mips; ++l) {
        const std::uint64_t side = plan.large_side >> l;
        sheet_level_texels += side * side;
    }
    return objects + sheet_level_texels * std::max<std::uint64_t>(plan.large_layers, 1);
}

void write_layer_rows(const Queue& queue, const Texture& texture, std::uint32_t layer, std::uint32_t row_bytes,
                        std::uint32_t rows, std::span<const std::uint8_t> data) {
    const std::uint32_t texel = format_info(texture.format()).block_bytes;
    // The extent is in texels, so the row length is divided by the texel size. The data must hold
    // row_bytes x rows bytes without padding; texels of the layer outside that rectangle are not
    // written.
    queue.write_texture({.texture = texture, .mip_level = 0, .origin = {0, 0, layer}}, std::as_bytes(data),
                        {.offset = 0, .bytes_per_row = row_bytes, .rows_per_image = rows},
                        {row_bytes / texel, rows, 1});
}

std::expected<ObjectTextureArrays, std::string> create_object_texture_arrays(
    const Device& device, std::span<const formats::Texture* const> textures,
    std::span<const library::PalettePage> pages) {
    // The limit is read before planning and again for the sheets: both from the device.
    auto contents = arrange_object_textures(textures, pages, device.limits().max_texture_array_layers);
    if (!contents) return std::unexpected(contents.error());
    // Made after the arranging, so the time spent on planning and halving falls outside its
    // lifetime.
    const UploadTimer timer;
    const TextureSplit& plan = contents->plan;
    const auto usage = TextureUsage::copy_dst | TextureUsage::texture_binding;
    auto objects = device.create_texture(
        {.label = "object textures",
         .size = {plan.small_side, plan.small_side, std::max<std::uint32_t>(static_cast<std::uint32_t>(textures.size()), 1)},
         .format = TextureFormat::r8uint,
         .usage = usage});
    if (!objects) return std::unexpected(objects.error());
    auto sheets = device.create_texture({.label = "sheet textures",
                                         .size = {plan.large_side, plan.large_side, std::max(plan.large_layers, 1u)},
                                         .mip_level_count = contents->sheet_mips,
                                         .format = TextureFormat::r8uint,
                                         .usage = usage});
    if (!sheets) return std::unexpected(sheets.error());
    const Queue queue = device.queue();
    for (std::size_t layer = 0; layer < textures.size(); ++layer) {
        const formats::Texture& t = *textures[layer];
        const PlacedTexture& placed = contents->placed[layer];
        if (!placed.sheet) {
            write_layer_rows(queue, *objects, placed.layer, t.width, t.height, t.texels);
            continue;
        }
        write_layer_rows(queue, *sheets, placed.layer, t.width, t.height, t.texels);
        for (std::size_t k = 0; k < placed.copies.size(); ++k) {
            const TextureLevel& copy = placed.copies[k];
            // Level 0 is the sheet, so copy k goes to level k + 1. It fits because sheet and array
            // both halve rounding down, and no sheet is wider than the array. Levels past the last
            // copy stay unwritten, and the count in the entry tells how many exist.
            queue.write_texture({.texture = *sheets,
                                 .mip_level = static_cast<std::uint32_t>(k + 1),
                                 .origin = {0, 0, placed.layer}},
                                std::as_bytes(std::span(copy.pixels)),
                                {.offset = 0, .bytes_per_row = copy.width, .rows_per_image = copy.height},
                                {copy.width, copy.height, 1});
        }
    }
    const auto entries = size_entries(*contents);
    auto sizes = device.create_buffer_init(
        {"object texture sizes", std::as_bytes(std::span(entries)), BufferUsage::storage | BufferUsage::copy_dst});
    if (!sizes) return std::unexpected(sizes.error());
    // Worked out before the return statement moves the contents away.
    const std::uint64_t bytes = object_array_bytes(*contents);
    return ObjectTextureArrays{*objects, *sheets, *sizes, std::move(*contents), bytes};
}

}  // namespace qm::gpu
