#include "presets/library.hpp"

#include <algorithm>

#include "common/utf8.hpp"

namespace loomwright_presets {

namespace ws = common::utf8;
namespace uc = common::utf8;

namespace library {

namespace {

// Lines split at LF, a CR before the LF dropped; a last line without LF counts.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    for (;;) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            lines.push_back(text);
            return lines;
        }
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(end + 1);
    }
}

bool is_section_header(std::string_view trimmed) {
    return trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']';
}

// An unsigned 32-bit decimal: an optional "+", then only digits.
std::optional<std::uint32_t> parse_u32(std::string_view s) {
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::string strip_lfs(std::string text) {
    const std::size_t begin = text.find_first_not_of('\n');
    if (begin == std::string::npos) return {};
    const std::size_t end = text.find_last_not_of('\n');
    return text.substr(begin, end - begin + 1);
}

struct OpenSection {
    PresetPath path;
    std::vector<std::string_view> lines;
};

void close_section(std::optional<OpenSection>& open, Library& out) {
    if (!open) return;
    std::string text;
    for (std::size_t i = 0; i < open->lines.size(); ++i) {
        if (i) text.push_back('\n');
        text.append(open->lines[i]);
    }
    text = strip_lfs(std::move(text));
    text.push_back('\n');
    out.presets.emplace_back(std::move(open->path), std::move(text));
    open.reset();
}

}  // namespace

bool is_library(std::string_view text) {
    for (std::string_view line : lines_of(text)) {
        const std::string_view trimmed = ws::trim(line);
        if (!trimmed.empty()) return trimmed == HEADER;
    }
    return false;
}

common::Result<Library> parse_library(std::string_view text) {
    if (!is_library(text))
        return common::fail("not a preset library (its first line isn't \"" + std::string(HEADER) + "\")");
    Library out;
    std::optional<OpenSection> open;
    bool seen_version = false;
    const auto lines = lines_of(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::string number = std::to_string(i + 1);
        const std::string_view header = ws::trim_end(line);
        if (is_section_header(header)) {
            close_section(open, out);
            const std::string_view inner = header.substr(1, header.size() - 2);
            const std::size_t slash = inner.find('/');
            std::optional<std::string> folder;
            std::string_view name = inner;
            if (slash != std::string_view::npos) {
                folder = std::string(inner.substr(0, slash));
                name = inner.substr(slash + 1);
            }
            if (name.empty()) {
                if (folder) out.empty_folders.push_back(std::move(*folder));
            } else {
                open = OpenSection{PresetPath(std::move(folder), std::string(name)), {}};
            }
            continue;
        }
        if (open) {
            open->lines.push_back(line);
            continue;
        }
        const std::string_view rest = ws::trim(line.substr(0, line.find('#')));
        if (rest.empty()) continue;
        const std::size_t eq = rest.find('=');
        const std::string_view key = eq == std::string_view::npos ? rest : ws::trim(rest.substr(0, eq));
        const std::string_view value = eq == std::string_view::npos ? std::string_view{} : ws::trim(rest.substr(eq + 1));
        if (eq != std::string_view::npos && key == "product") {
            out.product = std::string(value);
        } else if (eq != std::string_view::npos && key == "version") {
            out.version = std::string(value);
        } else if (eq != std::string_view::npos && key == "library") {
            if (parse_u32(value) != FORMAT_VERSION)
                return common::fail("line " + number + ": preset library version \"" + std::string(value) +
                                    "\" is not supported (this build reads version " +
                                    std::to_string(FORMAT_VERSION) + ")");
            seen_version = true;
        } else {
            return common::fail("line " + number + ": expected `library = " + std::to_string(FORMAT_VERSION) +
                                "` or a `[folder/name]` section, found \"" + std::string(rest) + "\"");
        }
    }
    close_section(open, out);
    if (!seen_version) return common::fail("no `library = ...` line");
    return out;
}

