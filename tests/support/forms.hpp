#pragma once
// The processor forms of the sample loops that this machine runs (portable
// always, AVX2 where the processor runs it), their names, and a guard that
// pins one form for the whole process while it lives (common/form.hpp).
#include <vector>

#include "common/form.hpp"

namespace test_support {

inline std::vector<common::Form> available_forms() {
    std::vector<common::Form> f{common::Form::Portable};
    if (common::avx2_runs()) f.push_back(common::Form::Avx2);
    return f;
}

inline const char* form_name(common::Form f) { return f == common::Form::Avx2 ? "avx2" : "portable"; }

class PinnedForm {
public:
    explicit PinnedForm(common::Form f) : before_(common::form()) { common::set_form(f); }
    ~PinnedForm() { common::set_form(before_); }
    PinnedForm(const PinnedForm&) = delete;
    PinnedForm& operator=(const PinnedForm&) = delete;

private:
    common::Form before_;
};

}  // namespace test_support
