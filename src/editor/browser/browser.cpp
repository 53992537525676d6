// The preset browser's model: its places and entries, what is selected,
// the search filter, loading a row, and the refresh after the editor state
// changed.
#include "editor/browser/browser.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "common/numeric.hpp"
#include "common/utf8.hpp"
#include "editor/state.hpp"
#include "presets/shared_store.hpp"

namespace loomwright_editor {

namespace ps = loomwright_presets;
namespace uc = common::utf8;
using toolkit::List;
using toolkit::Refresh;
using toolkit::Reply;
namespace tooltip = toolkit::tooltip;

namespace {

constexpr std::string_view INDENT = "   ";
constexpr std::string_view FACTORY_HEADING = "FACTORY";
constexpr std::string_view USER_HEADING = "USER";
constexpr std::string_view NEW_FOLDER = "+ New Folder";
// What a rebuild spends at most on the listing's work left (the editor's
// ticks do the rest).
constexpr double LISTING_SHARE_MS = 1;

Reply store_pick(const common::Shared<std::optional<std::size_t>>& cell, std::size_t row) {
    *cell.write() = row;
    return Reply::handled();
}

// Replaces rows [from, to) of `rows` by `with`, moving those after them once.
template <class T>
void replace_rows(std::vector<T>& rows, std::size_t from, std::size_t to, std::vector<T> with) {
    const std::size_t kept = std::min(to - from, with.size());
    const auto at = rows.begin() + static_cast<std::ptrdiff_t>(from);
    std::move(with.begin(), with.begin() + static_cast<std::ptrdiff_t>(kept), at);
    if (with.size() <= to - from) {
        rows.erase(at + static_cast<std::ptrdiff_t>(kept), rows.begin() + static_cast<std::ptrdiff_t>(to));
    } else {
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(to),
                    std::make_move_iterator(with.begin() + static_cast<std::ptrdiff_t>(kept)),
                    std::make_move_iterator(with.end()));
    }
}

// The folder of a listing by its name (none: the top level).
const ps::ListedFolder* folder_of(const ps::Listing& listing, const std::optional<std::string>& name) {
    for (const auto& folder : listing.folders)
        if (folder->name == name) return folder.get();
    return nullptr;
}

// The rows in sight of a list, from its first (that one may be partly
// scrolled past): what keeps its place when the rows change under it.
template <class Row>
struct InSight {
    std::vector<Row> rows;
    float into = 0;  // how far the first is scrolled past its top
};

template <class Row>
InSight<Row> in_sight(const List& list, const std::vector<Row>& rows) {
    InSight<Row> out;
    if (rows.empty()) return out;
    const float scroll = list.scroll > 0 ? list.scroll : 0.0f;  // a NaN offset as the top
    const auto first = std::min(common::saturating_cast<std::size_t>(scroll / List::ROW_H), rows.size() - 1);
    const std::size_t shown =
        std::min(common::saturating_cast<std::size_t>(std::ceil(list.geometry().rows_area.h / List::ROW_H)),
                 rows.size()) +
        1;
    out.into = scroll - static_cast<float>(first) * List::ROW_H;
    for (std::size_t i = first; i < rows.size() && i < first + shown; ++i) out.rows.push_back(rows[i]);
    return out;
}

// Scrolls the list so that the first row that was in sight and still is
// stands where it stood (rows came or went above it); when none is left,
// as near the old offset as the rows allow.
template <class Row>
void keep_in_sight(List& list, const std::vector<Row>& rows, const InSight<Row>& seen, float old_scroll) {
    const float most = list.geometry().max_scroll();
    if (seen.rows.empty()) {
        list.scroll = old_scroll > 0 ? std::min(old_scroll, most) : 0.0f;
        return;
    }
    for (std::size_t k = 0; k < seen.rows.size(); ++k) {
        const auto at = std::find(rows.begin(), rows.end(), seen.rows[k]);
        if (at == rows.end()) continue;
        const float top = static_cast<float>(at - rows.begin()) * List::ROW_H -
                          static_cast<float>(k) * List::ROW_H + seen.into;
        list.scroll = std::clamp(top, 0.0f, most);
        return;
    }
    list.scroll = old_scroll > 0 ? std::min(old_scroll, most) : 0.0f;
}

}  // namespace

