#include "presets/dir_store.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/strings.hpp"
#include "common/utf8.hpp"
#include "presets/dir_listing.hpp"
#include "presets/files.hpp"

namespace loomwright_presets {

namespace fs = std::filesystem;
namespace uc = common::utf8;

namespace {

std::string file_name(const PresetPath& path) { return path.name + "." + std::string(DirStore::extension); }

// Whether a file name is one of a preset file's temporary files: the form
// files::temp_name makes (one per write, its name part maybe cut), or
// ".{name}.{extension}.tmp", the single one that earlier versions shared
// among all writers of a preset.
bool is_temp_name(std::string_view file) {
    const std::string suffix = common::concat({".", DirStore::extension});
    const auto preset_file = [&](std::string_view name) {
        if (!name.ends_with(suffix)) return false;
        name.remove_suffix(suffix.size());
        return uc::is_valid(name) && presets::is_clean_name(name);
    };
    if (const auto part = files::temp_name_part(file)) {
        if (preset_file(*part)) return true;
        // Cut to fit, at a whole character: within three bytes of the most.
        return part->size() + 3 >= files::TEMP_NAME_PART_MOST && uc::is_valid(*part) &&
               presets::is_clean_name(uc::trim_end(*part));
    }
    if (file.size() <= 1 + suffix.size() + 4 || file.front() != '.' || !file.ends_with(".tmp")) return false;
    return preset_file(file.substr(1, file.size() - 1 - 4));
}

// The top level under its label, a folder under its name.
std::string label_of(const std::optional<std::string>& folder) {
    return folder ? *folder : std::string(presets::TOP_LEVEL_LABEL);
}

// Why a write failed, as the user reads it. The errors that stand for every
// later write are told in plain words, with the folder written to (`where`:
// its name as the user knows it); any other as the system describes it,
// after `what` failed when that is not the preset's own file.
BatchFailure failure_of(int err, const std::string& where, const std::string& what = {}) {
    const auto folder = [&] { return "the folder " + uc::curly_quoted(where); };
    switch (err) {
        case ENOSPC: return {"the disk is full", true};
        case EDQUOT: return {"the disk quota is used up", true};
        case EROFS: return {folder() + " is on a read-only disk", true};
        case EACCES:
        case EPERM: return {folder() + " is read-only", true};
        default: return {(what.empty() ? "" : what + ": ") + files::os_error(err), false};
    }
}

// A root that cannot be made: said so, with why in the words of a write,
// naming the folder in which it would be made (the nearest that exists).
BatchFailure root_failure(int err, const fs::path& root) {
    fs::path existing = root.parent_path();
    while (existing.has_relative_path() && !files::entry_exists(existing)) existing = existing.parent_path();
    BatchFailure f = failure_of(err, files::display_name(existing));
    f.reason = "the preset folder can't be made: " + f.reason;
    return f;
}

// A folder that cannot be made: it is made in the top level.
BatchFailure folder_failure(int err, const std::string& name) {
    return failure_of(err, std::string(presets::TOP_LEVEL_LABEL),
                      "the folder " + uc::curly_quoted(name) + " can't be made");
}

// Why a preset cannot be read, in plain words; ENOENT and ENOTDIR: it is
// not there.
ReadFailure read_failure(int err) {
    using Kind = ReadFailure::Kind;
    switch (err) {
        case ENOENT:
        case ENOTDIR: return {Kind::Missing, {}};
        case EFBIG: return {Kind::Unreadable, "it is larger than " + files::in_mib<DirStore::READ_LIMIT>()};
        case EISDIR:
        case EINVAL: return {Kind::Unreadable, "it is not a regular file"};
        case EACCES:
        case EPERM: return {Kind::Unreadable, "you have no permission to read it"};
        default: return {Kind::Unreadable, files::os_error(err)};
    }
}

constexpr std::string_view NOT_UTF8 = "it is not UTF-8 text";

}  // namespace

std::optional<DirStore> DirStore::default_for(std::string_view /*vendor*/, std::string_view product) {
    fs::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && fs::path(xdg).is_absolute()) {
        base = xdg;
    } else if (home && fs::path(home).is_absolute()) {
        // An empty or relative HOME would put presets wherever the host
        // happens to run; such a HOME is not usable.
        base = fs::path(home) / ".local/share";
    } else {
        return std::nullopt;
    }
    return DirStore(base / fs::path(std::string(product)) / "presets");
}

