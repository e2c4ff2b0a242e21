#pragma once

#include <functional>

namespace cardfind {

// Runs work(first, end) over the slices of [0, count), on the calling thread
// and one more, each taking the next slice when it is free: a thread that
// other programs slow down takes fewer slices instead of holding up the rest.
void onTwoThreads(int count, int slice, const std::function<void(int, int)> &work);

} // namespace cardfind
