// The avx512vbmi sample plans copied into plain data at compile time (constinit: nothing here
// runs, so the file's instruction sets never reach a processor without them).
#include "avx512vbmi_plan_copy.hpp"

#include "codec/avx512vbmi_sample_plans.hpp"

namespace {

template <class Plan>
constexpr test::plan_copy copy_of(const Plan& plan, int windows) {
    test::plan_copy c{};
    c.windows = windows;
    for (int i = 0; i < plan.loads; ++i) c.load_at[i] = plan.load_at[i];
    for (int k = 0; k < windows; ++k) {
        const auto& w = plan.w[k];
        c.w[k].loads = w.loads;
        c.w[k].load[0] = w.load[0];
        c.w[k].load[1] = w.load[1];
        for (int i = 0; i < 64; ++i) {
            c.w[k].index[i] = w.index[i];
            c.w[k].gather[i] = w.gather[i];
            c.w[k].shift[i] = w.shift[i];
            c.w[k].keep[i] = w.keep[i];
        }
    }
    return c;
}

}  // namespace

namespace test {

constinit const plan_copy sample_pack_plan_copy =
    copy_of(vokpak::detail::sample_pack_plan, vokpak::detail::pack_windows);
constinit const plan_copy sample_unpack_plan_copy =
    copy_of(vokpak::detail::sample_unpack_plan, vokpak::detail::unpack_windows);

}  // namespace test
