/*
 * Turns the first word of a command line into a call of one handler and the handler's result into
 * an exit status. run finds the word in kCommands and hands over the remaining arguments; the
 * handler checks them, calls a writer, and reports to out or err. Handlers in this file return -1
 * when the arguments have the wrong shape, 2 when they have already reported a bad value, and 1
 * when building or writing fails. run turns the negative result into that command's usage line and
 * status 2, so callers don't see it.
 */
#include "tools/packgen/commands.hpp"

#include <charconv>
#include <filesystem>
#include <optional>
#include <string_view>

#include "qm_formats/manifest.hpp"
#include "tools/packgen/art_commands.hpp"
#include "tools/packgen/collision_block.hpp"
#include "tools/packgen/command_helpers.hpp"
#include "tools/packgen/files.hpp"
#include "tools/packgen/manifest_writer.hpp"
#include "tools/packgen/sample_pack.hpp"
#include "tools/packgen/sample_tables.hpp"
#include "tools/packgen/scenario_pack.hpp"
#include "tools/packgen/wearables.hpp"

namespace qm::packgen {

namespace {

using Args = std::span<const std::string>;

// Ties a command word to its handler. The handler gets the arguments after the command word, so
// its args[0] is the first operand, and a negative return asks run to print usage.
struct Command {
    std::string_view name;
    std::string_view usage;
    int (*run)(Args args, std::ostream& out, std::ostream& err);
};

// Reads two digits for each stamp byte, first pair into bytes[0]; "0011..." gives 0x00, then 0x11.
// Upper and lower case both work, and a text of any other length gives nullopt.
std::optional<ContentStamp> parse_stamp(std::string_view hex) {
    ContentStamp stamp;
    if (hex.size() != 2 * stamp.bytes.size()) return std::nullopt;
    for (std::size_t i = 0; i < stamp.bytes.size(); ++i) {
        std::uint8_t byte = 0;
        const auto [end, error] =
            std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, byte, 16);
        // from_chars stops without an error at the first character it can't use, so "1g" would
        // pass as 1. Comparing end with the end of the pair makes both digits count.
        if (error != std::errc{} || end != hex.data() + 2 * i + 2) return std::nullopt;
        stamp.bytes[i] = byte;
    }
    return stamp;
}

// Without --stamp the empty optional goes to manifest_of_folder, which leaves the stamp to that
// function. The option is accepted just after DIR, and with exactly one value.
int manifest_command(Args args, std::ostream& out, std::ostream& err) {
    std::optional<ContentStamp> stamp;
    if (args.size() == 3 && args[1] == "--stamp") {
        stamp = parse_stamp(args[2]);
        if (!stamp) {
            err << "packgen: --stamp takes 64 hexadecimal digits\n";
            return 2;
        }
    } else if (args.size() != 1) {
        return -1;
    }
    const std::filesystem::path folder = args[0];
    // The manifest is built in full before anything is written, so a folder that can't be listed
    // leaves an earlier manifest.bin as it was.
    auto manifest = manifest_of_folder(folder, stamp);
    if (!manifest) {
        err << "packgen: " << manifest.error() << "\n";
        return 1;
    }
    return write_or_report(folder / "manifest.bin", write_manifest(*manifest), out, err);
}

// X and Z may be negative, WIDTH and DEPTH may not: they are parsed as unsigned, so "-3" for WIDTH
// ends in status 2. A wrong number of arguments gives the usage line instead.
int envelope_command(Args args, std::ostream& out, std::ostream& err) {
    if (args.size() != 5) return -1;
    const auto x = parse_number<std::int32_t>(args[1]);
    const auto z = parse_number<std::int32_t>(args[2]);
    const auto width = parse_number<std::uint32_t>(args[3]);
    const auto depth = parse_number<std::uint32_t>(args[4]);
    if (!x || !z || !width || !depth) {
        err << "packgen: envelope takes i32 X and Z and u32 WIDTH and DEPTH\n";
        return 2;
    }
    const formats::Envelope envelope{*x, *z, *width, *depth};
    return write_or_report(std::filesystem::path(args[0]) / formats::kEnvelopeFileName,
                           write_envelope(envelope), out, err);
}

// Options may come in either order after DIR. The two tree options share the staged mark, so a
// second one of either kind falls through to the usage error, while a repeated --log-flag simply
// replaces the earlier value. Options left out keep the defaults of CollisionOptions.
int collision_command(Args args, std::ostream& out, std::ostream& err) {
    if (args.empty()) return -1;
    CollisionOptions options;
    bool staged = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--tree-empty" && !staged) {
            // An empty tree_stage stands for a site without a tree, which differs from stage 0.
            options.tree_stage.reset();
            staged = true;
        } else if (args[i] == "--tree-stage" && !staged && i + 1 < args.size()) {
            // The pre-increment consumes the value, so the loop doesn't take it for an option. The
            // bound check in the condition above makes this access valid; a trailing --tree-stage
            // without a value reaches the usage error.
            const auto stage = parse_number<std::uint8_t>(args[++i]);
            if (!stage || *stage > 6) {
                err << "packgen: --tree-stage takes a stage of 0 to 6\n";
                return 2;
            }
            options.tree_stage = *stage;
            staged = true;
        } else if (args[i] == "--log-flag" && i + 1 < args.size()) {
            const auto flag = parse_number<std::uint8_t>(args[++i]);
            if (!flag || *flag > 1) {
                err << "packgen: --log-flag takes 0 or 1\n";
                return 2;
            }
            options.log_flag = *flag;
        } else {
            return -1;
        }
    }
    auto manifest = write_collision_block(args[0], options);
    if (!manifest) {
        err << "packgen: " << manifest.error() << "\n";
        return 1;
    }
    out << args[0] << ": " << manifest->chunks.size() << " chunks and manifest.bin\n";
    return 0;
}

