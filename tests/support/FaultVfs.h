#pragma once

// A SQLite VFS for tests that wraps the default one and makes file operations
// fail on demand, the way a locked, read-only, full or failing disk does (the
// tests run as root, so file modes cannot stand in for these). Installed as
// the default VFS, so every connection opened afterwards goes through it.
namespace faultvfs {

enum class Operation
{
    Write,
    Sync,
    Lock
};

// Registers the wrapper as the default VFS; later calls do nothing.
void install();

// The next `times` calls of the operation on any file fail with the SQLite
// result code (SQLITE_FULL, SQLITE_IOERR, SQLITE_BUSY, SQLITE_READONLY, ...);
// times < 0: every call until clear(). A lock fault hits only the locks that
// take more than a shared lock when writesOnly is true (readers go on).
void failNext(Operation operation, int code, int times = 1, bool writesOnly = false);
// While on, database files open read-only, as the system's VFS opens a file
// whose mode or disk refuses writing: SQLite then knows the file read-only.
void openReadOnly(bool on);
// Ends every fault set up.
void clear();
// How many calls failed because of a fault since the last clear().
int injected();

} // namespace faultvfs
