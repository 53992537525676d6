/*
 * Imports dropped files or a text in slices of time, as a state machine that run drives through
 * step. A source is read if it is a file, then judged: a single preset is loaded at once, while a
 * library is parsed and then written to the store preset by preset. Each outcome is flashed in the
 * session and the phase returns to Next, which takes the following source, so one failing file
 * does not hold up the rest. The text, parser, importer and store handle live in members because a
 * phase can span many slices.
 */
#include "editor/import_job.hpp"

namespace loomwright_editor {

namespace ps = loomwright_presets;

namespace {

// Bytes read or checked, and lines parsed, between two looks at the clock.
constexpr std::size_t READ_STEP = std::size_t{1} << 20;
constexpr std::size_t PARSE_STEP = 4096;

}  // namespace

namespace preset_ui {

std::string import_progress_text() { return "Importing presets\u2026"; }

// For example, 1200 of 5000 reads "Importing presets… 1,200 of 5,000".
std::string import_progress_text(std::size_t done, std::size_t total) {
    return import_progress_text() + " " + with_commas(done) + " of " + with_commas(total);
}

}  // namespace preset_ui

std::unique_ptr<ImportJob> ImportJob::of_files(std::vector<std::filesystem::path> files) {
    std::unique_ptr<ImportJob> job(new ImportJob());
    for (std::filesystem::path& file : files) job->sources_.push_back(Source{std::move(file), {}});
    return job;
}

// The source has no file, so it skips the reading phase and its failures carry no file name.
std::unique_ptr<ImportJob> ImportJob::of_text(std::string text) {
    std::unique_ptr<ImportJob> job(new ImportJob());
    job->sources_.push_back(Source{std::nullopt, std::move(text)});
    return job;
}

ImportJob::~ImportJob() { end_batch(); }

// Called from the destructor as well as from stop, so it must do nothing when no library is under
// way, when the store is in use or when it cannot be borrowed.
void ImportJob::end_batch() noexcept {
    if (!store_ || !importer_ || store_->busy()) return;
    if (auto store = store_->borrow_mut()) {
        try {
            importer_->stop(***store);
        } catch (...) {
            // Closing down: the batch is ended when the store goes.
        }
    }
}

// The body runs before the clock is looked at, so each call makes one step even if `until` has
// passed. A full batch or a wait on the disk also ends the slice. Returns whether work is left.
bool ImportJob::run(const ImportTarget& target, double until) {
    do {
        step(target, until);
    } while (pending() && !batch_full() && !waiting_on_disk() && target.clock() < until);
    // Between two files the last one's outcome stays in the flash.
    if (phase_ != Phase::Next && target.clock() >= held_until_) {
        // Only the importing phase has an importer to count from; the other phases show the text
        // without numbers.
        target.session.set_flash(
            phase_ == Phase::Importing
                ? preset_ui::import_progress_text(importer_->presets_done(), importer_->presets_total())
                : preset_ui::import_progress_text(),
            FlashKind::Done);
    }
    return pending();
}

// Ending the batch and flashing the summary both need the importer, so they come before the
// resets. Sources still queued are dropped without a message, and the job is left in Next with
// nothing to do.
void ImportJob::stop(PresetSession& session) {
    if (phase_ == Phase::Importing) {
        end_batch();
        flash_summary(session);
    }
    sources_.clear();
    importer_.reset();
    store_.reset();
    parser_.reset();
    reader_.reset();
    text_ = std::string();
    phase_ = Phase::Next;
}

// Does one bounded piece of the current phase's work and returns, leaving run to decide whether
// there is time for another.
void ImportJob::step(const ImportTarget& target, double until) {
    PresetSession& s = target.session;
    switch (phase_) {
        case Phase::Next: {
            if (sources_.empty()) return;
            Source source = std::move(sources_.front());
            sources_.pop_front();
            if (source.file) {
                origin_ = loomwright_presets::files::quoted_name(*source.file);
                reader_.emplace(std::move(*source.file));
                phase_ = Phase::Reading;
            } else {
                origin_.clear();
                text_ = std::move(source.text);
                phase_ = Phase::Deciding;
            }
            return;
        }
        case Phase::Reading: {
            // False means that the file is not finished: the phase stays and the next step reads
            // on.
            if (!reader_->step(READ_STEP)) return;
            auto text = reader_->take();
            reader_.reset();
            if (!text) {
                s.set_flash(preset_ui::import_failed_text(text.error()), FlashKind::Failed);
                phase_ = Phase::Next;
            } else {
                text_ = std::move(*text);
                phase_ = Phase::Deciding;
            }
            return;
        }
        case Phase::Deciding:
            // A library needs further phases, whereas import_text finishes a single preset within
            // this step.
            if (ps::library::is_library(text_)) {
                parser_.emplace(text_);
                phase_ = Phase::Parsing;
            } else {
                import_text(target);
            }
            return;
        case Phase::Parsing: {
            if (!parser_->step(PARSE_STEP)) return;
            auto library = parser_->take();
            // The parser was made over text_, so it goes before the text is released.
            parser_.reset();
            text_ = std::string();
            // Set ahead of the checks so that every refusal below moves on to the next source;
            // only an accepted library changes it to Importing.
            phase_ = Phase::Next;
            if (!library) {
                s.set_flash(failed(library.error()), FlashKind::Failed);
            } else if (auto accepted =
                           s.app ? s.app->accepts(library->product, library->version) : common::Status{};
                       !accepted) {
                s.set_flash(failed(accepted.error()), FlashKind::Failed);
            } else if (!s.presets) {
                s.set_flash(failed(preset_ui::NO_USER_PRESETS), FlashKind::Failed);
            } else {
                store_ = s.presets->store;
                // The read borrow lasts for this statement only, so the importing phase can take
                // its write borrow later.
                importer_.emplace(**store_->read(), std::move(*library), s.app);
                phase_ = Phase::Importing;
            }
            return;
        }
        case Phase::Importing: {
            bool finished = false;
            {
                // One write borrow serves the whole slice. The block releases it before
                // finish_library lets go of the store handle, and between slices the store is free
                // for others.
                auto store = store_->write();
                // One preset at least, then as many as the slice allows.
                do {
                    finished = importer_->step(**store, 1);
                } while (!finished && !batch_full() && !waiting_on_disk() && target.clock() < until);
            }
            if (finished) finish_library(s);
            return;
        }
    }
}

void ImportJob::import_text(const ImportTarget& target) {
    auto imported = target.load(text_);
    if (imported) {
        target.session.set_flash(preset_ui::imported_text(*imported), FlashKind::Done);
    } else {
        target.session.set_flash(failed(imported.error()), FlashKind::Failed);
    }
    // Released after success and failure alike, as the text is not needed once load has answered.
    text_ = std::string();
    phase_ = Phase::Next;
}

// Puts the file's quoted name and a colon before the reason when the source was a file.
std::string ImportJob::failed(std::string_view reason) const {
    if (origin_.empty()) return preset_ui::import_failed_text(reason);
    return preset_ui::import_failed_text(origin_ + ": " + std::string(reason));
}

void ImportJob::flash_summary(PresetSession& session) const {
    // A library stopped before its end, or one with presets it skipped,
    // reports a failure, whatever it imported.
    const loomwright_presets::LibraryImport& result = importer_->result();
    session.set_flash(result.summary(),
                      result.stopped || !result.skipped.empty() ? FlashKind::Failed : FlashKind::Done);
}

void ImportJob::finish_library(PresetSession& session) {
    // The summary is read from the importer, so it must be flashed before the reset. No end_batch
    // is needed here, since the importer itself reported that it had finished.
    flash_summary(session);
    importer_.reset();
    store_.reset();
    phase_ = Phase::Next;
}

}  // namespace loomwright_editor
