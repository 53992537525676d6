#pragma once
// Checks that an effect's block form runs exactly as its per-sample form.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "common/numeric.hpp"
#include "dsp/stereo.hpp"
#include "fx_support.hpp"
#include "support/forms.hpp"

namespace fx_test {

// Noise with a stretch of silence, a NaN and an infinity in it: what the block
// forms of the effects must run exactly as their per-sample forms do.
inline std::vector<float> testing_signal(std::size_t n, std::uint64_t seed) {
    std::vector<float> x = noise(n, 0.9f, seed);
    for (std::size_t i = n / 3; i < n / 3 + 700 && i < n; ++i) x[i] = 0.0f;
    if (n > 2000) {
        x[n / 2] = std::numeric_limits<float>::quiet_NaN();
        x[n / 2 + 300 + seed] = std::numeric_limits<float>::infinity();
    }
    return x;
}

// The chain's loop over a piece for an effect that is bypassed while it does
// not sound (delay, reverb), pair by pair.
template <class Effect>
void chain_pairs(Effect& e, float* l, float* r, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (!e.sounding()) {
            e.bypassed();
            continue;
        }
        const orvane_dsp::Stereo y = e.process(l[i], r[i]);
        l[i] = y.left;
        r[i] = y.right;
    }
}

// Up to five samples where a and b differ in their bits, as failures.
inline void expect_same_bits(const std::vector<float>& a, const std::vector<float>& b, const char* what) {
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < a.size() && wrong < 5; ++i) {
        if (!common::same_bits(a[i], b[i])) {
            ADD_FAILURE() << what << ", sample " << i << ": " << a[i] << " against " << b[i];
            ++wrong;
        }
    }
}

// Runs the testing signal through two copies of an effect in pieces of
// varying length: `one` takes a piece pair by pair, `block` takes it whole
// (in place). `change(effect, i)` may change settings at each piece's start
// i. Every output sample must have the same bits. This runs in every form
// the processor has, from copies of the two effects as given (they are left
// as the last form leaves them), and the forms must give the same bits too.
template <class Effect>
void expect_block_form_matches(Effect& by_pair, Effect& by_block, std::size_t n,
                               const std::function<void(Effect&, float*, float*, std::size_t)>& one,
                               const std::function<void(Effect&, float*, float*, std::size_t)>& block,
                               const std::function<void(Effect&, std::size_t)>& change) {
    const std::vector<float> l = testing_signal(n, 1), r = testing_signal(n, 2);
    const Effect pair_start = by_pair, block_start = by_block;
    std::vector<float> first_l, first_r;
    for (const common::Form f : test_support::available_forms()) {
        SCOPED_TRACE(test_support::form_name(f));
        const test_support::PinnedForm pinned(f);
        by_pair = pair_start;
        by_block = block_start;
        std::vector<float> al = l, ar = r, bl = l, br = r;
        constexpr std::size_t PIECES[] = {1, 5, 64, 256, 300, 17, 128, 3};
        std::size_t k = 0;
        for (std::size_t i = 0; i < n; k = (k + 1) % std::size(PIECES)) {
            const std::size_t m = std::min(PIECES[k], n - i);
            change(by_pair, i);
            change(by_block, i);
            one(by_pair, al.data() + i, ar.data() + i, m);
            block(by_block, bl.data() + i, br.data() + i, m);
            i += m;
        }
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < n && wrong < 5; ++i) {
            if (!common::same_bits(al[i], bl[i]) || !common::same_bits(ar[i], br[i])) {
                ADD_FAILURE() << "sample " << i << ": " << al[i] << ", " << ar[i] << " pair by pair, "
                              << bl[i] << ", " << br[i] << " in blocks";
                ++wrong;
            }
        }
        if (first_l.empty()) {
            first_l = std::move(bl);
            first_r = std::move(br);
        } else {
            expect_same_bits(first_l, bl, "left against the portable form");
            expect_same_bits(first_r, br, "right against the portable form");
        }
    }
}

}  // namespace fx_test