std::expected<fs::path, int> DirStore::made_root() const {
    std::error_code ec;
    fs::create_directories(root_, ec);
    if (ec) return std::unexpected(ec.value());
    fs::path canonical = fs::canonical(root_, ec);
    if (ec) return std::unexpected(ec.value());
    return canonical;
}

common::Result<fs::path> DirStore::root() const {
    auto made = made_root();
    if (!made) return common::fail(files::path_error(root_, made.error()));
    return std::move(*made);
}

int DirStore::make_folder(const std::string& name) const {
    const fs::path dir = root_ / name;
    if (files::entry_exists(dir)) return EEXIST;
    return ::mkdir(dir.c_str(), 0777) == 0 ? 0 : errno;
}

common::Result<fs::path> DirStore::resolve_within(const fs::path& path) const {
    auto canonical_root = root();
    if (!canonical_root) return canonical_root;
    return resolve_within(path, *canonical_root);
}

common::Result<fs::path> DirStore::resolve_within(const fs::path& path, const fs::path& canonical_root) {
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    if (ec) return common::fail(files::path_error(path, ec));
    auto r = canonical_root.begin();
    auto p = canonical.begin();
    for (; r != canonical_root.end(); ++r, ++p) {
        if (p == canonical.end() || *p != *r)
            return common::fail(path.string() + " is outside the preset folder " + canonical_root.string());
    }
    return canonical;
}

common::Status DirStore::ensure_within(const fs::path& path) const {
    auto resolved = resolve_within(path);
    if (!resolved) return common::pass_on(std::move(resolved));
    return {};
}

common::Result<fs::path> DirStore::existing_folder(std::string_view name) const {
    // Only a valid folder name can address a folder: "", "." or "a/.."
    // would otherwise reach the root itself or beyond it.
    auto valid = presets::valid_folder_name(name);
    if (!valid) return common::pass_on(std::move(valid));
    const fs::path dir = root_ / *valid;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(dir, ec);
    if (ec || !fs::exists(st)) return common::fail(presets::no_folder(name));
    if (!fs::is_directory(st)) return common::fail(common::utf8::straight_quoted(name) + " is not a folder");
    auto canonical_root = root();
    if (!canonical_root) return common::pass_on(std::move(canonical_root));
    auto resolved = resolve_within(dir, *canonical_root);
    if (!resolved) return common::pass_on(std::move(resolved));
    if (*resolved == *canonical_root) return common::fail(presets::no_folder(name));
    return dir;
}

fs::path DirStore::directory_of(const PresetPath& path) const {
    return path.folder ? root_ / *path.folder : root_;
}

fs::path DirStore::file(const PresetPath& path) const { return directory_of(path) / file_name(path); }

DirListing& DirStore::kept_listing() const {
    if (!listing_) listing_ = DirListing::of(root_);
    return *listing_;
}

SharedListing DirStore::listing() const { return kept_listing().get(); }

bool DirStore::prepare(const std::function<double()>& clock, double until) {
    return kept_listing().prepare(clock, until);
}

SharedListing DirStore::ready_listing() const { return kept_listing().ready(); }

ReadResult DirStore::fetch(const PresetPath& path) const {
    const auto valid = presets::valid_path(path);
    if (!valid) return std::unexpected(ReadFailure{});
    auto text = files::read_at_most(file(*valid), READ_LIMIT);
    if (!text) return std::unexpected(read_failure(text.error()));
    if (!uc::is_valid(*text))
        return std::unexpected(ReadFailure{ReadFailure::Kind::Unreadable, std::string(NOT_UTF8)});
    return std::move(*text);
}

std::optional<std::string> DirStore::read(const PresetPath& path) const {
    auto text = fetch(path);
    if (!text) return std::nullopt;
    return std::move(*text);
}

bool DirStore::exists(const PresetPath& path) const {
    const auto valid = presets::valid_path(path);
    if (!valid) return false;
    const fs::path at = file(*valid);
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0) return true;
    switch (errno) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG: return false;
        // A link that never ends is there itself; a folder on the way that
        // never ends (a preset folder that is a link to itself) holds nothing.
        case ELOOP: return files::entry_exists(at);
        // There or not, it cannot be looked at: saving asks first.
        default: return true;
    }
}

