/*
 * Holds the name rules, the sort order, the shared messages and the default behaviour that a
 * preset store inherits. User text passes through a trimming check that yields either a cleaned
 * name or a message, and the path, rename and move code builds on that check. The defaults of the
 * store class are written in terms of its own virtual calls, so a store that overrides only the
 * pure virtual ones still gets renaming, moving, batches and folder creation. Listings are built
 * once into shared snapshots that carry lower-case keys beside the names.
 */
#include "presets/store.hpp"

#include <algorithm>
#include <set>

#include "common/utf8.hpp"

namespace loomwright_presets {

namespace uc = common::utf8;

std::string PresetPath::text() const {
    if (!folder) return name;
    std::string out = *folder;
    out.push_back('/');
    out.append(name);
    return out;
}

namespace presets {

namespace {

// Besides the separators and the colon, this refuses the control characters: below 0x20, 0x7F, and
// 0x80 to 0x9F. It takes a decoded code point, not a byte, as bytes 0x80 to 0x9F also occur inside
// ordinary UTF-8 characters.
bool forbidden(char32_t c) noexcept {
    return c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

using common::utf8::straight_quoted;

// Whether a trimmed, non-empty name breaks the rule: a leading dot or a
// forbidden character.
bool breaks_rule(std::string_view trimmed) {
    // front() needs a non-empty view, so callers test for empty first.
    bool bad = trimmed.front() == '.';
    // The loop has no step of its own: decode moves pos past the character it reads.
    for (std::size_t pos = 0; !bad && pos < trimmed.size();) bad = forbidden(uc::decode(trimmed, pos));
    return bad;
}

bool is_root_label(std::string_view name) { return uc::equal_ignoring_ascii_case(name, TOP_LEVEL_LABEL); }

// The shared body of both name rules; `what` is "preset" or "folder".
common::Result<std::string> checked_name(std::string_view text, std::string_view what) {
    // Trimming comes before the checks, so "  .x " is refused for its leading dot and "   " counts
    // as no name.
    const std::string_view trimmed = uc::trim(text);
    if (trimmed.empty()) return common::fail("a " + std::string(what) + " needs a name");
    if (breaks_rule(trimmed))
        return common::fail(straight_quoted(trimmed) + " can't be a " + std::string(what) +
                            " name (no / \\ : or leading dot)");
    return std::string(trimmed);
}

}  // namespace

common::Result<std::string> valid_name(std::string_view text) { return checked_name(text, "preset"); }

common::Result<std::string> valid_folder_name(std::string_view text) {
    auto name = checked_name(text, "folder");
    if (name && is_root_label(*name))
        return common::fail(straight_quoted(*name) + " is the root's name; choose another");
    return name;
}

common::Result<PresetPath> valid_path(const PresetPath& path) {
    std::optional<std::string> folder;
    if (path.folder) {
        auto f = valid_folder_name(*path.folder);
        if (!f) return common::pass_on(std::move(f));
        folder = std::move(*f);
    }
    auto name = valid_name(path.name);
    if (!name) return common::pass_on(std::move(name));
    return PresetPath(std::move(folder), std::move(*name));
}

// Listings test every entry with these: nothing is allocated.
bool is_clean_name(std::string_view name) {
    // Trimming can only shorten, so equal sizes mean there was nothing to trim. The empty test
    // must stay ahead of breaks_rule, which reads the first character.
    return !name.empty() && uc::trim(name).size() == name.size() && !breaks_rule(name);
}

bool is_clean_folder_name(std::string_view name) { return is_clean_name(name) && !is_root_label(name); }

bool name_less(std::string_view a, std::string_view b) {
    const std::string la = uc::lower(a);
    const std::string lb = uc::lower(b);
    // Names differing only in case tie on the lower-case form and fall back to their bytes: "Bass"
    // comes before "bass". Two different names therefore never compare as equal.
    if (la != lb) return la < lb;
    return a < b;
}

bool folder_less(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // With either side unnamed, the answer is true only for unnamed against named. Two unnamed
    // folders give false, as a strict ordering requires.
    if (!a || !b) return !a && b;
    return name_less(*a, *b);
}

void sort_names(std::vector<std::string>& names) {
    // Lower-case once per name rather than once per comparison.
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    // std::move here is only a cast; the pair is built after lower has returned, so lower still
    // reads the intact name.
    for (std::string& n : names) keyed.emplace_back(uc::lower(n), std::move(n));
    // Pairs compare by key first and by original name second, which gives the same order as
    // name_less.
    std::stable_sort(keyed.begin(), keyed.end());
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = std::move(keyed[i].second);
}

bool is_import_file(std::string_view file_name) {
    const std::string lower = uc::lower(file_name);
    const auto ends_with = [&](std::string_view tail) { return std::string_view(lower).ends_with(tail); };
    return ends_with(".preset") || ends_with(".presetbank");
}

std::string no_preset(const PresetPath& path) { return "no preset " + straight_quoted(path.text()); }
std::string no_folder(std::string_view name) { return "no folder " + straight_quoted(name); }
std::string preset_exists(const PresetPath& path) {
    return "a preset called " + straight_quoted(path.text()) + " already exists";
}
std::string folder_exists(std::string_view name) {
    return "a folder called " + straight_quoted(name) + " already exists";
}
std::string save_failed(const PresetPath& path, std::string_view reason) {
    return "Couldn't save: " + uc::curly_quoted(path.name) + ": " + std::string(reason);
}

common::Status relocate(PresetStore& store, const PresetPath& from, const PresetPath& to) {
    // This must come before the target check, which would otherwise find the preset itself and
    // refuse an unchanged name.
    if (from == to) return {};
    if (store.read(to)) return common::fail(preset_exists(to));
    const auto text = store.read(from);
    if (!text) return common::fail(no_preset(from));
    // Writing before removing means a failed write leaves the source in place. If the removal
    // fails, its error is returned and the text stays under both paths.
    if (auto written = store.write(to, *text); !written) return written;
    return store.remove(from);
}

}  // namespace presets

std::size_t Listing::presets() const noexcept {
    std::size_t n = 0;
    for (const auto& f : folders) n += f->presets.size();
    return n;
}

std::vector<Folder> Listing::tree() const {
    std::vector<Folder> out;
    out.reserve(folders.size());
    for (const auto& f : folders) out.push_back(Folder{f->name, f->presets});
    return out;
}

SharedListing Listing::of(std::vector<Folder> tree) {
    auto out = std::make_shared<Listing>();
    out->folders.reserve(tree.size());
    for (Folder& f : tree) {
        auto listed = std::make_shared<ListedFolder>();
        listed->keys.reserve(f.presets.size());
        // Keys are made before the names are moved out below, and in the same order, so keys[i]
        // belongs to presets[i]. Nothing is sorted here; the caller supplies the order.
        for (const std::string& name : f.presets) listed->keys.push_back(uc::lower(name));
        listed->name = std::move(f.name);
        listed->presets = std::move(f.presets);
        out->folders.push_back(std::move(listed));
    }
    return out;
}

std::optional<std::string> PresetStore::problem() const { return std::nullopt; }

std::optional<std::string> PresetStore::ephemeral() const { return std::nullopt; }

ReadResult PresetStore::fetch(const PresetPath& path) const {
    if (auto text = read(path)) return std::move(*text);
    // A default ReadFailure is of kind Missing with an empty reason, since read's empty answer
    // can't tell absent from unreadable.
    return std::unexpected(ReadFailure{});
}

SharedListing PresetStore::ready_listing() const { return nullptr; }

std::vector<Folder> PresetStore::tree() const { return listing()->tree(); }

bool PresetStore::prepare(const std::function<double()>&, double) { return true; }

BatchStatus PresetStore::write_in_batch(const PresetPath& path, std::string_view text) {
    if (auto written = write(path, text); !written)
        return std::unexpected(BatchFailure{std::move(written.error())});
    return {};
}

BatchStatus PresetStore::add_folder_in_batch(std::string_view name) {
    if (auto added = add_folder(name); !added) return std::unexpected(BatchFailure{std::move(added.error())});
    return {};
}

// The default batch calls have already gone through write and add_folder, so nothing is pending. A
// store that defers its writes must override this too.
BatchEnd PresetStore::end_batch(std::size_t) { return BatchEnd::durable(); }

bool PresetStore::exists(const PresetPath& path) const { return read(path).has_value(); }

common::Status PresetStore::rename(const PresetPath& path, std::string_view new_name) {
    auto name = presets::valid_name(new_name);
    if (!name) return common::pass_on(std::move(name));
    // Only the new name is checked; the folder is taken from path as it stands.
    return presets::relocate(*this, path, PresetPath(path.folder, std::move(*name)));
}

common::Status PresetStore::move_to(const PresetPath& path, std::optional<std::string_view> folder) {
    // Stays empty when no folder is given, which makes the top level the target.
    std::optional<std::string> target;
    if (folder) {
        auto f = presets::valid_folder_name(*folder);
        if (!f) return common::pass_on(std::move(f));
        target = std::move(*f);
    }
    return presets::relocate(*this, path, PresetPath(std::move(target), path.name));
}

common::Result<std::string> PresetStore::create_folder() {
    std::set<std::string> taken;
    std::size_t named = 0;
    const SharedListing listed = listing();
    for (const auto& f : listed->folders) {
        if (!f->name) continue;
        // Lower-cased so that an existing "new folder" also blocks "New Folder".
        taken.insert(common::utf8::lower(*f->name));
        ++named;
    }
    std::string candidate = "New Folder";
    // The bound allows named + 1 candidates, one more than there are named folders, so one must be
    // free. With "New Folder" and "New Folder 2" present, named is 2: n = 2 gives a taken name, n
    // = 3 gives "New Folder 3", and the loop ends there.
    for (std::size_t n = 2; taken.contains(common::utf8::lower(candidate)) && n <= named + 1; ++n)
        candidate = "New Folder " + std::to_string(n);
    if (auto added = add_folder(candidate); !added) return common::pass_on(std::move(added));
    return candidate;
}

}  // namespace loomwright_presets