// ---- browser::Shared and labels ---------------------------------------------------------

namespace browser {

std::vector<PlaceRow> Shared::place_rows() const { return place_rows(*store->listing()); }

std::vector<PlaceRow> Shared::place_rows(const ps::Listing& listing) const {
    std::vector<std::string_view> categories;
    for (const model::FactoryPreset& row : factory) {
        if (std::find(categories.begin(), categories.end(), row.category) == categories.end()) {
            categories.push_back(row.category);
        }
    }
    std::vector<PlaceRow> rows;
    if (!categories.empty()) {
        rows.push_back(PlaceRow::section(std::string(FACTORY_HEADING)));
        for (const std::string_view c : categories) rows.push_back(PlaceRow::of(Place::factory(c)));
    }
    rows.push_back(PlaceRow::section(std::string(USER_HEADING)));
    for (const auto& folder : listing.folders) rows.push_back(PlaceRow::of(Place::user(folder->name)));
    rows.push_back(PlaceRow::new_folder());
    return rows;
}

std::string place_label(const PlaceRow& row) {
    switch (row.kind) {
        case PlaceRow::Kind::Heading: return row.heading;
        case PlaceRow::Kind::NewFolder: return std::string(INDENT) + std::string(NEW_FOLDER);
        case PlaceRow::Kind::Place: break;
    }
    std::string out(INDENT);
    if (row.place.is_factory()) {
        out += row.place.category;
    } else {
        out += row.place.folder ? std::string_view(*row.place.folder) : TOP_LEVEL;
    }
    return out;
}

std::string where(const Place& place) {
    if (place.is_factory()) return "Factory \u00B7 " + std::string(place.category);
    return "User \u00B7 " + std::string(place.folder ? std::string_view(*place.folder) : TOP_LEVEL);
}

Seen seen(const EditorState& state) {
    const PresetSession& s = state.preset_state;
    return {s.name, s.place, s.flash, s.flash_serial};
}

bool is_current(const EditorState& state, const Place& place, std::string_view name) {
    const PresetSession& s = state.preset_state;
    return s.place && *s.place == place && s.name && *s.name == name;
}

std::string deleted_text(std::string_view name) { return "Deleted " + uc::curly_quoted(name); }
std::string delete_question(std::string_view name) { return "Delete " + uc::curly_quoted(name) + "?"; }

std::string folder_delete_question(std::string_view name, std::size_t presets) {
    if (presets == 0) return delete_question(name);
    if (presets == 1) return "Delete " + uc::curly_quoted(name) + " and its preset?";
    return "Delete " + uc::curly_quoted(name) + " and its " + std::to_string(presets) + " presets?";
}

}  // namespace browser

// ---- construction ------------------------------------------------------------------------

float PresetBrowser::places_width(float w) noexcept {
    // A NaN width lands on the narrow end.
    const float wanted = 0.36f * w;
    return wanted > 170.0f ? 170.0f : (wanted > 100.0f ? wanted : 100.0f);
}

