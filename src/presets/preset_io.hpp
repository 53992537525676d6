#pragma once
// The editor's preset file service: exports and imports through the
// desktop's file dialogs, installed by the editor window. An operation only
// starts; its outcome is queued as an IoEvent and handed out by take_event.
// (`export` is a C++ keyword, so the two dialog operations are
// export_file and import_file.)
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/error.hpp"

namespace loomwright_core {
struct DropPayload;
}

namespace loomwright_presets {

struct IoEvent {
    struct Imported {
        std::string text;  // the chosen file's text
        friend bool operator==(const Imported&, const Imported&) = default;
    };
    // A file chosen for import, not read yet: the editor reads and imports
    // it in slices across its ticks, as a dropped file.
    struct Chosen {
        std::filesystem::path file;
        friend bool operator==(const Chosen&, const Chosen&) = default;
    };
    struct Exported {
        std::string file_name;  // the file written
        friend bool operator==(const Exported&, const Exported&) = default;
    };
    struct Failed {
        std::string message;  // complete, shown unchanged
        friend bool operator==(const Failed&, const Failed&) = default;
    };

    std::variant<Imported, Exported, Failed, Chosen> value;

    friend bool operator==(const IoEvent&, const IoEvent&) = default;
};

class PresetIo {
public:
    virtual ~PresetIo() = default;

    // Offers to save `contents` under a suggested file name.
    virtual void export_file(std::string_view suggested_name, std::string_view contents) = 0;
    // Offers to open a preset or library file.
    virtual void import_file() = 0;
    // Drops of another kind than a plain file list; answers whether it was taken.
    virtual bool import_dropped(const loomwright_core::DropPayload& payload);
    // Whether the browser offers its Share button.
    virtual bool can_share() const;
    // Shares the current preset's text.
    virtual common::Status share(std::string_view preset_text);
    // The oldest queued outcome.
    virtual std::optional<IoEvent> take_event() = 0;
};

}  // namespace loomwright_presets