std::string DirStore::no_folder_reason() {
    const auto usable = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value || !*value) return std::nullopt;
        if (fs::path(value).is_absolute()) return std::string();
        return std::string(name) + " is not an absolute path";
    };
    const std::optional<std::string> xdg = usable("XDG_DATA_HOME");
    const std::optional<std::string> home = usable("HOME");
    std::string why;
    if (!xdg && !home) {
        why = "neither XDG_DATA_HOME nor HOME is set";
    } else {
        why = xdg ? *xdg : "XDG_DATA_HOME is not set";
        why += " and ";
        why += home ? *home : "HOME is not set";
    }
    return "there is no user folder (" + why + ")";
}

DirStore::~DirStore() { end_batch(); }

common::Status DirStore::write(const PresetPath& path, std::string_view text) {
    auto valid = presets::valid_path(path);
    if (!valid) return common::pass_on(std::move(valid));
    if (auto written = write_file(*valid, text, false); !written)
        return common::fail(presets::save_failed(*valid, written.error().reason));
    return {};
}

BatchStatus DirStore::write_in_batch(const PresetPath& path, std::string_view text) {
    auto valid = presets::valid_path(path);
    if (!valid) return std::unexpected(BatchFailure{std::move(valid.error())});
    return write_file(*valid, text, true);
}

BatchStatus DirStore::add_folder_in_batch(std::string_view name) {
    auto valid = presets::valid_folder_name(name);
    if (!valid) return std::unexpected(BatchFailure{std::move(valid.error())});
    if (auto made = made_root(); !made) return std::unexpected(root_failure(made.error(), root_));
    if (const int err = make_folder(*valid); err == EEXIST) {
        return std::unexpected(BatchFailure{presets::folder_exists(*valid)});
    } else if (err != 0) {
        return std::unexpected(folder_failure(err, *valid));
    }
    return {};
}

int DirStore::hold(const fs::path& dir, const std::string& where) {
    if (held_dirs_.contains(dir)) return 0;
    auto held = files::HeldFileSystem::of(dir);
    if (!held) return held.error();
    held_dirs_.insert(dir);
    for (const Held& h : held_)
        if (h.file_system.device() == held->device()) return 0;
    held_.push_back(Held{std::move(*held), where});
    return 0;
}

void DirStore::clear_batch() noexcept {
    // A sync still running is waited for (its thread joined) here.
    syncing_.reset();
    made_.clear();
    waited_ = 0;
    held_.clear();
    synced_ = 0;
    held_dirs_.clear();
    swept_.clear();
}

BatchEnd DirStore::lose_batch(int err, const std::string& where) {
    // Told before the batch is forgotten: `where` is the batch's own.
    BatchFailure failure = failure_of(err, where);
    failure.standing = true;
    // Only what is still the batch's own file goes: another writer may have
    // saved a preset of that name since.
    for (const Made& made : made_) {
        struct stat st {};
        if (::lstat(made.file.c_str(), &st) == 0 && files::FileId{st.st_dev, st.st_ino} == made.id)
            ::unlink(made.file.c_str());
    }
    clear_batch();
    return BatchEnd::failed(std::move(failure));
}

BatchEnd DirStore::end_batch(std::size_t pieces) {
    const bool whole = pieces == SIZE_MAX;
    for (; pieces > 0; --pieces) {
        if (waited_ < made_.size()) {
            // Oldest first: its write-back was started longest ago, so each
            // wait is for little more than the one before it.
            const Made& made = made_[waited_];
            if (const int err = files::wait_written(made.file); err != 0) return lose_batch(err, made.where);
            ++waited_;
        } else if (synced_ < held_.size()) {
            // The data is on the disk already: what is left is the entries
            // and sizes of the files and folders made, in one commit.
            const Held& held = held_[synced_];
            if (!syncing_) syncing_ = std::make_unique<files::FileSystemSync>(held.file_system, batch_sync_);
            const std::optional<int> err = whole ? std::optional(syncing_->wait()) : syncing_->outcome();
            if (!err) return BatchEnd::waiting();
            syncing_.reset();
            if (*err != 0) return lose_batch(*err, held.where);
            ++synced_;
        } else {
            break;
        }
    }
    if (waited_ < made_.size() || synced_ < held_.size()) return BatchEnd::working();
    clear_batch();
    return BatchEnd::durable();
}