PresetBrowser::PresetBrowser(core::Rect rect, std::unique_ptr<ps::PresetStore> store,
                             std::span<const model::FactoryPreset> factory, const EditorState& state)
    : rect_(rect),
      bounds_(state.layout().size),
      places_(core::Rect{0, 0, 1, 1}, {}, [](std::size_t, EditorState&) { return Reply::ignored(); }),
      presets_(core::Rect{0, 0, 1, 1}, {}, [](std::size_t, EditorState&) { return Reply::ignored(); }),
      search_(search_rect(), std::string(), [](std::string, EditorState&) { return Reply::ignored(); }),
      shared_(browser::SharedCell::make_named(
          "the preset browser's shared state is busy",
          browser::Shared{{}, {}, std::move(store), {factory.begin(), factory.end()}, false})),
      place_pick_(PickCell::make(std::nullopt)),
      entry_pick_(PickCell::make(std::nullopt)),
      seen_(browser::seen(state)),
      io_(state.preset_state.io),
      lettering_(tooltip::Lettering::shared()) {
    if (!shared_.read()->store) throw common::Broken("the preset browser needs a preset store");
    for (const model::FactoryPreset& row : shared_.read()->factory)
        factory_keys_.push_back(uc::lower(row.name));
    const PresetSession& s = state.preset_state;
    if (s.place) {
        selected_ = *s.place;
    } else {
        // The place of the first preset of that name, in the order of all presets.
        std::optional<Place> found;
        if (s.name) {
            const auto f = std::find_if(factory.begin(), factory.end(),
                                        [&](const model::FactoryPreset& row) { return row.name == *s.name; });
            if (f != factory.end()) {
                found = Place::factory(f->category);
            } else {
                const ps::SharedListing listing = listing_shown(state);
                for (const auto& folder : listing->folders) {
                    const auto& names = folder->presets;
                    if (std::find(names.begin(), names.end(), *s.name) == names.end()) continue;
                    found = Place::user(folder->name);
                    break;
                }
            }
        }
        if (!found && !factory.empty()) found = Place::factory(factory.front().category);
        selected_ = found.value_or(Place::user(std::nullopt));
    }
    rebuild_places(state);
    rebuild_presets(state);
}

core::Rect PresetBrowser::search_rect() const noexcept {
    return core::Rect{rect_.x + 5, rect_.y + 5, rect_.w - 36, 18};
}

core::Rect PresetBrowser::places_rect() const noexcept {
    return core::Rect{rect_.x + 4, rect_.y + 27, p(), rect_.h - 56};
}

core::Rect PresetBrowser::presets_rect() const noexcept {
    return core::Rect{rect_.x + p() + 8, rect_.y + 27, rect_.w - p() - 12, rect_.h - 56};
}

// ---- rebuilding ------------------------------------------------------------------------

void PresetBrowser::rebuild_places(const EditorState& state) {
    rebuild_places(shared_.read()->place_rows(*listing_shown(state)));
}

ps::SharedListing PresetBrowser::listing_shown(const EditorState& state) const {
    auto shared = shared_.read();
    // What is left of the listing's work, for a small share of a tick;
    // done in that time, the store's fresh listing has little more to do.
    if (shared->store->prepare(state.work_clock, state.work_clock() + LISTING_SHARE_MS))
        return shared->store->listing();
    if (ps::SharedListing ready = shared->store->ready_listing()) return ready;
    return shared->store->listing();
}

void PresetBrowser::rebuild_from_store(const EditorState& state) {
    const ps::SharedListing fresh = shared_.read()->store->listing();
    rebuild_places(shared_.read()->place_rows(*fresh));
    rebuild_presets(state, fresh);
}

void PresetBrowser::rebuild_places(std::vector<PlaceRow> rows) {
    rows_ = std::move(rows);
    std::vector<std::string> labels;
    std::vector<bool> dim;
    labels.reserve(rows_.size());
    dim.reserve(rows_.size());
    for (const PlaceRow& row : rows_) {
        labels.push_back(browser::place_label(row));
        dim.push_back(row.kind == PlaceRow::Kind::Heading);
    }
    places_ = List(places_rect(), std::move(labels),
                   [cell = place_pick_](std::size_t row, EditorState&) { return store_pick(cell, row); });
    places_.dim = std::move(dim);
    const auto at =
        std::find_if(rows_.begin(), rows_.end(), [&](const PlaceRow& r) { return r.is_place(selected_); });
    if (at != rows_.end()) places_.select(static_cast<std::size_t>(at - rows_.begin()));
}

