/*
 * Walks the layer folders of a source tree and reports each include that leads where its file may
 * not go. check_tree gathers a layer's sources that are not test-side, check_file picks out their
 * include lines by regular expression, from_root turns each include into a path from the root, and
 * check_include judges that path by its first folder. An include from qm_client into qm_client
 * goes on to check_client_include, which compares folder positions. A judgement is an optional
 * reason, with nullopt for allowed, and the findings gather in one Report passed down by
 * reference.
 */
#include "tools/layers/layers.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <regex>

namespace qm::layers {

namespace {

// A higher level may include a lower one; two layers of equal level are peers. The levels decide,
// not the positions in kLayers, which set the order of the report.
struct Layer {
    std::string_view name;
    int level;
};

constexpr std::array<Layer, 8> kLayers{{
    {"qm_core", 0},
    {"qm_proto", 1},
    {"qm_formats", 2},
    {"qm_move", 3},
    {"qm_net", 4},
    {"qm_render", 4},
    {"qm_audio", 4},
    {"qm_client", 5},
}};

// qm_client's folders, lowest first: a folder includes its own files and those of the folders
// before it. Files at qm_client's root (the program's main) stand above every folder.
constexpr std::array<std::string_view, 24> kClientFolders{{
    "program", "strings", "settings", "ui",    "pane",   "panes",    "macro_editor", "panels", "actions",
    "calendar", "controls", "platform", "sound", "minimap", "local_packs", "entry", "update",
    "window",  "hud",     "map",      "front", "play",   "walk",     "desktop",
}};

// The folder of a path below qm_client ("" for a file at its root).
std::string client_folder(const std::filesystem::path& relative) {
    // For qm_client/walk/a.cpp the second part is "walk" and a third follows, so "walk" is the
    // folder. For qm_client/main.cpp the second part is the last one, hence a file name, and the
    // result is empty.
    auto part = relative.begin();
    if (part == relative.end() || ++part == relative.end()) return {};
    const std::string folder = part->string();
    return ++part == relative.end() ? std::string() : folder;
}

// Where a folder stands in qm_client's order; the root is the top, an unlisted folder none.
std::optional<std::size_t> client_level(std::string_view folder) {
    // One past the last index: 24, above desktop's 23.
    if (folder.empty()) return kClientFolders.size();
    for (std::size_t i = 0; i < kClientFolders.size(); ++i) {
        if (kClientFolders[i] == folder) return i;
    }
    return std::nullopt;
}

// Equal folders pass before any level is looked up, so a folder missing from the order may still
// include its own files.
std::optional<std::string> check_client_include(const std::filesystem::path& file,
                                                const std::filesystem::path& target) {
    const std::string from = client_folder(file);
    const std::string to = client_folder(target);
    if (from == to) return std::nullopt;
    const auto from_level = client_level(from);
    const auto to_level = client_level(to);
    // Both levels must exist before they are dereferenced below. The including file's folder is
    // tested first, so it is the one named when neither is listed.
    for (const std::string* folder : {&from, &to}) {
        if (!client_level(*folder)) {
            return "qm_client/" + *folder + " is not in the order of qm_client's folders";
        }
    }
    // The including folder is not empty here, since the root has the top level and nothing exceeds
    // it. Only the target needs a wording for the root.
    if (*to_level > *from_level) {
        const std::string higher = to.empty() ? "the program's root" : "the higher folder qm_client/" + to;
        return "qm_client/" + from + " may not include " + higher;
    }
    return std::nullopt;
}

// The name must match in full; nullopt tells check_include that the path lies outside the layers.
std::optional<Layer> layer_of(std::string_view top) {
    for (const Layer& layer : kLayers) {
        if (layer.name == top) return layer;
    }
    return std::nullopt;
}

bool is_source(const std::filesystem::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".cpp" || ext == ".hpp" || ext == ".h" || ext == ".cc" || ext == ".inl";
}

// The included file as seen from the root, found the way the compiler finds it: a quoted
// include beside the including file first, then from the root (the one include root).
std::filesystem::path from_root(const std::filesystem::path& root, const std::filesystem::path& file,
                                std::string_view include, bool quoted) {
    // The file's path must start with root for the relative form to come out right. From
    // qm_core/sub/a.cpp, "../../qm_client/b.hpp" normalises to an existing file below root and
    // becomes qm_client/b.hpp.
    if (quoted) {
        const auto beside = (file.parent_path() / include).lexically_normal();
        if (std::filesystem::exists(beside)) return beside.lexically_relative(root);
    }
    return std::filesystem::path(include).lexically_normal();
}

// The order of the tests matters. tools and bench are not in kLayers, so they must be caught
// before layer_of lets unknown folders pass, and test-side targets before the own-layer case,
// which would otherwise allow them.
std::optional<std::string> check_include(const Layer& from, const std::filesystem::path& file,
                                         const std::filesystem::path& target) {
    auto part = target.begin();
    if (part == target.end()) return std::nullopt;
    const std::string top = part->string();
    if (top == "tools" || top == "bench") return "program code includes test-only code of " + top;
    const auto to = layer_of(top);
    if (!to) return std::nullopt;  // a system or generated header
    if (is_test_side(target.generic_string())) return "program code includes test-only code";
    if (to->name == from.name) {
        return from.name == "qm_client" ? check_client_include(file, target) : std::nullopt;
    }
    if (to->level > from.level) {
        return std::string(from.name) + " may not include the higher layer " + top;
    }
    if (to->level == from.level) {
        return std::string(from.name) + " and " + top + " are peers and include none of each other";
    }
    return std::nullopt;
}

void check_file(const std::filesystem::path& root, const std::filesystem::path& path,
                const Layer& layer, Report& report) {
    const std::string relative = path.lexically_relative(root).generic_string();
    report.files.push_back(relative);
    // Quoted includes, and bracketed ones of the tree's own folders (the root is on the
    // include path, so both forms reach them).
    static const std::regex kInclude(R"re(^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>))re");
    std::ifstream in(path);
    std::string text;
    std::size_t number = 0;
    while (std::getline(in, text)) {
        // Counted before the filter below, so that line numbers start at 1 and include the lines
        // without an include.
        ++number;
        std::smatch m;
        // The pattern is anchored at the line's start and allows only blanks before the #, so an
        // include behind // does not match.
        if (!std::regex_search(text, m, kInclude)) continue;
        const bool quoted = m[1].matched;
        const std::string include = quoted ? m[1].str() : m[2].str();
        const auto target = from_root(root, path, include, quoted);
        // The path from the root is what gets judged, while the violation keeps the include as it
        // was written.
        if (auto reason = check_include(layer, relative, target)) {
            report.violations.push_back({relative, number, include, std::move(*reason)});
        }
    }
}

}  // namespace

std::string describe(const Violation& v) {
    return v.file + ":" + std::to_string(v.line) + ": includes \"" + v.include + "\": " + v.reason;
}

// Only the parent folders are compared with "testing", not the file's own name. The stem drops the
// extension, so a_test.cpp and a_test.hpp both count. check_tree uses this to choose files, and
// check_include to refuse targets.
bool is_test_side(std::string_view relative_path) {
    const std::filesystem::path path(relative_path);
    for (const auto& part : path.parent_path()) {
        if (part == "testing") return true;
    }
    const std::string stem = path.stem().string();
    return stem.ends_with("_test") || stem.ends_with("_fuzz");
}

Report check_tree(const std::filesystem::path& tree) {
    // Throws when the tree does not exist. The paths found below start with this canonical form,
    // which the relative paths are computed from.
    const auto root = std::filesystem::canonical(tree);
    Report report;
    for (const Layer& layer : kLayers) {
        const auto folder = root / layer.name;
        if (!std::filesystem::is_directory(folder)) continue;
        std::vector<std::filesystem::path> paths;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file() || !is_source(entry.path())) continue;
            if (is_test_side(entry.path().lexically_relative(root).generic_string())) continue;
            paths.push_back(entry.path());
        }
        // Directory iteration has no specified order; sorting makes the report the same on each
        // run.
        std::sort(paths.begin(), paths.end());
        for (const auto& path : paths) check_file(root, path, layer, report);
    }
    return report;
}

}  // namespace qm::layers
