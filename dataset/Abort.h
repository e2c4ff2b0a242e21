#pragma once

#include <exception>

namespace dataset {

// Ends the operation under way without an error of its own: whoever refused it
// has already told the user why, so the handler guard shows nothing for it.
class Abort : public std::exception
{
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

} // namespace dataset