BatchStatus DirStore::write_file(const PresetPath& path, std::string_view text, bool batch) {
    auto canonical_root = made_root();
    if (!canonical_root) return std::unexpected(root_failure(canonical_root.error(), root_));
    const fs::path dir = directory_of(path);
    bool made_folder = false;
    if (path.folder) {
        // A folder made meanwhile by someone else serves as well.
        const int err = make_folder(*path.folder);
        if (err != 0 && err != EEXIST) return std::unexpected(folder_failure(err, *path.folder));
        made_folder = err == 0;
    }
    if (auto within = resolve_within(dir, *canonical_root); !within)
        return std::unexpected(BatchFailure{std::move(within.error())});
    const fs::path listed = file(path);
    // A preset that is a link (to a file kept elsewhere, in a synced or
    // versioned folder) stays one: the file it reaches is replaced, from a
    // temporary file beside it.
    const auto reached = files::write_target(listed);
    if (!reached) return std::unexpected(BatchFailure{files::write_target_error(reached.error())});
    const fs::path& target = *reached;
    const bool linked = target != listed;
    const fs::path target_dir = linked ? target.parent_path() : dir;
    const std::string where = linked ? files::display_name(target_dir) : label_of(path.folder);
    const bool replaces = files::entry_exists(target);
    const files::Flush flush = batch && !replaces ? files::Flush::Started : files::Flush::Durable;
    // The file system written to, held before the write (a folder made
    // for it is on the root's, whose sync writes the folder's entry too).
    if (batch) {
        if (const int err = hold(target_dir, where); err != 0) return std::unexpected(failure_of(err, where));
    }
    // The file replaced lends the new one its mode and owner.
    auto temp = files::TempFile::write(target_dir, target.filename().native(), text, flush,
                                       files::likeness_of(target));
    if (!temp) return std::unexpected(failure_of(temp.error(), where));
    // A batch clears a folder once; a lone write every time. Only now that
    // this write's own file is there: its stamp is the file system's time.
    if (!batch || swept_.insert(dir).second)
        files::remove_stale(dir, is_temp_name, STRAY_AGE, temp->stamped());
    const files::FileId id = temp->id();
    if (const int err = temp->place(target); err != 0) return std::unexpected(failure_of(err, where));
    if (batch) {
        if (flush == files::Flush::Started) made_.push_back(Made{target, id, where});
        return {};
    }
    if (const int err = files::sync_directory(target_dir); err != 0)
        return std::unexpected(failure_of(err, where));
    if (made_folder) {
        if (const int err = files::sync_directory(root_); err != 0)
            return std::unexpected(failure_of(err, std::string(presets::TOP_LEVEL_LABEL)));
    }
    return {};
}

common::Status DirStore::remove(const PresetPath& path) {
    auto valid = presets::valid_path(path);
    if (!valid) return common::pass_on(std::move(valid));
    const fs::path target = file(*valid);
    std::error_code ec;
    if (!fs::is_regular_file(target, ec)) return common::fail(presets::no_preset(*valid));
    if (auto within = ensure_within(directory_of(*valid)); !within) return within;
    if (!fs::remove(target, ec) || ec)
        return common::fail(files::path_error(target, ec ? ec.value() : ENOENT));
    return {};
}

common::Status DirStore::add_folder(std::string_view name) {
    auto valid = presets::valid_folder_name(name);
    if (!valid) return common::pass_on(std::move(valid));
    if (auto r = root(); !r) return common::pass_on(std::move(r));
    if (const int err = make_folder(*valid); err == EEXIST) {
        return common::fail(presets::folder_exists(*valid));
    } else if (err != 0) {
        return common::fail(files::path_error(root_ / *valid, err));
    }
    return {};
}

common::Status DirStore::remove_folder(std::string_view name) {
    auto dir = existing_folder(name);
    if (!dir) return common::pass_on(std::move(dir));
    if (const int err = files::remove_tree(*dir); err != 0) return common::fail(files::path_error(*dir, err));
    return {};
}