Exported export_library(const PresetStore& store, const std::optional<loomwright_model::AppVersion>& app) {
    Exported out;
    out.text = std::string(HEADER) + "\nlibrary = " + std::to_string(FORMAT_VERSION) + "\n";
    if (app) out.text += "product = " + app->product + "\nversion = " + app->version + "\n";
    for (const Folder& folder : store.tree()) {
        if (folder.presets.empty()) {
            if (folder.name) out.text += "\n[" + *folder.name + "/]\n";
            continue;
        }
        for (const std::string& name : folder.presets) {
            const PresetPath path(folder.name, name);
            const auto text = store.read(path);
            if (!text) continue;  // vanished or unreadable: left out
            out.text += "\n[" + path.text() + "]\n";
            out.text.append(ws::trim_end(*text));
            out.text += "\n";
            ++out.count;
        }
    }
    return out;
}

common::Result<std::size_t> folder_index(PresetStore& store, std::vector<WorkingFolder>& list,
                                         const std::optional<std::string>& folder) {
    if (!folder) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (!list[i].name) return i;
        throw common::Broken("the import's working list has no top level");
    }
    auto valid = presets::valid_folder_name(*folder);
    if (!valid) return common::fail(std::move(valid.error()));
    const std::string lower = uc::lower(*valid);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name && uc::lower(*list[i].name) == lower) return i;
    if (auto added = store.add_folder(*valid); !added) return common::fail(std::move(added.error()));
    list.push_back(WorkingFolder{std::move(*valid), {}});
    return list.size() - 1;
}

namespace {

std::string curly(std::string_view text) {
    std::string out = "\u201C";
    out.append(text);
    out += "\u201D";
    return out;
}

// The name itself when free in the folder, else the first free "{name} {n}".
std::string free_name(const WorkingFolder& folder, const std::string& name) {
    if (!folder.lower_names.contains(uc::lower(name))) return name;
    for (std::size_t n = 2;; ++n) {
        std::string candidate = name + " " + std::to_string(n);
        if (!folder.lower_names.contains(uc::lower(candidate))) return candidate;
    }
}

}  // namespace

LibraryImport import_library(PresetStore& store, const Library& library,
                             const std::optional<loomwright_model::AppVersion>& app) {
    std::vector<WorkingFolder> list;
    for (const Folder& folder : store.tree()) {
        WorkingFolder entry{folder.name, {}};
        for (const std::string& name : folder.presets) entry.lower_names.insert(uc::lower(name));
        list.push_back(std::move(entry));
    }
    if (std::none_of(list.begin(), list.end(), [](const WorkingFolder& f) { return !f.name; }))
        list.insert(list.begin(), WorkingFolder{});

    LibraryImport out;
    for (const std::string& folder : library.empty_folders) {
        if (auto index = folder_index(store, list, folder); !index)
            out.skipped.push_back("folder " + curly(folder) + ": " + index.error());
    }
    for (const auto& [path, text] : library.presets) {
        const auto skip = [&](const std::string& reason) {
            out.skipped.push_back(curly(path.text()) + ": " + reason);
        };
        auto name = presets::valid_name(path.name);
        if (!name) {
            skip(name.error());
            continue;
        }
        auto preset = loomwright_model::Preset::parse(text);
        if (!preset) {
            skip(preset.error());
            continue;
        }
        if (app) {
            if (auto accepted = app->accepts(preset->product, preset->version); !accepted) {
                skip(accepted.error());
                continue;
            }
        }
        auto index = folder_index(store, list, path.folder);
        if (!index) {
            skip(index.error());
            continue;
        }
        WorkingFolder& folder = list[*index];
        std::string chosen = free_name(folder, *name);
        if (auto written = store.write(PresetPath(folder.name, chosen), text); !written) {
            skip(written.error());
            continue;
        }
        ++out.imported;
        if (chosen != *name) ++out.renamed;
        folder.lower_names.insert(uc::lower(chosen));
    }
    return out;
}

}  // namespace library

std::string LibraryImport::summary() const {
    std::string out = "Imported " + std::to_string(imported) + " preset" + (imported == 1 ? "" : "s");
    std::vector<std::string> parts;
    if (renamed > 0) parts.push_back(std::to_string(renamed) + " renamed");
    if (!skipped.empty()) parts.push_back(std::to_string(skipped.size()) + " skipped: " + skipped.front());
    if (!parts.empty()) {
        out += " (";
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i) out += ", ";
            out += parts[i];
        }
        out += ")";
    }
    return out;
}

}  // namespace loomwright_presets
