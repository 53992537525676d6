#pragma once
// The preset browser: the modal panel in which the user finds, loads and
// organises presets.
//
// It shows a places column (the factory categories, then the user folders
// with "+ New Folder") beside the list of the selected place's presets, a
// search field that filters across all places, footer buttons (file
// buttons while the window has a preset file service, then Random, Init,
// Save and Save As…) and a status line. User presets are dragged onto user
// folders to move them; menu dots and right presses open context menus
// (rename, move, delete) whose panels replace the menu and close themselves.
//
// Layout, for the panel rect (x, y, w, h) and the places column width
// P = clamp(0.36 × w, 100, 170):
//   search field   (x + 5, y + 5, w − 36, 18)     close square (x + w − 27, y + 1, 26, 26)
//   places list    (x + 4, y + 27, P, h − 56)    preset list  (x + P + 8, y + 27, w − P − 12, h − 56)
//   footer buttons right-aligned at y + h − 25, 20 high, shrunk together when they do not fit
//   status line    from x + 7, cut at the first footer button; a text too long for it shows
//                  whole in a bubble above the footer, (x + 5, …, w − 10, lines × 15.3 + 6)
//
// The panels the browser opens never hold it: they act on the store and
// the preset session and report back through the shared browser::Shared
// (a status text, a place to select, a flag that the store changed), which
// the browser applies at its next update. The browser and its panels never
// nest their borrows of these cells, so each is taken with read or write (a
// conflict is broken wiring). Every rebuild takes the store's listing, so
// changes made elsewhere show at the next one; a store that keeps its
// listing answers it without reading the disk again, and a search runs over
// its lower-case keys. Such a store's listing is also watched at every
// update: when the editor's tick has found the disk changed (another
// program, another instance), the lists whose rows changed follow with no
// input, each keeping the first row the user sees where it stood. Rows of
// presets still listed are moved over from the last rows, not made again;
// besides them only the widths of drawn labels are kept between draws.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/shared.hpp"
#include "core/geom.hpp"
#include "core/input.hpp"
#include "core/paint.hpp"
#include "core/pixmap.hpp"
#include "editor/flash.hpp"
#include "editor/save_as.hpp"
#include "editor/session.hpp"
#include "editor/textfield.hpp"
#include "model/preset.hpp"
#include "presets/preset_io.hpp"
#include "presets/store.hpp"
#include "toolkit/dialog.hpp"
#include "toolkit/list.hpp"
#include "toolkit/panel.hpp"
#include "toolkit/tooltip.hpp"

namespace loomwright_editor {

namespace core = loomwright_core;
namespace toolkit = loomwright;

// One row of the places column.
struct PlaceRow {
    enum class Kind : std::uint8_t { Heading, Place, NewFolder };

    Kind kind = Kind::Heading;
    std::string heading;             // Heading: "FACTORY" or "USER"
    loomwright_editor::Place place;  // Place: a factory category or a user folder

    static PlaceRow section(std::string text) { return PlaceRow{Kind::Heading, std::move(text), {}}; }
    static PlaceRow of(loomwright_editor::Place p) { return PlaceRow{Kind::Place, {}, std::move(p)}; }
    static PlaceRow new_folder() { return PlaceRow{Kind::NewFolder, {}, {}}; }

    bool is_place(const loomwright_editor::Place& p) const { return kind == Kind::Place && place == p; }
    // A user folder with a name (never the top level): it has a menu.
    bool is_named_folder() const {
        return kind == Kind::Place && !place.is_factory() && place.folder.has_value();
    }

    friend bool operator==(const PlaceRow&, const PlaceRow&) = default;
};

// One row of the preset list.
struct Entry {
    std::string name;
    loomwright_editor::Place place;

    bool is_user() const noexcept { return !place.is_factory(); }
    // The user preset's address (meaningful for user entries).
    loomwright_presets::PresetPath path() const { return loomwright_presets::PresetPath(place.folder, name); }

    friend bool operator==(const Entry&, const Entry&) = default;
};

namespace browser {

// What the browser shares with the menus and dialogs it opens.
struct Shared {
    // The status line's text; none: the store's problem, if any. It stays
    // as long as a flash of its kind (editor/flash.hpp).
    std::optional<std::string> status;
    // A place for the browser to select at its next update.
    std::optional<Place> select;
    // A store over the session's user store.
    std::unique_ptr<loomwright_presets::PresetStore> store;
    // The compiled-in presets.
    std::vector<loomwright_model::FactoryPreset> factory;
    // The store's content changed: rebuild both lists at the next update.
    bool changed = false;
    FlashKind status_kind = FlashKind::Done;  // what the status says
    // Counts the texts said: a text said again is a new message with a life
    // of its own, even when it says what the one before said.
    std::uint64_t status_serial = 0;

