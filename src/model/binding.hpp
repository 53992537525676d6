#pragma once
// What a control does: the Binding interface, and the checks every binding
// uses when the editor is built.
//
// A binding turns its control's events into edits of the parameter model or
// into queued requests, tells the widget what to draw, and checks once, when
// the editor state is built, that it suits its control and its parameters.
// Attach errors are sentence fragments naming the remedy; the editor state
// completes them with the control's identifier text.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "core/input.hpp"
#include "core/layout.hpp"
#include "core/widget.hpp"
#include "model/model.hpp"
#include "model/param.hpp"

namespace loomwright_model {

namespace core = loomwright_core;

class Binding {
public:
    virtual ~Binding() = default;

    // One control event, with an edit of origin Ui.
    virtual void on_event(const core::ControlEvent& event, Edit& edit) = 0;
    // What the widget draws: value 0..1, origin and steps; every flag false.
    virtual core::ControlState display(const Model& model) const = 0;
    // The parameter indices the binding drives, in order.
    virtual std::vector<std::uint32_t> params() const = 0;
    // Tooltip text; none by default.
    virtual std::optional<std::string> describe(const Model& model) const;
    // Pointer shape; none leaves it to the control kind's default.
    virtual std::optional<core::Cursor> cursor() const;
    // Checks the binding against its control, the parameter table and the
    // layout, and takes what it needs from them. Succeeds by default.
    virtual common::Status attach(const core::Control& control, std::span<const ParamSpec> params,
                                  const core::Layout& layout);
};

namespace binding {

// The row of parameter `index`, or why the binding cannot use it.
common::Result<const ParamSpec*> spec_of(std::span<const ParamSpec> params, std::uint32_t index);

// Success when the control is of the kind the binding drives.
common::Status control_is(std::string_view binding_name, const core::Control& control,
                          const core::ControlKind& expected);

// `pattern` (with two "{}") filled with the control's kind name twice: the
// text of a control whose kind the binding does not drive.
common::Status wrong_kind(std::string_view pattern, const core::Control& control);

// `pattern` with each "{}" replaced by the next argument, in order.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace binding

}  // namespace loomwright_model
