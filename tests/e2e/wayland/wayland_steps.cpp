#include "wayland_steps.h"

#include "compositor.h"

#include <chrono>
#include <memory>
#include <optional>

namespace orvane::e2e {

using nlohmann::json;
using platform::PhysicalPosition;

// A Wayland client cannot learn where its window is; the test finds it with the pointer.
// The pointer goes to `probe` (global, logical pixels, over the page) and a moment later
// 7, 3 further; a page move event that follows another by exactly that step is the second
// place, and its client coordinates give the page's origin in the global space. Events
// left over from before (a grab's end, an earlier place) cannot pass for it; when the pair
// does not come (motion merged into one event), the pointer goes round again. Answers the
// steps; `origin` is set by the last.
namespace {
constexpr int kStepX = 7;
constexpr int kStepY = 3;
} // namespace

std::vector<AppHarness::Step> locate_page(AppHarness& h, const std::string& name, PhysicalPosition probe,
                                          PhysicalPosition& origin) {
    using Clock = std::chrono::steady_clock;
    struct Search {
        int phase = 0; // 0: to the probe, 1: a step further, 2: asking the page
        Clock::time_point since;
        std::optional<AppHarness::Step> asking;
        int asked = 0;
    };
    auto search = std::make_shared<Search>();
    const std::string watch = "window.__located = null; if (!window.__moves) { window.__moves = []; "
                              "addEventListener('mousemove', (e) => { const l = __moves.at(-1); "
                              "__moves.push([e.clientX, e.clientY]); if (l && e.clientX - l[0] === " +
                              std::to_string(kStepX) + " && e.clientY - l[1] === " + std::to_string(kStepY) +
                              ") window.__located = [e.clientX, e.clientY]; }, true); }";
    return {
        h.execute(watch),
        [&h, name, probe, &origin, search] {
            const auto now = Clock::now();
            switch (search->phase) {
            case 0:
                compositor().move_to(probe.x - 40, probe.y - 40);
                compositor().move_to(probe.x, probe.y);
                search->phase = 1;
                search->since = now;
                return false;
            case 1:
                if (now - search->since < std::chrono::milliseconds(100))
                    return false;
                compositor().move_to(probe.x + kStepX, probe.y + kStepY);
                search->phase = 2;
                search->since = now;
                return false;
            default:
                break;
            }
            if (!search->asking)
                search->asking = h.evaluate(name + "-" + std::to_string(++search->asked), "window.__located");
            if (!(*search->asking)())
                return false;
            search->asking.reset();
            const json seen = h.result(name + "-" + std::to_string(search->asked))["ok"];
            if (!seen.is_array()) {
                if (now - search->since > std::chrono::seconds(1))
                    search->phase = 0;
                return false;
            }
            origin = PhysicalPosition{probe.x + kStepX - seen[0].get<int>(),
                                      probe.y + kStepY - seen[1].get<int>()};
            return true;
        },
    };
}

PhysicalPosition output_centre() {
    return {compositor().options().width / 2, compositor().options().height / 2};
}

} // namespace orvane::e2e