    // Replaces the status text (none clears it), saying what it says.
    void say(std::optional<std::string> text, FlashKind kind) {
        status = std::move(text);
        status_kind = kind;
        ++status_serial;
    }

    // "FACTORY" and the factory categories in the order of their first
    // appearance (none of it without factory presets), "USER", one row per
    // folder of the store's listing (the top level first), "+ New Folder".
    std::vector<PlaceRow> place_rows() const;
    // The same rows of a listing given.
    std::vector<PlaceRow> place_rows(const loomwright_presets::Listing& listing) const;
};

using SharedCell = common::Shared<Shared>;

// The label of a places row: a heading's text; a place indented by three
// blanks ("   Bass", "   Uncategorised" for the top level); "   + New Folder".
std::string place_label(const PlaceRow& row);
// Where an entry lives, as search results show it: "Factory · {category}",
// or "User · {folder}" ("User · Uncategorised" at the top level).
std::string where(const Place& place);

// The session's name, place and flash text as the browser compares them.
// The preset's name and place, the flash and which flash it is (its serial).
using Seen =
    std::tuple<std::optional<std::string>, std::optional<Place>, std::optional<std::string>, std::uint64_t>;
Seen seen(const EditorState& state);

// Whether the session's current preset is the preset `name` at `place`.
bool is_current(const EditorState& state, const Place& place, std::string_view name);

// Texts of the browser and its panels; names go between curly quotes.
std::string deleted_text(std::string_view name);     // Deleted “{}”
std::string delete_question(std::string_view name);  // Delete “{}”?
std::string folder_delete_question(std::string_view name, std::size_t presets);
inline constexpr std::string_view LINK_COPIED = "Link copied";
inline constexpr std::string_view NOTHING_TO_EXPORT = "No user presets to export";
inline constexpr std::string_view NEW_PRESET = "New Preset";
inline constexpr std::string_view TOP_LEVEL = "Uncategorised";

// ---- menus ---------------------------------------------------------------------------

inline constexpr float MENU_W = 150;
// A menu of `items` rows: 18 per row and 6 of frame.
constexpr float menu_height(std::size_t items) noexcept { return 18.0f * static_cast<float>(items) + 6.0f; }
// Where a menu of `height` opens for the candidate top-left (mx, my) inside
// bounds of bw by bh: left clamped to 2 .. bw − 152 (a candidate that is not
// a number gives bw − 152); flipped above the point (not above 2) when it
// would reach below bh − 2. A menu taller than bh − 4 is cut to the whole
// rows that fit there, and scrolls (the move menu of hundreds of folders).
core::Rect menu_rect(float mx, float my, float height, core::Size bounds) noexcept;

// The rename field of a user folder over its row: the folder's name all
// selected, labelled "Folder Name". A submit renames the folder: a refusal
// goes to the status line and keeps the field open; success follows the
// session's place, selects the new name when `reselect` is set, and closes.
std::unique_ptr<TextField> folder_rename(SharedCell shared, core::Rect row, std::string folder,
                                         bool reselect);
// The rename field of a user preset over its row, labelled "Preset Name";
// renaming the session's current preset renames it in the session too.
std::unique_ptr<TextField> preset_rename(SharedCell shared, core::Rect row,
                                         loomwright_presets::PresetPath path, Place place);
// "Delete “F”?" (and its preset / its N presets); confirming removes the
// folder with its presets.
std::unique_ptr<toolkit::Confirm> folder_delete(SharedCell shared, core::Rect rect, std::string folder);
// "Delete “N”?"; confirming removes the preset.
std::unique_ptr<toolkit::Confirm> preset_delete(SharedCell shared, core::Rect rect,
                                                loomwright_presets::PresetPath path, Place place);
// The folders a user preset can move to (the top level, then every named
// folder, less its own), anchored at `anchor`'s top-left; a pick moves it
// and selects the folder it went to.
std::unique_ptr<toolkit::List> move_menu(core::Size bounds, SharedCell shared, core::Rect anchor,
                                         loomwright_presets::PresetPath path, Place place);

// The "Save Preset As" dialog, 280 by 130 centred over `anchor`: the
// session's name (else "New Preset"), the user folders, the preselected
// folder (the session's user place; a folder named like the last random
// flavour, or that flavour as a new folder; else `folder`). Saving over an
// existing preset asks "Replace “N”?" first. None when the editor keeps no
// user presets.
std::unique_ptr<SaveAs> save_as_dialog(EditorState& state, const core::Rect& anchor,
                                       std::optional<std::string> folder);

}  // namespace browser

class PresetBrowser : public toolkit::Panel {
public:
    // The width of the places column for a panel `w` wide.
    static float places_width(float w) noexcept;