std::string PresetBrowser::entry_label(const Entry& entry) const {
    if (query_.empty()) return entry.name;
    // "name  ·  " and the place as browser::where names it, made in one block.
    constexpr std::string_view GAP = "  \u00B7  ", FACTORY = "Factory \u00B7 ", USER = "User \u00B7 ";
    const Place& p = entry.place;
    const std::string_view kind = p.is_factory() ? FACTORY : USER;
    const std::string_view place = p.is_factory() ? p.category
                                   : p.folder     ? std::string_view(*p.folder)
                                                  : browser::TOP_LEVEL;
    std::string out;
    out.reserve(entry.name.size() + GAP.size() + kind.size() + place.size());
    out.append(entry.name).append(GAP).append(kind).append(place);
    return out;
}

void PresetBrowser::rebuild_presets(const EditorState& state) {
    rebuild_presets(state, listing_shown(state));
}

void PresetBrowser::rebuild_presets(const EditorState& state, ps::SharedListing listing) {
    // A press or drag names its preset by row: it must go on naming the same
    // preset in the new rows (a fresh listing may hold others before it), or
    // end when the preset is gone.
    std::optional<Entry> pressed;
    if (press_ && press_->row < entries_.size()) pressed = entries_[press_->row];

    // Every factory preset in list order, then every user preset folder by
    // folder in the listing's order: those whose lower-case name holds the
    // needle, or without one those of the selected place. The rows of a
    // folder whose snapshot did not change since the last rows, and of each
    // preset still in a folder that did, are the old rows moved over: a
    // change on disk under a search of 40,000 presets makes only the rows it
    // brought.
    std::vector<std::string> labels;
    {
        auto shared = shared_.read();
        shown_ = listing;
        const std::vector<model::FactoryPreset>& factory = shared->factory;
        Made made{uc::lower(uc::trim(query_)), selected_, !query_.empty(), 0, {}};
        const std::string& needle = made.needle;
        const bool reuse = made_ && made_->needle == needle && made_->labelled == made.labelled &&
                           (!needle.empty() || made_->place == selected_);
        std::vector<Entry> factory_rows;
        if (!needle.empty()) {
            for (std::size_t i = 0; i < factory.size(); ++i) {
                if (factory_keys_[i].find(needle) != std::string::npos)
                    factory_rows.push_back(
                        {std::string(factory[i].name), Place::factory(factory[i].category)});
            }
        } else if (selected_.is_factory()) {
            for (const model::FactoryPreset& row : factory) {
                if (row.category == selected_.category)
                    factory_rows.push_back({std::string(row.name), Place::factory(row.category)});
            }
        }

        // Where each user row comes from: an old row, or a preset of the listing.
        hits_.clear();
        const auto matches = [&](const ps::ListedFolder& f, std::size_t i) {
            return needle.empty() || f.keys[i].find(needle) != std::string::npos;
        };
        // The old rows' folders by name (the names live in their snapshots).
        const Made::Part* old_top = nullptr;
        std::unordered_map<std::string_view, const Made::Part*> old_named;
        if (reuse) {
            old_named.reserve(made_->parts.size());
            for (const Made::Part& part : made_->parts) {
                if (part.folder->name) {
                    old_named.emplace(*part.folder->name, &part);
                } else {
                    old_top = &part;
                }
            }
        }
        const auto list_folder = [&](std::size_t f_index) {
            const auto& folder = listing->folders[f_index];
            const Made::Part* old = old_top;
            if (folder->name) {
                const auto at = old_named.find(*folder->name);
                old = at == old_named.end() ? nullptr : at->second;
            }
            made.parts.push_back({folder, hits_.size()});
            const auto f = static_cast<std::uint32_t>(f_index);
            if (old && old->folder == folder) {
                for (std::size_t r = 0; r < old->count; ++r) hits_.push_back({f, 0, old->first + r});
            } else {
                // Both in the folder's order: a walk over the old presets
                // beside the new finds those still there.
                const ps::ListedFolder* was = old ? old->folder.get() : nullptr;
                std::size_t oi = 0, row = old ? old->first : 0;
                for (std::size_t i = 0; i < folder->presets.size(); ++i) {
                    if (!matches(*folder, i)) continue;
                    std::size_t from = NOT_OLD;
                    for (; was && oi < was->presets.size(); ++oi) {
                        const int order = was->keys[oi].compare(folder->keys[i]);
                        const int by_name = order != 0 ? order : was->presets[oi].compare(folder->presets[i]);
                        if (by_name > 0) break;
                        const bool shown = matches(*was, oi);
                        if (by_name == 0) {
                            if (shown) from = row++;
                            ++oi;
                            break;
                        }
                        if (shown) ++row;
                    }
                    hits_.push_back({f, static_cast<std::uint32_t>(i), from});
                }
            }
            made.parts.back().count = hits_.size() - made.parts.back().first;
        };
        if (!needle.empty()) {
            for (std::size_t f = 0; f < listing->folders.size(); ++f) list_folder(f);
        } else if (!selected_.is_factory()) {
            for (std::size_t f = 0; f < listing->folders.size(); ++f) {
                if (listing->folders[f]->name != selected_.folder) continue;
                list_folder(f);
                break;
            }
        }

        made.factory_rows = factory_rows.size();
        for (Made::Part& part : made.parts) part.first += factory_rows.size();
        labels = std::exchange(presets_.rows, {});
        const auto fresh = [&](const Hit& hit) {
            const auto& folder = listing->folders[hit.folder];
            return Entry{folder->presets[hit.preset], Place::user(folder->name)};
        };
        if (reuse && made_->factory_rows == factory_rows.size() && entries_.size() >= factory_rows.size() &&
            std::equal(factory_rows.begin(), factory_rows.end(), entries_.begin())) {
            // In place: the rows before the first that changed and after the
            // last stay where they are.
            const std::size_t first = factory_rows.size(), n = hits_.size(), old_n = entries_.size();
            std::size_t p = 0, q = 0;
            while (p < n && hits_[p].old == first + p) ++p;
            while (q < n - p && old_n - q > first + p && hits_[n - 1 - q].old == old_n - 1 - q) ++q;
            std::vector<Entry> middle;
            std::vector<std::string> middle_labels;
            middle.reserve(n - p - q);
            middle_labels.reserve(n - p - q);
            for (std::size_t k = p; k < n - q; ++k) {
                const Hit& hit = hits_[k];
                if (hit.old != NOT_OLD) {
                    middle.push_back(std::move(entries_[hit.old]));
                    middle_labels.push_back(std::move(labels[hit.old]));
                } else {
                    middle.push_back(fresh(hit));
                    middle_labels.push_back(entry_label(middle.back()));
                }
            }
            replace_rows(entries_, first + p, old_n - q, std::move(middle));
            replace_rows(labels, first + p, old_n - q, std::move(middle_labels));
        } else {
            std::vector<Entry> old_entries = std::exchange(entries_, {});
            std::vector<std::string> old_labels = std::exchange(labels, {});
            // The rows in one block of their number: a search of a large
            // collection finds thousands, and growing the block to them would
            // touch fresh memory several times over.
            entries_.reserve(factory_rows.size() + hits_.size());
            labels.reserve(factory_rows.size() + hits_.size());
            for (Entry& e : factory_rows) {
                labels.push_back(entry_label(e));
                entries_.push_back(std::move(e));
            }
            for (const Hit& hit : hits_) {
                if (hit.old != NOT_OLD) {
                    entries_.push_back(std::move(old_entries[hit.old]));
                    labels.push_back(std::move(old_labels[hit.old]));
                } else {
                    entries_.push_back(fresh(hit));
                    labels.push_back(entry_label(entries_.back()));
                }
            }
        }
        made_ = std::move(made);
    }
    presets_ = List(presets_rect(), std::move(labels),
                    [cell = entry_pick_](std::size_t row, EditorState&) { return store_pick(cell, row); });

    if (pressed) {
        const auto at = std::find(entries_.begin(), entries_.end(), *pressed);
        if (at == entries_.end()) {
            press_.reset();
            drag_.reset();
        } else {
            press_->row = static_cast<std::size_t>(at - entries_.begin());
            if (drag_) drag_->row = press_->row;
        }
    }

    if (const std::optional<std::size_t> row = current_row(state)) presets_.select(*row);
}

