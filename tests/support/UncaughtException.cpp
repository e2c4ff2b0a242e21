// Linked into every Qt test: an exception that escapes a test function (an
// operation that failed where the test expected it to succeed) ends the test
// as a failure that says what the exception said, not as an abort.

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

[[noreturn]] void failOnUncaughtException()
{
    try {
        if (const std::exception_ptr thrown = std::current_exception())
            std::rethrow_exception(thrown);
        std::fputs("FAIL!  : the test ended without an exception (std::terminate)\n", stderr);
    } catch (const std::exception &exception) {
        std::fprintf(stderr, "FAIL!  : uncaught exception: %s\n", exception.what());
    } catch (...) {
        std::fputs("FAIL!  : uncaught exception of an unknown type\n", stderr);
    }
    std::fflush(nullptr);
    std::_Exit(1);
}

const std::terminate_handler installed = std::set_terminate(failOnUncaughtException);

} // namespace