    // Selects the session's place (or the place of the first preset of the
    // session's name, else the first factory category, else the user top
    // level) and builds both lists.
    PresetBrowser(core::Rect rect, std::unique_ptr<loomwright_presets::PresetStore> store,
                  std::span<const loomwright_model::FactoryPreset> factory, const EditorState& state);

    // ---- the model -------------------------------------------------------------
    const std::vector<PlaceRow>& rows() const noexcept { return rows_; }
    const std::vector<Entry>& entries() const noexcept { return entries_; }
    const Place& selected() const noexcept { return selected_; }
    const std::string& query() const noexcept { return query_; }
    const toolkit::List& places() const noexcept { return places_; }
    const toolkit::List& presets() const noexcept { return presets_; }
    const TextField& search() const noexcept { return search_; }
    const browser::SharedCell& shared() const noexcept { return shared_; }
    // The status line's own text (none: the store's problem is shown).
    std::optional<std::string> status() const;
    // What the status line shows.
    std::optional<std::string> status_line() const;
    // While the status line's text is wider than the line: the bubble that
    // shows it whole, wrapped, above the footer and as wide as the browser
    // less 5 each side (as many lines as the space above the footer holds,
    // the last cut with "…" where even that is not enough). A press or a
    // key in the browser puts it away (a status that says something failed
    // stays for its first 4 s, and goes with its bubble at the first press or
    // key after them), the pointer over the status line brings it back,
    // and a new text shows anew. Null otherwise.
    const toolkit::tooltip::Bubble* status_bubble() const;

    // A preset list label: the name, or "{name}  ·  {where}" while the
    // (untrimmed) query is not empty.
    std::string entry_label(const Entry& entry) const;
    void rebuild_places(const EditorState& state);
    void rebuild_presets(const EditorState& state);
    // The row of the session's current preset, when it is listed.
    std::optional<std::size_t> current_row(const EditorState& state) const;
    // Replaces the status text (none clears it), saying what it says.
    static void say(const browser::SharedCell& shared, std::optional<std::string> text, FlashKind kind);
    // Loads entry `row`: the browser stays open; a missing or unreadable
    // preset goes to the status line instead.
    toolkit::Reply load(std::size_t row, EditorState& state);
    // Opens the Save As dialog above the browser, offering the selected
    // named user folder.
    toolkit::Reply save_as(EditorState& state);

    // ---- geometry --------------------------------------------------------------
    // The footer labels, left to right.
    std::vector<std::string_view> footer_labels() const;
    core::Rect footer_button(std::size_t i) const;
    core::Rect close_square() const noexcept;
    core::Rect status_rect() const;
    // The visible rows of a list, and the on-screen rect of one of its rows.
    static core::Rect visible_rows(const toolkit::List& list) noexcept;
    static core::Rect row_rect(const toolkit::List& list, std::size_t row) noexcept;
    // The row of a list under a point, by the browser's rule.
    static std::optional<std::size_t> row_under(const toolkit::List& list, std::size_t count, float px,
                                                float py) noexcept;
    core::Rect export_menu_rect() const;

    // ---- input state -------------------------------------------------------------
    struct Press {
        std::size_t row;
        core::Point at;
    };
    struct Drag {
        std::size_t row;
        core::Point at;
    };
    std::optional<std::size_t> hovered_place() const noexcept { return hovered_place_; }
    std::optional<std::size_t> hovered_entry() const noexcept { return hovered_entry_; }
    std::optional<std::size_t> hovered_button() const noexcept { return hovered_button_; }
    bool close_hovered() const noexcept { return close_hovered_; }
    const std::optional<Press>& press() const noexcept { return press_; }
    const std::optional<Drag>& drag() const noexcept { return drag_; }

