#pragma once
// The processor forms of a sample loop that this machine runs (portable
// always, AVX2 where the processor has it), their names, and a guard that
// pins one form while it lives. `Form` is an enum with Portable and Avx2.
#include <vector>

#include "common/cpu.hpp"

namespace test_support {

template <class Form>
std::vector<Form> available_forms() {
    std::vector<Form> f{Form::Portable};
    if (common::HAS_AVX2) f.push_back(Form::Avx2);
    return f;
}

template <class Form>
const char* form_name(Form f) {
    return f == Form::Avx2 ? "avx2" : "portable";
}

template <class Form, Form (*Get)(), void (*Set)(Form)>
class PinnedForm {
public:
    explicit PinnedForm(Form f) : before_(Get()) { Set(f); }
    ~PinnedForm() { Set(before_); }
    PinnedForm(const PinnedForm&) = delete;
    PinnedForm& operator=(const PinnedForm&) = delete;

private:
    Form before_;
};

}  // namespace test_support
