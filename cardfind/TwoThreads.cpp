#include "TwoThreads.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace cardfind {

void onTwoThreads(int count, int slice, const std::function<void(int, int)> &work)
{
    std::atomic<int> next{0};
    const auto run = [&] {
        for (;;) {
            const int first = next.fetch_add(slice);
            if (first >= count)
                return;
            work(first, std::min(count, first + slice));
        }
    };
    std::thread helper(run);
    run();
    helper.join();
}

} // namespace cardfind