    // The user folder under a dragged preset: (places row, folder; none for
    // the top level), never the preset's own folder.
    std::optional<std::pair<std::size_t, std::optional<std::string>>> drop_target(const Drag& drag) const;
    // The ghost that follows the pointer, its name measured at `scale`.
    std::optional<core::Rect> ghost_rect(const Drag& drag, float scale) const;
    // What a drag state needs repainted: the target row and the ghost, each
    // grown by 2.
    std::vector<core::Rect> drag_rects(const Drag& drag) const;

    // ---- menus ---------------------------------------------------------------------
    std::unique_ptr<toolkit::List> export_menu() const;
    std::unique_ptr<toolkit::List> folder_menu(std::size_t place_row, core::Point at) const;
    std::unique_ptr<toolkit::List> preset_menu(std::size_t entry_row, core::Point at) const;

    // ---- Panel -----------------------------------------------------------------------
    core::Rect rect() const override { return rect_; }
    void draw(core::PixmapMut& pixmap, const core::Transform& transform) const override;
    // The hand over an existing row of either list, else the arrow.
    core::Cursor cursor(float x, float y) const override;
    toolkit::Reply input(const core::RawEvent& event, EditorState& state) override;
    // The rect inset by 3 when larger than 6 each way.
    std::optional<core::Rect> opaque() const override;
    bool takes_text() const override { return true; }
    // Applies what the session, the browser's own panels and the disk
    // changed: rebuilds both lists (Refresh::Whole) when anything did.
    toolkit::Refresh update(const EditorState& state) override;

private:
    using PickCell = common::Shared<std::optional<std::size_t>>;

    float p() const noexcept { return places_width(rect_.w); }
    core::Rect search_rect() const noexcept;
    core::Rect places_rect() const noexcept;
    core::Rect presets_rect() const noexcept;
    core::Rect confirm_rect() const noexcept;
    // The row rect of places row `row` as the rename field and the drop
    // target use it: (x + 5, row top, P − 2, 18), row top being
    // y + 30 + 18 × row − the list's scroll.
    core::Rect folder_row_rect(std::size_t row) const noexcept;
    std::optional<std::size_t> place_under(float px, float py) const noexcept;
    std::optional<std::size_t> entry_under(float px, float py) const noexcept;
    // A row rect cut to its list's visible rows; none when out of sight.
    static std::optional<core::Rect> visible_part(const toolkit::List& list, std::size_t row) noexcept;
    bool is_user_entry(std::size_t row) const noexcept;
    bool is_named_folder(std::size_t row) const noexcept;
    // The footer's natural widths (at scale 1, plus 16), kept per label set.
    const std::vector<float>& natural_widths(std::span<const std::string_view> labels) const;
    float label_width(std::string_view text, float scale) const;
    void clear_search();
    void rebuild_places(std::vector<PlaceRow> rows);
    // The listing rebuilds show: what is left of the listing's work is done
    // for a millisecond at most; when that ends it, the store's listing,
    // else the one made ready so far, so that no rebuild does a large work
    // at once (a first reading of thousands of folders, another program's
    // copy under way): the lists follow the disk when the ticks have done
    // the rest.
    loomwright_presets::SharedListing listing_shown(const EditorState& state) const;
    // Both lists from a fresh listing: after the browser changed the store.
    void rebuild_from_store(const EditorState& state);
    // After a change on disk alone: rebuilds the lists whose rows changed
    // (the places becoming `rows`), each keeping its first row in sight.
    void follow_disk(const EditorState& state, std::vector<PlaceRow> rows,
                     const loomwright_presets::SharedListing& listing);
    void rebuild_presets(const EditorState& state, loomwright_presets::SharedListing listing);

    toolkit::Reply press_down(const core::RawEvent& event, const core::RawKind::Down& down,
                              EditorState& state);
    toolkit::Reply footer_action(std::string_view label, EditorState& state);
    toolkit::Reply release(const core::RawEvent& event, EditorState& state);
    toolkit::Reply drop(const Drag& drag, EditorState& state);
    toolkit::Reply pointer_move(const core::RawEvent& event, const core::RawKind::Move& mv,
                                EditorState& state);
    toolkit::Reply key(const core::RawEvent& event, const core::RawKind::Key& k, EditorState& state);
    toolkit::Reply forward(const core::RawEvent& event, EditorState& state);
    toolkit::Reply pick_place(std::size_t row, EditorState& state);

