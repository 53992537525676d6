/*
 * Writes presets as `key = value` lines, reads them back and turns them into parameter values for
 * a table. Preset::capture pairs each value with its row's id, to_text prints the pairs, and parse
 * rebuilds a Preset without consulting a table. Matching ids to rows, filling in defaults and
 * clamping wait until values_for. AppVersion::accepts is a separate step that judges a preset's
 * product and version, and parse does not call it. Bad text and unsuitable presets come back as
 * failures, while wiring errors throw common::Broken.
 */
#include "model/preset.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "common/utf8.hpp"
#include "model/decimal.hpp"

namespace loomwright_model {
namespace {

// Starts with '#', so parse skips it like any other comment line and does not require it.
constexpr std::string_view FIRST_LINE = "# loomwright preset";
constexpr std::uint32_t FORMAT = 1;
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

using common::utf8::curly_quoted;
using common::utf8::straight_quoted;

std::string at_line(std::size_t line) { return "line " + std::to_string(line) + ": "; }

// A value in the usual decimal floating-point syntax: an optional sign, then
// digits with an optional point and exponent, or inf, infinity or nan in any
// letter case. Nothing else, and nothing after it.
std::optional<float> parse_number(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    float value = 0.0f;
    if (common::utf8::equal_ignoring_ascii_case(text, "inf") ||
        common::utf8::equal_ignoring_ascii_case(text, "infinity"))
        value = std::numeric_limits<float>::infinity();
    else if (common::utf8::equal_ignoring_ascii_case(text, "nan"))
        value = std::numeric_limits<float>::quiet_NaN();
    else if (decimal::is_unsigned_decimal(text))
        value = decimal::nearest_float(text).value;
    else
        return std::nullopt;
    // The sign is applied last, so "-inf" gives minus infinity and "-0" keeps its negative zero.
    // NaN is accepted here; values_for later puts the row's default in its place.
    return negative ? -value : value;
}

// The value of key `key` in this preset's text fields, or null for other keys.
std::optional<std::string>* text_field(Preset& p, std::string_view key) {
    if (key == "product") return &p.product;
    if (key == "version") return &p.version;
    if (key == "category") return &p.category;
    if (key == "author") return &p.author;
    if (key == "comment") return &p.comment;
    // `name` is not among these keys: it is a plain string that parse requires, while these fields
    // are optional. The returned pointers point into `p` and live no longer than it does.
    return nullptr;
}

// A linear search in which the first match wins. Null for an unknown id makes to_text leave out
// the trailing note but still write the value.
const ParamSpec* row_with_id(std::span<const ParamSpec> table, std::uint32_t id) {
    for (const ParamSpec& row : table)
        if (row.id() == id) return &row;
    return nullptr;
}

void write_field(std::string& out, std::string_view key, const std::optional<std::string>& text) {
    if (!text) return;
    const std::string line = preset::one_line(*text);
    // A text that is blank once reduced to one line is left out, so it reads back as an absent
    // field rather than an empty one.
    if (line.empty()) return;
    out += key;
    out += " = ";
    out += line;
    out += '\n';
}

// Digits only, with no sign or spaces; leading zeros are fine, so "007" gives 7. Empty text and
// numbers beyond 64 bits give none.
std::optional<std::uint64_t> parse_u64_digits(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string Preset::to_text(std::span<const ParamSpec> table) const {
    std::string out;
    out += FIRST_LINE;
    out += "\nformat = " + std::to_string(FORMAT) + "\n";
    write_field(out, "product", product);
    write_field(out, "version", version);
    // Written even when the name is empty, because parse fails without a `name` line; an empty
    // value after the "=" satisfies it.
    out += "name = " + preset::one_line(name) + "\n";
    write_field(out, "category", category);
    write_field(out, "author", author);
    write_field(out, "comment", comment);
    for (const PresetValue& v : values) {
        out += 'p';
        out += std::to_string(v.id);
        out += " = ";
        out += decimal::shortest(v.value);
        // The row name and label after "#" are for human readers only. parse cuts them off, so
        // renaming a parameter does not affect presets already written; only the id ties a value
        // to its row.
        if (const ParamSpec* row = row_with_id(table, v.id)) {
            out += "  # ";
            out += row->name();
            if (row->is_whole()) out += ": " + row->format(v.value);
        }
        out += '\n';
    }
    return out;
}

common::Result<Preset> Preset::parse(std::string_view text) {
    // Text editors on some desktops start UTF-8 files with a byte order mark;
    // it is no part of the first line.
    if (text.starts_with(UTF8_BOM)) text.remove_prefix(UTF8_BOM.size());
    Preset preset;
    bool named = false;
    std::size_t number = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        // A line ends at LF, at CR LF, or at a CR alone (no text in a preset
        // holds a CR: the writer makes each one line), so that a file whose
        // lines end in CR reads line by line rather than as one long line.
        const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        const std::string_view line = text.substr(pos, end - pos);
        // CR LF is skipped as a pair; otherwise its LF would count as an extra blank line and the
        // line numbers in errors would run ahead. On a last line without an ending, pos lands one
        // past the size, which ends the loop.
        pos = end + (text.substr(end).starts_with("\r\n") ? 2 : 1);
        ++number;

        // Everything from the first "#" is dropped before the key is sought, so comment lines
        // become empty and are skipped. For `name = Lead #2` the content is `name = Lead`, which
        // is why text fields are taken from the uncut line below.
        const std::string_view content = common::utf8::trim(line.substr(0, line.find('#')));
        if (content.empty()) continue;
        const std::size_t eq = content.find('=');
        if (eq == std::string_view::npos)
            return common::fail(at_line(number) + "expected `key = value`, found " +
                                straight_quoted(content));
        const std::string_view key = common::utf8::trim(content.substr(0, eq));
        const std::string_view value = common::utf8::trim(content.substr(eq + 1));

        // Text fields run to the end of the line, "#" included.
        const std::string_view whole = common::utf8::trim(line.substr(line.find('=') + 1));
        if (key == "name") {
            preset.name = std::string(whole);
            named = true;
        } else if (std::optional<std::string>* field = text_field(preset, key)) {
            *field = std::string(whole);
        } else if (key == "format") {
            // An optional without a value also compares unequal to FORMAT, so a format that cannot
            // be read is refused along with a different number.
            if (decimal::parse_u32(value) != FORMAT)
                return common::fail(at_line(number) + "preset format " + straight_quoted(value) +
                                    " is not supported (this build reads format " + std::to_string(FORMAT) +
                                    ")");
        } else if (const auto id = key.starts_with('p') ? decimal::parse_u32(key.substr(1)) : std::nullopt) {
            // The text keys were tested first, so `product` never arrives here as an id although
            // it starts with "p". Pairs are appended without looking for duplicates or unknown
            // ids; values_for settles both.
            const std::optional<float> v = parse_number(value);
            if (!v) return common::fail(at_line(number) + straight_quoted(value) + " is not a number");
            preset.values.push_back({*id, *v});
        } else {
            return common::fail(at_line(number) + "unknown key " + straight_quoted(key) +
                                " (expected `format`, `product`, `version`, `name`, `category`, "
                                "`author`, `comment` or `p<id>`)");
        }
    }
    if (!named) return common::fail("no `name = ...` line");
    return preset;
}

// Gives one value per row, in table order, whatever the order of the pairs. Rows the preset does
// not mention get their default, and pairs whose id no row has are ignored.
std::vector<float> Preset::values_for(std::span<const ParamSpec> table) const {
    std::vector<float> out;
    out.reserve(table.size());
    for (const ParamSpec& row : table) {
        float v = row.default_value();
        for (const PresetValue& pair : values) {
            if (pair.id != row.id()) continue;
            if (!std::isnan(pair.value)) v = pair.value;
            // The first pair with the row's id decides, even when it is NaN: the default then
            // stands and later duplicates are not considered.
            break;
        }
        // Clamping covers defaults as well, since a sound table only promises that they are
        // finite. Infinity becomes the row's maximum, and on a stepped row 1.6 becomes 2.
        out.push_back(row.clamp(v));
    }
    return out;
}

Preset Preset::capture(std::string name, std::span<const ParamSpec> table, std::span<const float> values) {
    // Values and rows are matched by position alone, so a length mismatch would attach values to
    // the wrong ids or read past the end.
    if (values.size() != table.size())
        throw common::Broken("capturing " + std::to_string(values.size()) + " values for a table of " +
                             std::to_string(table.size()));
    Preset preset;
    preset.name = std::move(name);
    preset.values.reserve(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) preset.values.push_back({table[i].id(), values[i]});
    return preset;
}

common::Status AppVersion::accepts(const std::optional<std::string>& preset_product,
                                   const std::optional<std::string>& preset_version) const {
    // A preset that names no product skips this test and is judged by its version alone.
    if (preset_product) {
        const std::string_view theirs = common::utf8::trim(*preset_product);
        if (!common::utf8::equal_ignoring_ascii_case(theirs, product))
            return common::fail("it is a " + std::string(theirs) + " preset, not " + product);
    }
    // A preset without a version counts as 0.1.0, so only a running 0.1.x accepts it.
    const std::string v(preset_version ? common::utf8::trim(*preset_version) : std::string_view("0.1.0"));
    const auto theirs = preset::major_minor(v);
    if (!theirs) return common::fail("its version " + curly_quoted(v) + " isn't major.minor.patch");
    const auto ours = preset::major_minor(version);
    // A malformed preset version is bad input and comes back as a failure; a malformed running
    // version is a wiring error, so it throws.
    if (!ours)
        throw common::Broken("the running version " + straight_quoted(version) + " isn't major.minor.patch");
    // Only major and minor are compared: a running 1.4.2 accepts a preset from 1.4.9 but refuses
    // one from 1.3.0 or 1.5.0.
    if (*theirs == *ours) return {};
    return common::fail("it was made by " + product + " " + v + "; this is " + version + ", which reads " +
                        std::to_string(ours->first) + "." + std::to_string(ours->second) + ".x");
}

namespace preset {

// Joins the non-blank lines of a text with single spaces, so a field cannot spill into a second
// line that parse would read as another key. "a\r\n b\n\nc" becomes "a b c"; the empty piece
// between CR and LF is dropped like a blank line.
std::string one_line(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const std::size_t cut = text.find_first_of("\r\n");
        const std::string_view piece = common::utf8::trim(text.substr(0, cut));
        text.remove_prefix(cut == std::string_view::npos ? text.size() : cut + 1);
        if (piece.empty()) continue;
        if (!out.empty()) out += ' ';
        out += piece;
    }
    return out;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> major_minor(std::string_view text) {
    text = common::utf8::trim(text);
    std::uint64_t numbers[3] = {};
    bool more = true;
    // Each pass takes the digits up to the next '.', '-' or '+'. "1.2.3-beta" yields 1, 2 and 3
    // and leaves "beta" unread, while "1.2" runs out before the third pass and gives none. The
    // third number must be valid although it is not returned.
    for (std::uint64_t& n : numbers) {
        if (!more) return std::nullopt;  // fewer than three pieces
        const std::size_t cut = text.find_first_of(".-+");
        const std::optional<std::uint64_t> piece = parse_u64_digits(text.substr(0, cut));
        if (!piece) return std::nullopt;
        n = *piece;
        more = cut != std::string_view::npos;
        if (more) text.remove_prefix(cut + 1);
    }
    return std::pair{numbers[0], numbers[1]};
}

}  // namespace preset

}  // namespace loomwright_model
