/*
 * Gives bindings their default answers (no tooltip, no pointer shape, attach succeeds) and builds
 * the error texts of the attach checks. spec_of and control_is return a result or fail with a
 * sentence fragment made by fill. wrong_kind fails unconditionally, so its caller has to test the
 * kind first.
 */
#include "model/binding.hpp"

namespace loomwright_model {

std::optional<std::string> Binding::describe(const Model&) const { return std::nullopt; }

std::optional<core::Cursor> Binding::cursor() const { return std::nullopt; }

common::Status Binding::attach(const core::Control&, std::span<const ParamSpec>, const core::Layout&) {
    return {};
}

namespace binding {

// Once the arguments run out, further "{}" stay in the text as they are, and surplus arguments are
// dropped. Inserted text is not scanned again, so a parameter name containing "{}" uses up no
// argument.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(pattern.size() + 16 * args.size());
    auto arg = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && arg != args.end()) {
            out += *arg++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

common::Result<const ParamSpec*> spec_of(std::span<const ParamSpec> params, std::uint32_t index) {
    if (index < params.size()) return &params[index];
    return common::fail(fill("is bound to param {} but the param table has only {} entries",
                             {std::to_string(index), std::to_string(params.size())}));
}

common::Status wrong_kind(std::string_view pattern, const core::Control& control) {
    const std::string_view kind = control.kind.name();
    return common::fail(fill(pattern, {kind, kind}));
}

common::Status control_is(std::string_view binding_name, const core::Control& control,
                          const core::ControlKind& expected) {
    // Only the tag is compared; a text or number the kind carries plays no part.
    if (control.kind.tag == expected.tag) return {};
    const std::string_view kind = control.kind.name();
    return common::fail(fill("is a {} but is bound with {}, which drives {}s. Use the {}'s own binding",
                             {kind, binding_name, expected.name(), kind}));
}

}  // namespace binding

}  // namespace loomwright_model