std::optional<std::size_t> PresetBrowser::current_row(const EditorState& state) const {
    const PresetSession& s = state.preset_state;
    if (!s.name) return std::nullopt;
    const auto at = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.name == *s.name && (!s.place || e.place == *s.place);
    });
    if (at == entries_.end()) return std::nullopt;
    return static_cast<std::size_t>(at - entries_.begin());
}

void PresetBrowser::clear_search() {
    search_ =
        TextField(search_rect(), std::string(), [](std::string, EditorState&) { return Reply::ignored(); });
    query_.clear();
}

// ---- status ---------------------------------------------------------------------------------

void PresetBrowser::say(const browser::SharedCell& shared, std::optional<std::string> text, FlashKind kind) {
    shared.write()->say(std::move(text), kind);
}

std::optional<std::string> PresetBrowser::status() const { return shared_.read()->status; }

std::optional<std::string> PresetBrowser::status_line() const {
    auto shared = shared_.read();
    if (shared->status) return shared->status;
    return shared->store->problem();
}

const toolkit::tooltip::Bubble* PresetBrowser::status_bubble() const {
    using toolkit::tooltip::Bubble;
    const std::optional<std::string> text = status_line();
    if (!text || text == dismissed_) return nullptr;
    if (!status_bubble_ || status_bubble_->text != *text) {
        status_bubble_ = StatusBubble{*text, std::nullopt};
        const core::Rect line = status_rect();
        // The text is drawn from x + 7 to the line's end; measured at scale
        // 1, with a unit to spare for the hinting of other scales.
        const bool fits = text->size() <= common::saturating_cast<std::size_t>(line.w) &&
                          rect_.x + 7 + lettering_.width(*text, 1) <= line.x + line.w - 1;
        if (!fits) {
            const float w = rect_.w - 10;
            const loomwright_text::LineMetrics m = lettering_.metrics();
            // From the lists' top to just above the footer band.
            const float room = line.y - 1 - (rect_.y + 27);
            const auto most =
                common::saturating_cast<std::size_t>(std::max((room - 6) / (m.ascent - m.descent), 1.0f));
            std::vector<std::string> lines =
                toolkit::dialog::wrap_at_most(lettering_, *text, w - 2 * Bubble::PAD_X, most);
            const float h = Bubble::height_of(lines.size(), lettering_);
            status_bubble_->bubble = Bubble::make_in(
                *text, std::move(lines), core::Rect{rect_.x + 5, line.y - 1 - h, w, h}, lettering_);
        }
    }
    return status_bubble_->bubble ? &*status_bubble_->bubble : nullptr;
}

