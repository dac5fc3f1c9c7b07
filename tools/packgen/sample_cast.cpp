/*
 * Builds a set of sample character, gear, face, mount and creature files and writes them to a
 * folder. Every figure is one sample body scaled to a height and painted in flat colours, and the
 * gear files all hold the same entries. The files are first gathered in memory as name and bytes,
 * and the writing starts only once all have been built. No manifest is made here, so one that is
 * to cover these files has to be written afterwards.
 */
#include "tools/packgen/sample_cast.hpp"

#include <algorithm>
#include <utility>

#include "qm_core/result.hpp"
#include "qm_formats/face_file.hpp"
#include "qm_proto/json/record.hpp"
#include "tools/packgen/character_writer.hpp"
#include "tools/packgen/face_writer.hpp"
#include "tools/packgen/files.hpp"
#include "tools/packgen/gear_writer.hpp"
#include "tools/packgen/wearables.hpp"

namespace qm::packgen {

namespace {

using Colour = std::array<std::uint8_t, 4>;

// Scales the three colour bytes by 3/5 and keeps the fourth, so 150 becomes 90. The product is
// computed as int, so 255 * 3 doesn't wrap before the division.
Colour darker(Colour c) {
    return {static_cast<std::uint8_t>(c[0] * 3 / 5), static_cast<std::uint8_t>(c[1] * 3 / 5),
            static_cast<std::uint8_t>(c[2] * 3 / 5), c[3]};
}

// Repeats one colour over side * side texels of four bytes each: a side of 16 gives 1024 bytes.
std::vector<std::uint8_t> picture(std::uint16_t side, Colour colour) {
    std::vector<std::uint8_t> texels;
    for (std::size_t i = 0; i < std::size_t{side} * side; ++i) texels.insert(texels.end(), colour.begin(), colour.end());
    return texels;
}

// The six peoples' coats and skins: bole, sedge, marl, cairn, skarn, flint.
constexpr std::array<std::pair<Colour, Colour>, 6> kPeoples = {{
    {{150, 90, 40, 255}, {225, 185, 150, 255}},
    {{70, 120, 60, 255}, {205, 160, 120, 255}},
    {{160, 60, 50, 255}, {180, 130, 95, 255}},
    {{100, 100, 110, 255}, {235, 200, 170, 255}},
    {{40, 60, 120, 255}, {150, 105, 75, 255}},
    {{200, 180, 120, 255}, {120, 85, 60, 255}},
}};

character::CharacterFile bodies(std::vector<character::Body> list) { return character::CharacterFile{std::move(list)}; }

}  // namespace

character::Body sample_figure(std::uint32_t code, float height, Colour coat, Colour skin) {
    character::Body body = sample_wearables().characters.bodies.at(0);
    // Taken before body.height is overwritten, as it needs the base body's own height. A figure
    // twice as tall as the base doubles each bone's y and keeps x and z, so it grows taller but
    // not wider.
    const float scale = height / body.height;
    body.code = code;
    body.height = height;
    for (character::Bone& bone : body.skeleton) {
        bone.pivot.y *= scale;
        bone.second_point.y *= scale;
    }
    body.levels = {quad_level({0, 1, 2}, 16,
                              {
                                  {0, 0, 8, 16, 16, darker(coat)},  // legs on the root
                                  {1, 0, 0, 8, 8, coat},            // torso
                                  {2, 8, 0, 16, 8, skin},           // head
                              })};
    // Has to follow the assignment above, which leaves exactly one level for front() to return.
    make_solid_card(body.levels.front());
    return body;
}

formats::CreatureNames sample_creature_names() { return {{40, "Grey heron"}, {41, "Marsh hare"}}; }

std::vector<formats::PlaceLabel> sample_places() {
    return {
        {"Tarnford", {236.0f, 246.0f}, formats::PlaceKind::town, {{0, 0, 0}}, "tarnford"},
        {"Stillwater", {192.0f, 704.0f}, formats::PlaceKind::region, {{0, 1, 0}, {0, 1, 1}}, std::nullopt},
    };
}

std::expected<void, std::string> write_sample_cast(const std::filesystem::path& folder) {
    const Wearables worn = solid_wearables();
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    const auto gear = [&] { return write_gear_file(worn.gear); };

    // The base build: two plain folk.
    files.emplace_back("characters.bin", write_character_file(bodies({
                                             sample_figure(1, 1.8f, {200, 40, 40, 255}, {240, 200, 160, 255}),
                                             sample_figure(2, 1.7f, {60, 80, 160, 255}, {220, 170, 130, 255}),
                                         })));
    files.emplace_back("gear.bin", gear());
    // Codes run on across the named builds instead of starting again at 10 for each, so no two of
    // their bodies share one.
    std::uint32_t code = 10;
    for (const SampleBuild& build : kSampleNamedBuilds) {
        std::vector<character::Body> list;
        for (std::size_t i = 0; i < build.bodies; ++i) {
            // The shades are 90, 130, 170, 210 and 250, so a byte holds them for up to five bodies
            // in a build.
            const auto shade = static_cast<std::uint8_t>(90 + 40 * i);
            list.push_back(sample_figure(code++, 1.6f + 0.1f * static_cast<float>(i), {shade, 110, 70, 255},
                                         {230, 190, 150, 255}));
        }
        files.emplace_back("characters-" + std::string(build.stem) + ".bin", write_character_file(bodies(std::move(list))));
        files.emplace_back("gear-" + std::string(build.stem) + ".bin", gear());
    }

    // Twelve people packs, each with two figures and a face of its people's skin.
    for (std::uint8_t variant = 1; variant <= 2; ++variant) {
        for (std::uint8_t people = 1; people <= 6; ++people) {
            const auto names = character::people_pack_names(people, variant);
            const auto face = character::face_pack_name(people, variant);
            // Both lookups can come back empty, and both are dereferenced below.
            check(names.has_value() && face.has_value(), "every people pack has names");
            // people counts from 1 but the array from 0, so people 3 takes index 2, marl.
            const auto [coat, skin] = kPeoples[people - 1u];
            std::vector<character::Body> list;
            for (std::size_t i = 0; i < kSamplePeopleBodies; ++i) {
                // Variant 1 stands 1.7 and 1.78 tall, variant 2 1.9 and 1.98.
                const float height = (variant == 1 ? 1.7f : 1.9f) + 0.08f * static_cast<float>(i);
                // People 1 gets codes 112 and 113 in variant 1 and 114 and 115 in variant 2;
                // people 6 ends at 165. A third body per pack would take the first code of the
                // next variant.
                list.push_back(sample_figure(100 + people * 10u + variant * 2u + static_cast<std::uint32_t>(i), height,
                                             i == 0 ? coat : darker(coat), skin));
            }
            files.emplace_back(names->first, write_character_file(bodies(std::move(list))));
            files.emplace_back(names->second, gear());
            // A fresh copy for each pack, so the shared faces in worn stay as they were. Only the
            // blinking and talking pictures are replaced, the talking one darker so that the two
            // can be told apart.
            character::FaceFile faces = worn.faces;
            for (auto& level : faces.levels) {
                level.blinking = picture(level.side, skin);
                level.talking = picture(level.side, darker(skin));
            }
            files.emplace_back(*face, write_face_file(faces));
        }
    }

    // A horse and a drake to ride, a heron and a hare to meet.
    files.emplace_back("mount-bodies.bin", write_character_file(bodies({
                                               sample_figure(kSampleMountCodes[0], 1.6f, {120, 80, 50, 255}, {60, 40, 30, 255}),
                                               sample_figure(kSampleMountCodes[1], 2.4f, {60, 110, 90, 255}, {200, 190, 90, 255}),
                                           })));
    files.emplace_back("creature-bodies.bin",
                       write_character_file(bodies({
                           sample_figure(kSampleCreatureCodes[0], 1.1f, {150, 160, 170, 255}, {230, 200, 80, 255}),
                           sample_figure(kSampleCreatureCodes[1], 0.5f, {140, 110, 80, 255}, {200, 170, 150, 255}),
                       })));

    // The bytes are the text alone, with no closing zero.
    const auto text = [](const std::string& json) { return std::vector<std::uint8_t>(json.begin(), json.end()); };
    files.emplace_back("creature-names.json", text(json::write(sample_creature_names())));
    files.emplace_back("places.json", text(json::write(sample_places())));

    // The first failed write ends the function with its error; files written before it stay in the
    // folder.
    for (const auto& [name, bytes] : files) QM_TRY_VOID(write_file(folder / name, bytes));
    return {};
}

}  // namespace qm::packgen
