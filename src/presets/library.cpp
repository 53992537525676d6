/*
 * Reads preset libraries, single texts holding many presets in `[folder/name]` sections, and
 * writes and imports them. Parser turns such a text into a Library, and export_library makes one
 * from a store's listing. Importer then puts a Library into a store, numbering the empty folders
 * first and the presets after them, and writing in batches that each have to be ended before the
 * next opens. Parser and Importer work in bounded steps, which parse_library and import_library
 * repeat to the end. A preset written in a batch stays provisional in the counts until the end of
 * that batch is known not to have failed.
 */
#include "presets/library.hpp"

#include <algorithm>
#include <limits>

#include "common/numeric.hpp"
#include "common/utf8.hpp"

namespace loomwright_presets {

namespace uc = common::utf8;

namespace library {

namespace {

// The size test comes first because front() and back() need a character. "[]" passes, leaving an
// empty inner part.
bool is_section_header(std::string_view trimmed) {
    return trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']';
}

// An unsigned 32-bit decimal: an optional "+", then only digits.
std::optional<std::uint32_t> parse_u32(std::string_view s) {
    // One sign at most: a lone "+" leaves nothing and "++1" meets a character that is no digit, so
    // both give none.
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked at each digit, so the value is within 32 bits before the next multiplication and
        // a long run of digits cannot overflow the 64-bit sum. "4294967296" goes from 429496729 to
        // one more than UINT32_MAX and gives none.
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Takes LFs off both ends and leaves those between lines; spaces and CRs at the ends stay. A text
// of LFs alone becomes empty.
std::string strip_lfs(std::string text) {
    const std::size_t begin = text.find_first_not_of('\n');
    if (begin == std::string::npos) return {};
    const std::size_t end = text.find_last_not_of('\n');
    return text.substr(begin, end - begin + 1);
}

}  // namespace

// Decides by the first line that is not blank, which must equal HEADER once trimmed. An empty or
// wholly blank text is no library.
bool is_library(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        const std::string_view trimmed = uc::trim(line);
        if (!trimmed.empty()) return trimmed == HEADER;
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return false;
}

// A text that is no library is finished here: step then returns true at once and take gives this
// error.
Parser::Parser(std::string_view text) : text_(text) {
    if (!is_library(text))
        fail("not a preset library (its first line isn't \"" + std::string(HEADER) + "\")");
}

// Drops what was gathered so far, so an error never comes with part of a library, and sets done_
// so that step reads no further.
void Parser::fail(std::string message) {
    error_ = std::move(message);
    out_ = Library{};
    open_.reset();
    done_ = true;
}

// Turns the open section's range of text_ into a preset; without an open section it does nothing,
// so each header and the end of the text can call it. A section with no lines still becomes a
// preset, its text one LF.
void Parser::close_section() {
    if (!open_) return;
    std::string text;
    if (!open_->empty) {
        // The section's lines joined with LF: the text as it stands, less
        // the CR of every CR LF.
        const std::string_view body = text_.substr(open_->begin, open_->end - open_->begin);
        text.reserve(body.size() + 1);
        for (std::size_t at = 0; at < body.size();) {
            const std::size_t cr = body.find('\r', at);
            if (cr == std::string_view::npos) {
                text.append(body.substr(at));
                break;
            }
            text.append(body.substr(at, cr - at));
            const std::size_t next = open_->begin + cr + 1;
            // Looks in text_, not in body, because the LF after the section's last line lies
            // outside body. "a\r\nb\r" at the very end of the text becomes "a\nb\r": the first CR
            // precedes an LF and goes, the last has nothing after it and stays.
            if (next >= text_.size() || text_[next] != '\n') text.push_back('\r');
            at = cr + 1;
        }
    }
    // Blank lines that merely separate sections go, and the text ends in exactly one LF: "\na\n\n"
    // becomes "a\n".
    text = strip_lfs(std::move(text));
    text.push_back('\n');
    out_.presets.emplace_back(std::move(open_->path), std::move(text));
    open_.reset();
}

// Handles at most `lines` lines and keeps its place in pos_ for the next call. Recognising the end
// takes a turn of its own after the last line.
bool Parser::step(std::size_t lines) {
    for (; !done_ && lines > 0; --lines) {
        // The last line ends at size() and leaves pos_ at size() + 1. A pos_ equal to size() still
        // has the empty line after a final LF to come, hence ">" and not ">=".
        if (pos_ > text_.size()) {
            close_section();
            // Only the end can tell that the version line is missing. close_section has run by
            // then, and fail discards its preset with the rest.
            if (!seen_version_) {
                fail("no `library = ...` line");
            } else {
                done_ = true;
            }
            break;
        }
        // Lines split at LF, a CR before the LF dropped; the text after the
        // last LF is a line too (an empty one when the text ends with LF).
        const std::size_t begin = pos_;
        const std::size_t lf = text_.find('\n', begin);
        const std::size_t end = lf == std::string_view::npos ? text_.size() : lf;
        std::string_view line = text_.substr(begin, end - begin);
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        pos_ = end + 1;
        ++number_;

        // Only the end is trimmed, so an indented "[x]" is not a header but an ordinary line of
        // the open section.
        const std::string_view header = uc::trim_end(line);
        if (is_section_header(header)) {
            close_section();
            const std::string_view inner = header.substr(1, header.size() - 2);
            // The first slash divides: "[a/b/c]" is the preset "b/c" in folder "a", "[Pad]" is at
            // the top level with no folder, and "[Bass/]" is an empty folder.
            const std::size_t slash = inner.find('/');
            std::optional<std::string> folder;
            std::string_view name = inner;
            if (slash != std::string_view::npos) {
                folder = std::string(inner.substr(0, slash));
                name = inner.substr(slash + 1);
            }
            if (name.empty()) {
                // No section is opened here, so the lines after an empty folder's header are read
                // as settings again, not as a preset's text.
                if (folder) out_.empty_folders.push_back(std::move(*folder));
            } else {
                open_ = Open{PresetPath(std::move(folder), std::string(name)), 0, 0, true};
            }
            continue;
        }
        if (open_) {
            // begin is fixed by the first line while end moves with every line, up to but not
            // including its LF. The `empty` flag tells a section without lines from one whose
            // range starts at 0.
            if (open_->empty) open_->begin = begin;
            open_->end = end;
            open_->empty = false;
            continue;
        }
        // Outside a preset, "#" starts a comment anywhere in the line, even within a value.
        const std::string_view rest = uc::trim(line.substr(0, line.find('#')));
        if (rest.empty()) continue;
        const std::string number = std::to_string(number_);
        const std::size_t eq = rest.find('=');
        const std::string_view key = eq == std::string_view::npos ? rest : uc::trim(rest.substr(0, eq));
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view{} : uc::trim(rest.substr(eq + 1));
        if (eq != std::string_view::npos && key == "product") {
            out_.product = std::string(value);
        } else if (eq != std::string_view::npos && key == "version") {
            out_.version = std::string(value);
        } else if (eq != std::string_view::npos && key == "library") {
            // An empty optional differs from every number, so a value that is no number is refused
            // just like another version.
            if (parse_u32(value) != FORMAT_VERSION) {
                fail("line " + number + ": preset library version \"" + std::string(value) +
                     "\" is not supported (this build reads version " + std::to_string(FORMAT_VERSION) + ")");
                break;
            }
            seen_version_ = true;
        } else {
            fail("line " + number + ": expected `library = " + std::to_string(FORMAT_VERSION) +
                 "` or a `[folder/name]` section, found \"" + std::string(rest) + "\"");
            break;
        }
    }
    return done_;
}

// A successful outcome is moved out, so take it once.
common::Result<Library> Parser::take() {
    if (!done_) throw common::Broken("the library parser was asked for its outcome before the end");
    if (error_) return common::fail(*error_);
    return std::move(out_);
}

common::Result<Library> parse_library(std::string_view text) {
    Parser parser(text);
    while (!parser.step(std::numeric_limits<std::size_t>::max())) {}
    return parser.take();
}

// The count covers presets actually written, not those listed. A folder with presets of which none
// can be read leaves no trace in the text.
Exported export_library(const PresetStore& store, const std::optional<loomwright_model::AppVersion>& app) {
    Exported out;
    out.text = std::string(HEADER) + "\nlibrary = " + std::to_string(FORMAT_VERSION) + "\n";
    if (app) out.text += "product = " + app->product + "\nversion = " + app->version + "\n";
    const SharedListing listing = store.listing();
    for (const auto& folder : listing->folders) {
        if (folder->presets.empty()) {
            // The top level has no name to write, so when empty it is passed over.
            if (folder->name) out.text += "\n[" + *folder->name + "/]\n";
            continue;
        }
        for (const std::string& name : folder->presets) {
            const PresetPath path(folder->name, name);
            const auto text = store.read(path);
            if (!text) continue;  // vanished or unreadable: left out
            out.text += "\n[" + path.text() + "]\n";
            // Trailing white space is cut and one LF put back; with the LF before the next header
            // this leaves one blank line between sections, which Parser strips again.
            out.text.append(uc::trim_end(*text));
            out.text += "\n";
            ++out.count;
        }
    }
    return out;
}

// Finds the folder in the working list, ignoring case, or adds it to the store and the list. It
// answers an index because a later push_back may move the elements.
std::expected<std::size_t, BatchFailure> folder_index(PresetStore& store, std::vector<WorkingFolder>& list,
                                                      const std::optional<std::string>& folder) {
    if (!folder) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (!list[i].name) return i;
        throw common::Broken("the import's working list has no top level");
    }
    auto valid = presets::valid_folder_name(*folder);
    if (!valid) return std::unexpected(BatchFailure{std::move(valid.error())});
    const std::string lower = uc::lower(*valid);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name && uc::lower(*list[i].name) == lower) return i;
    // The store comes first: if it refuses, the list does not name a folder that was never made.
    if (auto added = store.add_folder_in_batch(*valid); !added) return common::pass_on(std::move(added));
    list.push_back(WorkingFolder{std::move(*valid), {}});
    return list.size() - 1;
}

namespace {

// The name itself when free in the folder, else the first free "{name} {n}".
std::string free_name(const WorkingFolder& folder, const std::string& name) {
    if (!folder.lower_names.contains(uc::lower(name))) return name;
    for (std::size_t n = 2;; ++n) {
        std::string candidate = name + " " + std::to_string(n);
        if (!folder.lower_names.contains(uc::lower(candidate))) return candidate;
    }
}

}  // namespace

// The working list is a snapshot of the store, kept up to date afterwards only with the import's
// own additions.
Importer::Importer(const PresetStore& store, Library library, std::optional<loomwright_model::AppVersion> app)
    : library_(std::move(library)), app_(std::move(app)) {
    // The listing's keys are the names in lower case already.
    const SharedListing listing = store.listing();
    for (const auto& folder : listing->folders) {
        WorkingFolder entry{folder->name, {}};
        entry.lower_names.insert(folder->keys.begin(), folder->keys.end());
        list_.push_back(std::move(entry));
    }
    // folder_index throws when no entry stands for the top level, so one is put in if the listing
    // has none.
    if (std::none_of(list_.begin(), list_.end(), [](const WorkingFolder& f) { return !f.name; }))
        list_.insert(list_.begin(), WorkingFolder{});
}

// A failure that is not standing costs only its own entry, and the import goes on. A standing one
// stops it.
void Importer::failed(std::size_t entry, std::string message, const BatchFailure& failure) {
    if (!failure.standing) {
        out_.skipped.push_back(std::move(message) + ": " + failure.reason);
        return;
    }
    // Every entry from here on would meet it too: what was written stays
    // and the batch is ended as at the last entry.
    out_.stopped = failure.reason;
    // Counts this preset and all after it. With 2 folders and 5 presets, entry 4 is the preset at
    // index 2, so 5 - 2 = 3 are left; a failing folder leaves all 5.
    out_.left = presets_total() - (entry < folders() ? 0 : entry - folders());
    next_ = entry_count();
}

void Importer::import_one(PresetStore& store, std::size_t entry) {
    if (entry < folders()) {
        const std::string& folder = library_.empty_folders[entry];
        if (auto index = folder_index(store, list_, folder); !index)
            failed(entry, "folder " + uc::curly_quoted(folder), index.error());
        return;
    }
    const auto& [path, text] = library_.presets[entry - folders()];
    const auto skip = [&](const std::string& reason) {
        failed(entry, uc::curly_quoted(path.text()), {reason});
    };
    // The checks that need no folder come before folder_index, so a preset refused by them does
    // not create its folder.
    auto name = presets::valid_name(path.name);
    if (!name) return skip(name.error());
    auto preset = loomwright_model::Preset::parse(text);
    if (!preset) return skip(preset.error());
    if (app_) {
        if (auto accepted = app_->accepts(preset->product, preset->version); !accepted)
            return skip(accepted.error());
    }
    auto index = folder_index(store, list_, path.folder);
    if (!index) return failed(entry, uc::curly_quoted(path.text()), index.error());
    WorkingFolder& folder = list_[*index];
    std::string chosen = free_name(folder, *name);
    // Goes in under the folder's name in the working list, so a preset for "bass" joins an
    // existing "Bass". The text is written as it was given; parsing only checked it.
    if (auto written = store.write_in_batch(PresetPath(folder.name, chosen), text); !written)
        return failed(entry, uc::curly_quoted(path.text()), written.error());
    ++out_.imported;
    ++in_batch_;
    ++unsure_;
    if (chosen != *name) {
        ++out_.renamed;
        ++unsure_renamed_;
    }
    // Noted only after the write succeeded. A second "Pad" for this folder in the same library
    // then becomes "Pad 2" instead of meeting the first.
    folder.lower_names.insert(uc::lower(chosen));
}

void Importer::ended(const BatchEnd& end) {
    if (end.state == BatchEnd::State::Failed) {
        // What the batch wrote may not be on the disk, and the store took
        // its new presets away again: they are not imported, and nothing
        // after them is tried.
        const std::size_t unhandled = out_.stopped ? out_.left : presets_total() - presets_done();
        // Moves the provisional presets from imported to left. With 7 imported, 3 of them unsure,
        // and 3 more not handled, 4 stay imported and 6 are left. A reason already given for
        // stopping is kept.
        out_.imported -= unsure_;
        out_.renamed -= unsure_renamed_;
        if (!out_.stopped) out_.stopped = end.failure.reason;
        out_.left = unhandled + unsure_;
        next_ = entry_count();
    }
    unsure_ = 0;
    unsure_renamed_ = 0;
}

// Asks the store for one piece of the batch's end. If that must wait, a caller without a bound
// gets the whole end in one blocking call; for others waiting_ makes step return instead of
// spinning.
BatchEnd Importer::end_piece(PresetStore& store, std::size_t entries) {
    const BatchEnd end = store.end_batch(1);
    if (end.state != BatchEnd::State::Waiting) return end;
    if (entries == SIZE_MAX) return store.end_batch();
    waiting_ = true;
    return end;
}

bool Importer::step(PresetStore& store, std::size_t entries) {
    waiting_ = false;
    // The bound is kept apart because entries falls with each turn, and end_piece must still
    // recognise a call made with SIZE_MAX. A piece of a batch's end costs one turn, just as an
    // entry does.
    for (const std::size_t bound = entries; entries > 0 && !durable_ && !waiting_; --entries) {
        if (batch_ != Batch::Open) {
            const BatchEnd end = end_piece(store, bound);
            if (!end.finished()) {
                batch_ = Batch::Ending;
                continue;
            }
            ended(end);
            batch_ = Batch::Open;
            // Also true after a failed end, since ended has then moved next_ past the last entry.
            durable_ = next_ == entry_count();
        } else if (next_ < entry_count()) {
            // next_ advances before the call runs, so that failed can move it to the end without
            // the increment undoing that.
            import_one(store, next_++);
            if (in_batch_ >= BATCH_PRESETS) {
                batch_ = Batch::Full;
            } else if (next_ == entry_count()) {
                batch_ = Batch::Ending;
            }
            // Only the batch's fill is reset; unsure_ must last until ended knows how the batch
            // came out.
            if (batch_ != Batch::Open) in_batch_ = 0;
        } else {
            // A library with nothing in it.
            const BatchEnd end = end_piece(store, bound);
            if (end.finished()) ended(end);
            durable_ = end.finished();
        }
    }
    return durable_;
}

// Gives up the entries not yet tried but still ends the open batch, in one call, so that the
// counts reflect what became of its presets.
void Importer::stop(PresetStore& store) {
    next_ = entry_count();
    ended(store.end_batch());
    durable_ = true;
    waiting_ = false;
}

LibraryImport import_library(PresetStore& store, const Library& library,
                             const std::optional<loomwright_model::AppVersion>& app) {
    Importer importer(store, library, app);
    while (!importer.step(store, std::numeric_limits<std::size_t>::max())) {}
    return importer.result();
}

}  // namespace library

// Tells only the first skipped entry's reason, after the number of them. With 4 imported and 6
// left it reads "Imported 4 presets, then stopped: {reason} (6 not imported)".
std::string LibraryImport::summary() const {
    // Counts are grouped as the import's progress groups them ("10,000").
    std::string out = "Imported " + common::with_commas(imported) + " preset" + (imported == 1 ? "" : "s");
    std::vector<std::string> parts;
    if (stopped) {
        // The reason first: the line may be cut off where it is shown.
        out = imported == 0 ? std::string(presets::IMPORT_FAILED) + *stopped
                            : out + ", then stopped: " + *stopped;
        parts.push_back(common::with_commas(left) + " not imported");
    }
    if (renamed > 0) parts.push_back(common::with_commas(renamed) + " renamed");
    if (!skipped.empty())
        parts.push_back(common::with_commas(skipped.size()) + " skipped: " + skipped.front());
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