std::optional<core::Rect> PresetBrowser::status_bubble_rect() const {
    const toolkit::tooltip::Bubble* bubble = status_bubble();
    return bubble ? std::optional(bubble->rect()) : std::nullopt;
}

std::vector<core::Rect> PresetBrowser::follow_status(double now, std::optional<double> pressed) {
    {
        auto shared = shared_.write();
        if (!shared->status) {
            status_shown_.reset();
            return {};
        }
        if (!status_shown_ || status_shown_->serial != shared->status_serial)
            status_shown_ = StatusShown{shared->status_serial, shared->status_kind, now};
        if (!flash::gone(status_shown_->kind, status_shown_->since, now, pressed)) return {};
    }
    std::vector<core::Rect> repaint{status_rect()};
    if (const std::optional<core::Rect> bubble = status_bubble_rect()) repaint.push_back(*bubble);
    say(shared_, std::nullopt, FlashKind::Done);
    status_shown_.reset();
    return repaint;
}

std::vector<core::Rect> PresetBrowser::press_on_status(double at, std::optional<core::Rect>& bubble) {
    bubble = status_bubble_rect();
    std::vector<core::Rect> repaint = follow_status(at, at);
    if (!repaint.empty() || !bubble) return repaint;
    // A failure keeps its bubble for its first seconds; anything else puts
    // it away, the text staying in the line.
    if (status_shown_ && status_shown_->kind == FlashKind::Failed) return repaint;
    dismissed_ = status_line();
    repaint.push_back(*bubble);
    return repaint;
}