common::Status DirStore::rename_folder(std::string_view old_name, std::string_view new_name) {
    auto valid = presets::valid_folder_name(new_name);
    if (!valid) return common::pass_on(std::move(valid));
    auto from = existing_folder(old_name);
    if (!from) return common::pass_on(std::move(from));
    const std::string old_trimmed = from->filename().string();
    if (old_trimmed == *valid) return {};
    const fs::path to = root_ / *valid;
    int err = 0;
    if (!files::entry_exists(to)) {
        err = files::rename_noreplace(*from, to);
    } else if (uc::equal_ignoring_ascii_case(old_trimmed, *valid) && files::same_entry(*from, to)) {
        // A case-insensitive file system finds the folder itself under its
        // new spelling. Anything else there is another folder: refused.
        err = files::rename_over(*from, to);
    } else {
        err = EEXIST;
    }
    if (err == EEXIST || err == ENOTEMPTY) return common::fail(presets::folder_exists(*valid));
    if (err != 0) return common::fail(files::path_error(*from, err));
    return {};
}

common::Status DirStore::relocate(const PresetPath& from_path, const PresetPath& to_path) {
    // Callers pass validated paths; checking again keeps every file path
    // this builds inside the root.
    auto valid_from = presets::valid_path(from_path);
    if (!valid_from) return common::pass_on(std::move(valid_from));
    auto valid_to = presets::valid_path(to_path);
    if (!valid_to) return common::pass_on(std::move(valid_to));
    const PresetPath& from = *valid_from;
    const PresetPath& to = *valid_to;
    if (from == to) return {};
    const fs::path source = file(from);
    const fs::path target = file(to);
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) return common::fail(presets::no_preset(from));
    const bool case_only = from.folder == to.folder && uc::equal_ignoring_ascii_case(from.name, to.name);
    // Only on a case-insensitive file system can the entry at the target be
    // the source itself; any other entry is a different preset.
    const bool target_is_source = case_only && files::same_entry(source, target);
    if (!target_is_source && files::entry_exists(target)) return common::fail(presets::preset_exists(to));
    if (to.folder) {
        if (auto dir = existing_folder(*to.folder); !dir) return common::pass_on(std::move(dir));
    }
    if (auto within = ensure_within(directory_of(from)); !within) return within;
    if (auto within = ensure_within(directory_of(to)); !within) return within;
    const int err =
        target_is_source ? files::rename_over(source, target) : files::rename_noreplace(source, target);
    // A failure where the preset was going names it there: it is the same
    // file name in another folder.
    const auto failed_there = [&](int why) {
        return common::fail(uc::curly_quoted(to.text()) + ": " + failure_of(why, label_of(to.folder)).reason);
    };
    if (err == EXDEV) {
        // The folder is another file system (a disk mounted there): the
        // preset is copied, made durable, and only then removed.
        const auto failed = files::move_across(source, target, READ_LIMIT);
        if (!failed) return {};
        if (failed->err == EEXIST) return common::fail(presets::preset_exists(to));
        if (failed->at_target) return failed_there(failed->err);
        if (failed->err == EFBIG || failed->err == EINVAL)
            return common::fail(files::quoted_name(source) + ": " + read_failure(failed->err).reason);
        return common::fail(files::path_error(source, failed->err));
    }
    if (err == EEXIST) return common::fail(presets::preset_exists(to));
    if (err != 0) return common::fail(files::path_error(source, err));
    // Told done once the new entry is on the disk; a folder that cannot
    // sync it gets the preset back where it was.
    if (const int synced = files::sync_directory(directory_of(to)); synced != 0) {
        if (!target_is_source && files::rename_noreplace(target, source) == 0)
            (void)files::sync_directory(directory_of(from));
        return failed_there(synced);
    }
    // The entry it left: one that a crash brings back is a second copy,
    // never a loss, so this sync's failure fails nothing.
    if (directory_of(to) != directory_of(from)) (void)files::sync_directory(directory_of(from));
    return {};
}

common::Status DirStore::rename(const PresetPath& path, std::string_view new_name) {
    auto source = presets::valid_path(path);
    if (!source) return common::pass_on(std::move(source));
    auto target = presets::valid_path(PresetPath(source->folder, std::string(new_name)));
    if (!target) return common::pass_on(std::move(target));
    return relocate(*source, *target);
}

common::Status DirStore::move_to(const PresetPath& path, std::optional<std::string_view> folder) {
    auto source = presets::valid_path(path);
    if (!source) return common::pass_on(std::move(source));
    std::optional<std::string> target_folder;
    if (folder) target_folder = std::string(*folder);
    auto target = presets::valid_path(PresetPath(std::move(target_folder), source->name));
    if (!target) return common::pass_on(std::move(target));
    return relocate(*source, *target);
}

}  // namespace loomwright_presets