// The pack is written and reported first. If the resources then fail, the status is 1 although the
// pack is already in place.
int sample_command(Args args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1 && !(args.size() == 3 && args[1] == "--resources")) return -1;
    auto manifest = write_sample_pack(args[0]);
    if (!manifest) {
        err << "packgen: " << manifest.error() << "\n";
        return 1;
    }
    out << args[0] << ": " << manifest->chunks.size() << " chunks and manifest.bin\n";
    if (args.size() == 3) {
        if (auto written = write_sample_resources(args[2]); !written) {
            err << "packgen: " << written.error() << "\n";
            return 1;
        }
        out << args[2] << ": tile.bin and tile.sha256\n";
    }
    return 0;
}

int scenarios_command(Args args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) return -1;
    auto manifest = write_scenario_pack(args[0]);
    if (!manifest) {
        err << "packgen: " << manifest.error() << "\n";
        return 1;
    }
    out << args[0] << ": " << manifest->chunks.size() << " chunks and manifest.bin\n";
    return 0;
}

int tables_command(Args args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) return -1;
    auto manifest = write_sample_tables(args[0]);
    if (!manifest) {
        err << "packgen: " << manifest.error() << "\n";
        return 1;
    }
    out << args[0] << ": " << manifest->chunks.size() << " chunks and manifest.bin\n";
    return 0;
}

// PEOPLE and VARIANT are only checked to fit in 8 bits here, so 256 is refused with status 2;
// finer limits are left to write_sample_wearables. The paths it returns are printed one to a line.
int characters_command(Args args, std::ostream& out, std::ostream& err) {
    if (args.size() != 3) return -1;
    const auto people = parse_number<std::uint8_t>(args[1]);
    const auto variant = parse_number<std::uint8_t>(args[2]);
    if (!people || !variant) {
        err << "packgen: characters takes u8 PEOPLE and VARIANT\n";
        return 2;
    }
    auto written = write_sample_wearables(args[0], *people, *variant);
    if (!written) {
        err << "packgen: " << written.error() << "\n";
        return 1;
    }
    for (const auto& path : *written) out << path.string() << "\n";
    return 0;
}

// One entry per command; each format's writer adds its own.
constexpr Command kCommands[] = {
    {"manifest", "manifest DIR [--stamp HEX64]", manifest_command},
    {"envelope", "envelope DIR X Z WIDTH DEPTH", envelope_command},
    {"library", "library DIR", library_command},
    {"foliage", "foliage DIR SPECIES CLASS [VARIANTS]", foliage_command},
    {"client-tile", "client-tile DIR X Z [SPECIES [TREE... | --server-trees]]",
     client_tile_command},
    {"collision", "collision DIR [--tree-stage N | --tree-empty] [--log-flag 0|1]",
     collision_command},
    {"sample", "sample DIR [--resources DIR]", sample_command},
    {"scenarios", "scenarios DIR", scenarios_command},
    {"tables", "tables DIR", tables_command},
    {"characters", "characters DIR PEOPLE VARIANT", characters_command},
};

// Lists every command from the table, so a new entry in kCommands shows up here without further
// work. Returns 2 for run to pass on.
int usage(std::ostream& err) {
    err << "usage:\n";
    for (const Command& command : kCommands) err << "  packgen " << command.usage << "\n";
    return 2;
}

}  // namespace

int run(Args args, std::ostream& out, std::ostream& err) {
    if (args.empty()) return usage(err);
    for (const Command& command : kCommands) {
        // The match is exact: no prefixes and no change of case. A word that matches no entry ends
        // at the full usage list below.
        if (args[0] != command.name) continue;
        const int status = command.run(args.subspan(1), out, err);
        // The handler has printed nothing for a negative status, so the message comes from here,
        // limited to the one command.
        if (status < 0) {
            err << "usage: packgen " << command.usage << "\n";
            return 2;
        }
        return status;
    }
    return usage(err);
}

}  // namespace qm::packgen
