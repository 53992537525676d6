#pragma once
// A preset import that runs across editor ticks.
//
// Dropped files and the text of a file chosen in the import dialog are
// imported one after the other. A file is read and checked, a library is
// parsed and its presets are written in slices of a few milliseconds each,
// so that a library of many thousands of presets never holds the host's
// main thread for long; between two slices no preset file is half written.
// While a library is being imported the flash shows its progress
// ("Importing presets… 4,000 of 10,000"); each file's outcome is flashed as
// the one-call import flashes it, so after several files the last one's
// stays.
//
// Main thread only; the editor state owns the job and runs its slices from
// the editor's tick (or, with the window closed, from the host's timer).
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/numeric.hpp"
#include "editor/session.hpp"
#include "presets/files.hpp"
#include "presets/library.hpp"
#include "presets/shared_store.hpp"

namespace loomwright_editor {

namespace preset_ui {

// The work one editor tick gives an import, in milliseconds.
inline constexpr double IMPORT_SLICE_MS = 10;
// How long a refusal stays in the flash before the progress takes over
// again: as long as a failure stays at least.
inline constexpr double IMPORT_REFUSAL_MS = flash::FAILED_LEAST_MS;
inline constexpr std::string_view IMPORT_BUSY = "another import is running";

// "4,000": a count with its thousands separated by commas.
using common::with_commas;
// "Importing presets…" while the file is read and parsed; "Importing
// presets… {done} of {total}" while the presets are written.
std::string import_progress_text();
std::string import_progress_text(std::size_t done, std::size_t total);

}  // namespace preset_ui

// What an import works on: the preset session (its flash, version and
// store), the work clock, and the editor's loading of one preset text, which
// answers the preset's name.
struct ImportTarget {
    PresetSession& session;
    const std::function<double()>& clock;
    std::function<common::Result<std::string>(std::string_view text)> load;
};

class ImportJob {
public:
    static std::unique_ptr<ImportJob> of_files(std::vector<std::filesystem::path> files);
    static std::unique_ptr<ImportJob> of_text(std::string text);
    // A batch left open is ended (what it wrote made durable).
    ~ImportJob();
    ImportJob(const ImportJob&) = delete;
    ImportJob& operator=(const ImportJob&) = delete;

    // Works until the target's work clock reaches `until`, always a step at
    // least; then flashes the progress. True while work remains.
    bool run(const ImportTarget& target, double until);
    // Stops between two presets: what was written is made durable and what
    // was imported of the library so far (what reached the disk) is flashed
    // as its summary; the files not yet begun are left.
    void stop(PresetSession& session);
    // Keeps the progress out of the flash until the work clock reaches `until`.
    void hold_progress(double until) noexcept { held_until_ = until; }

private:
    struct Source {
        std::optional<std::filesystem::path> file;  // else `text`
        std::string text;
    };
    enum class Phase : std::uint8_t { Next, Reading, Deciding, Parsing, Importing };

    ImportJob() = default;
    // One step of the current phase.
    void step(const ImportTarget& target, double until);
    bool pending() const noexcept { return phase_ != Phase::Next || !sources_.empty(); }
    // A batch of the library is full: its end (the disk's sync) begins
    // the next slice, so that no slice adds it to a full budget of writes.
    // (Each batch is ended before the next begins, see library::Importer.)
    bool batch_full() const noexcept { return phase_ == Phase::Importing && importer_->batch_full(); }
    // All that is left of the slice's work is the disk's (a batch's sync
    // running away from the main thread): the slice ends, and the next one
    // looks again.
    bool waiting_on_disk() const noexcept {
        return phase_ == Phase::Importing && importer_->waiting_on_disk();
    }
    void import_text(const ImportTarget& target);
    void finish_library(PresetSession& session);
    // The library's summary in the flash.
    void flash_summary(PresetSession& session) const;
    // "Couldn't import: {}" with the reason, after the file's quoted name
    // when the text came from a file.
    std::string failed(std::string_view reason) const;
    void end_batch() noexcept;

    std::deque<Source> sources_;
    Phase phase_ = Phase::Next;
    std::optional<loomwright_presets::files::ImportReader> reader_;
    std::string text_;    // the file being imported; the parser reads it in place
    std::string origin_;  // the quoted name of that file; empty for a text
    std::optional<loomwright_presets::library::Parser> parser_;
    std::optional<loomwright_presets::StoreCell> store_;  // the store a library goes into
    std::optional<loomwright_presets::library::Importer> importer_;
    double held_until_ = 0;
};

}  // namespace loomwright_editor