    void draw_text(core::PixmapMut pixmap, std::string_view text, const core::Rect& rect,
                   const core::Colour& colour, float x, const core::Transform& transform) const;
    void draw_dots(core::PixmapMut pixmap, const toolkit::List& list, std::size_t row,
                   const core::Colour& colour, const core::Transform& transform) const;
    void draw_footer(core::PixmapMut pixmap, const core::Transform& transform) const;
    void draw_drag(core::PixmapMut pixmap, const Drag& drag, const core::Transform& transform) const;
    std::optional<core::Rect> status_bubble_rect() const;
    // Follows the status's life at `now`, the musician's last press or key
    // having come at `pressed`: a new status starts one, and a status that
    // has gone is cleared. Answers what to repaint (the status line and the
    // bubble it had).
    std::vector<core::Rect> follow_status(double now, std::optional<double> pressed);
    // A press or a key at `at`: ends the status when it has gone, else puts
    // its bubble away unless a failure still holds it. Answers what to
    // repaint and, in `bubble`, the bubble that was shown before.
    std::vector<core::Rect> press_on_status(double at, std::optional<core::Rect>& bubble);

    core::Rect rect_;
    core::Size bounds_;
    // The factory presets' names in lower case, as a search compares them.
    std::vector<std::string> factory_keys_;
    toolkit::List places_;
    toolkit::List presets_;
    TextField search_;
    std::string query_;
    std::vector<PlaceRow> rows_;
    std::vector<Entry> entries_;
    // The store's listing the entries were made from.
    loomwright_presets::SharedListing shown_;
    // Where each user row of a rebuild comes from: the preset of a folder
    // of the listing, or an old row (NOT_OLD: none).
    static constexpr std::size_t NOT_OLD = static_cast<std::size_t>(-1);
    struct Hit {
        std::uint32_t folder = 0, preset = 0;
        std::size_t old = NOT_OLD;
    };
    std::vector<Hit> hits_;
    // What the rows were made of: the needle searched, the place shown, the
    // labels' form, and for each user folder listed the snapshot its rows
    // came from and where they are among the rows.
    struct Made {
        std::string needle;
        Place place;
        bool labelled = false;
        std::size_t factory_rows = 0;  // the rows before the user folders'
        struct Part {
            std::shared_ptr<const loomwright_presets::ListedFolder> folder;
            std::size_t first = 0, count = 0;
        };
        std::vector<Part> parts;
    };
    std::optional<Made> made_;
    Place selected_;
    browser::SharedCell shared_;
    PickCell place_pick_;
    PickCell entry_pick_;
    browser::Seen seen_;
    std::shared_ptr<loomwright_presets::PresetIo> io_;
    toolkit::tooltip::Lettering lettering_;

    std::optional<std::size_t> hovered_place_;
    std::optional<std::size_t> hovered_entry_;
    std::optional<std::size_t> hovered_button_;
    bool close_hovered_ = false;
    std::optional<Press> press_;
    std::optional<Drag> drag_;

    // The status bubble for the text it was made for (none: that text fits
    // the line), and the text whose bubble the user put away.
    struct StatusBubble {
        std::string text;
        std::optional<toolkit::tooltip::Bubble> bubble;
    };
    mutable std::optional<StatusBubble> status_bubble_;
    std::optional<std::string> dismissed_;
    // The status text whose life runs, what it says and when it showed.
    struct StatusShown {
        std::uint64_t serial = 0;  // which text said (browser::Shared::status_serial)
        FlashKind kind = FlashKind::Done;
        double since = 0;
    };
    std::optional<StatusShown> status_shown_;

    // Label widths of what is drawn, kept between draws.
    struct Widths {
        std::vector<std::string_view> labels;
        std::vector<float> natural;  // at scale 1, plus 16
        float scale = 0;             // the device scale of `drawn`
        std::vector<float> drawn;    // at the device scale
    };
    mutable Widths widths_;
};

namespace preset_ui {

// The preset browser centred on the faceplate (browser_rect), over the
// session's user store and the factory list; none when the editor keeps no
// presets.
std::unique_ptr<PresetBrowser> browser_for(EditorState& state);

}  // namespace preset_ui

}  // namespace loomwright_editor