// ---- refresh --------------------------------------------------------------------------------

Refresh PresetBrowser::update(const EditorState& state) {
    bool changed = false;
    bool status_only = false;
    browser::Seen now = browser::seen(state);
    if (now != seen_) {
        // While an import runs its progress changes the flash at every tick;
        // the lists are rebuilt once it has ended (its summary), not from the
        // disk at every step.
        status_only = state.importing() && std::get<0>(now) == std::get<0>(seen_) &&
                      std::get<1>(now) == std::get<1>(seen_);
        // A flash set again, even with the same text, is said anew.
        if (std::get<2>(now) != std::get<2>(seen_) ||
            (std::get<2>(now) && std::get<3>(now) != std::get<3>(seen_)))
            say(shared_, std::get<2>(now), state.preset_state.flash_kind);
        seen_ = std::move(now);
        changed = !status_only;
    }
    // What another program or instance changed in the user folder, as the
    // editor's tick has just seen it: the lists follow the disk without
    // input. Not while an import writes (it rebuilds once at its end).
    bool disk = false;
    ps::SharedListing ready;
    if (!state.importing()) {
        ready = shared_.read()->store->ready_listing();
        disk = ready && ready != shown_;
    }
    std::optional<Place> select;
    bool own = false;  // the browser's panels changed the store
    {
        auto shared = shared_.write();
        own = std::exchange(shared->changed, false);
        changed = own || changed;
        if (changed) select = std::exchange(shared->select, std::nullopt);
    }
    // A change on disk alone leaves the lists where the user had them.
    const bool keep_view = disk && !changed;
    changed = changed || disk;
    // A status that has gone is cleared (its line and bubble repainted).
    std::vector<core::Rect> ended = follow_status(state.now, state.pressed_at);
    if (!changed && !status_only) {
        if (ended.empty()) return Refresh::nothing();
        return Refresh::rects(std::move(ended));
    }
    if (!changed) {
        // The status line, and the bubble it had and has now.
        std::vector<core::Rect> rects{status_rect()};
        if (status_bubble_ && status_bubble_->bubble) rects.push_back(status_bubble_->bubble->rect());
        if (const auto now = status_bubble_rect()) rects.push_back(*now);
        rects.insert(rects.end(), ended.begin(), ended.end());
        return Refresh::rects(std::move(rects));
    }
    if (select) selected_ = std::move(*select);
    // What the browser's own panels changed is shown from a fresh listing;
    // anything else from the one the tick made ready: asking for a fresh
    // one would do whatever work came since at once (a first reading of
    // thousands of folders, another program's copy under way).
    const ps::SharedListing listing = keep_view ? ready
                                      : own     ? shared_.read()->store->listing()
                                                : listing_shown(state);
    std::vector<PlaceRow> rows = shared_.read()->place_rows(*listing);
    if (std::none_of(rows.begin(), rows.end(), [&](const PlaceRow& r) { return r.is_place(selected_); })) {
        selected_ = Place::user(std::nullopt);
    }
    if (!keep_view) {
        rebuild_places(std::move(rows));
        rebuild_presets(state, listing);
        return Refresh::whole();
    }
    follow_disk(state, std::move(rows), listing);
    return Refresh::whole();
}

