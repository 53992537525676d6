// Preset text under fuzzing. A text that parses must give, for every row of
// the instrument's table, a value the row can hold; writing the preset and
// reading the result back must give the same preset (name and texts reduced
// to one line, the same identifiers and values), and writing that again must
// give the same text.
#include <cstddef>
#include <cstdint>

#include "instrument/params.hpp"
#include "model/preset.hpp"
#include "promise.hpp"

using loomwright_model::Preset;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parsed = Preset::parse(fuzz::text_of(data, size));
    if (!parsed) {
        fuzz::require(!parsed.error().empty(), "a refused preset says why");
        return 0;
    }
    const auto table = std::span<const loomwright_model::ParamSpec>(quorlander::PARAMS);

    const std::vector<float> values = parsed->values_for(table);
    fuzz::require(values.size() == table.size(), "one value per row");
    for (std::size_t i = 0; i < table.size(); ++i)
        fuzz::require(fuzz::holdable(table[i], values[i]), "every applied value is one its row can hold");

    const std::string written = parsed->to_text(table);
    const auto again = Preset::parse(written);
    if (!again) fuzz::broken("a written preset parses again: " + again.error());
    fuzz::require(fuzz::same_preset(*parsed, *again), "a written preset reads back as the same preset");
    fuzz::require(again->to_text(table) == written, "writing a preset read back gives the same text");

    const std::vector<float> applied = again->values_for(table);
    for (std::size_t i = 0; i < table.size(); ++i)
        fuzz::require(fuzz::same_value(applied[i], values[i]), "a written preset applies the same values");
    return 0;
}
