#include "presets/library.hpp"

#include "model/unicode.hpp"

namespace loomwright_presets {

namespace ws = loomwright_model::unicode;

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