void PresetBrowser::follow_disk(const EditorState& state, std::vector<PlaceRow> rows,
                                const ps::SharedListing& listing) {
    // Each list keeps the first row the user sees where it stood, whatever
    // came or went above it, and is rebuilt only when its rows changed: a
    // program writing into one folder costs nothing to the view of another.
    if (rows != rows_) {
        const InSight<PlaceRow> seen = in_sight(places_, rows_);
        const float scroll = places_.scroll;
        rebuild_places(std::move(rows));
        keep_in_sight(places_, rows_, seen, scroll);
    }
    const bool same_rows =
        query_.empty() && (selected_.is_factory() ||
                           (shown_ && folder_of(*shown_, selected_.folder) &&
                            folder_of(*shown_, selected_.folder) == folder_of(*listing, selected_.folder)));
    if (same_rows) {
        shown_ = listing;
        return;
    }
    const InSight<Entry> seen = in_sight(presets_, entries_);
    const float scroll = presets_.scroll;
    std::optional<Entry> chosen;
    if (presets_.selected && *presets_.selected < entries_.size()) chosen = entries_[*presets_.selected];
    rebuild_presets(state, listing);
    keep_in_sight(presets_, entries_, seen, scroll);
    // The row the arrows had moved to, where it still is.
    if (chosen) {
        const auto at = std::find(entries_.begin(), entries_.end(), *chosen);
        if (at != entries_.end()) presets_.selected = static_cast<std::size_t>(at - entries_.begin());
    }
}

// ---- loading ----------------------------------------------------------------------------------

Reply PresetBrowser::load(std::size_t row, EditorState& state) {
    if (row >= entries_.size()) return Reply::ignored();
    const Entry entry = entries_[row];
    common::Result<std::string> text = common::fail(preset_ui::gone_text(entry.name));
    {
        auto shared = shared_.read();
        if (entry.is_user()) {
            // A preset that cannot be read says so, and why.
            ps::ReadResult read = shared->store->fetch(entry.path());
            text = read ? common::Result<std::string>(std::move(*read))
                        : common::fail(preset_ui::read_failure_text(entry.name, read.error()));
        } else {
            for (const model::FactoryPreset& f : shared->factory) {
                if (f.category == entry.place.category && f.name == entry.name) {
                    text = std::string(f.text);
                    break;
                }
            }
        }
    }
    // A preset that could not be loaded leaves the highlight on the one
    // that is loaded (none when it is not among the rows).
    const auto refused = [&](std::string why) {
        say(shared_, std::move(why), FlashKind::Failed);
        presets_.selected = current_row(state);
        return Reply::handled();
    };
    if (!text) return refused(std::move(text.error()));
    auto parsed = model::Preset::parse(*text);
    if (!parsed) return refused(preset_ui::unreadable_text(entry.name, parsed.error()));
    parsed->name = entry.name;
    state.load_preset(*parsed);
    state.preset_state.place = entry.place;
    say(shared_, std::nullopt, FlashKind::Done);
    return Reply::handled();
}

Reply PresetBrowser::save_as(EditorState& state) {
    std::optional<std::string> folder;
    if (!selected_.is_factory()) folder = selected_.folder;
    std::unique_ptr<SaveAs> dialog = browser::save_as_dialog(state, rect_, std::move(folder));
    if (!dialog) return Reply::ignored();
    return Reply::open(std::move(dialog));
}

// ---- opening --------------------------------------------------------------------------------

namespace preset_ui {

std::unique_ptr<PresetBrowser> browser_for(EditorState& state) {
    const std::optional<PresetSession::Presets>& setup = state.preset_state.presets;
    if (!setup) return nullptr;
    return std::make_unique<PresetBrowser>(browser_rect(state.layout().size),
                                           std::make_unique<ps::SharedStore>(setup->store), setup->factory,
                                           state);
}

}  // namespace preset_ui

}  // namespace loomwright_editor
