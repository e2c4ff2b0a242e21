#include "FaultVfs.h"

#include <cstring>
#include <sqlite3.h>

namespace faultvfs {

namespace {

struct Fault
{
    int code = SQLITE_OK;
    int times = 0;
    bool writesOnly = false;
};

Fault faults[3];
int failures = 0;
bool readOnlyFiles = false;
sqlite3_vfs *base = nullptr;
sqlite3_vfs wrapper;

// A file of the wrapper: its methods, then the base VFS's file right behind.
struct File
{
    sqlite3_file file;
    sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

File *self(sqlite3_file *file)
{
    return reinterpret_cast<File *>(file);
}

// The code the operation fails with now, or SQLITE_OK.
int take(Operation operation, int lockLevel = 0)
{
    Fault &fault = faults[int(operation)];
    if (fault.times == 0 || (fault.writesOnly && lockLevel <= SQLITE_LOCK_SHARED))
        return SQLITE_OK;
    if (fault.times > 0)
        --fault.times;
    ++failures;
    return fault.code;
}

int close(sqlite3_file *file)
{
    return self(file)->real()->pMethods->xClose(self(file)->real());
}

int read(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    return self(file)->real()->pMethods->xRead(self(file)->real(), buffer, amount, offset);
}

int write(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    if (const int code = take(Operation::Write))
        return code;
    return self(file)->real()->pMethods->xWrite(self(file)->real(), buffer, amount, offset);
}

int truncate(sqlite3_file *file, sqlite3_int64 size)
{
    return self(file)->real()->pMethods->xTruncate(self(file)->real(), size);
}

int sync(sqlite3_file *file, int flags)
{
    if (const int code = take(Operation::Sync))
        return code;
    return self(file)->real()->pMethods->xSync(self(file)->real(), flags);
}

int fileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    return self(file)->real()->pMethods->xFileSize(self(file)->real(), size);
}

int lock(sqlite3_file *file, int level)
{
    if (const int code = take(Operation::Lock, level))
        return code;
    return self(file)->real()->pMethods->xLock(self(file)->real(), level);
}

int unlock(sqlite3_file *file, int level)
{
    return self(file)->real()->pMethods->xUnlock(self(file)->real(), level);
}

int checkReservedLock(sqlite3_file *file, int *out)
{
    return self(file)->real()->pMethods->xCheckReservedLock(self(file)->real(), out);
}

int fileControl(sqlite3_file *file, int op, void *arg)
{
    return self(file)->real()->pMethods->xFileControl(self(file)->real(), op, arg);
}

int sectorSize(sqlite3_file *file)
{
    return self(file)->real()->pMethods->xSectorSize(self(file)->real());
}

int deviceCharacteristics(sqlite3_file *file)
{
    return self(file)->real()->pMethods->xDeviceCharacteristics(self(file)->real());
}

int shmMap(sqlite3_file *file, int region, int size, int extend, void volatile **out)
{
    return self(file)->real()->pMethods->xShmMap(self(file)->real(), region, size, extend, out);
}

int shmLock(sqlite3_file *file, int offset, int n, int flags)
{
    return self(file)->real()->pMethods->xShmLock(self(file)->real(), offset, n, flags);
}

void shmBarrier(sqlite3_file *file)
{
    self(file)->real()->pMethods->xShmBarrier(self(file)->real());
}

int shmUnmap(sqlite3_file *file, int deleteFlag)
{
    return self(file)->real()->pMethods->xShmUnmap(self(file)->real(), deleteFlag);
}

int fetch(sqlite3_file *file, sqlite3_int64 offset, int amount, void **out)
{
    return self(file)->real()->pMethods->xFetch(self(file)->real(), offset, amount, out);
}

int unfetch(sqlite3_file *file, sqlite3_int64 offset, void *page)
{
    return self(file)->real()->pMethods->xUnfetch(self(file)->real(), offset, page);
}

const sqlite3_io_methods methods = {3,
                                    close,
                                    read,
                                    write,
                                    truncate,
                                    sync,
                                    fileSize,
                                    lock,
                                    unlock,
                                    checkReservedLock,
                                    fileControl,
                                    sectorSize,
                                    deviceCharacteristics,
                                    shmMap,
                                    shmLock,
                                    shmBarrier,
                                    shmUnmap,
                                    fetch,
                                    unfetch};

int open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    if (readOnlyFiles && (flags & SQLITE_OPEN_MAIN_DB) && (flags & SQLITE_OPEN_READWRITE))
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    File *wrapped = self(file);
    std::memset(wrapped->real(), 0, std::size_t(base->szOsFile));
    const int rc = base->xOpen(base, name, wrapped->real(), flags, outFlags);
    // SQLite calls xClose only on a file whose methods are set.
    wrapped->file.pMethods = wrapped->real()->pMethods ? &methods : nullptr;
    return rc;
}

// The calls that are not about one file go to the base VFS as they are.
int deleteFile(sqlite3_vfs *, const char *name, int syncDir)
{
    return base->xDelete(base, name, syncDir);
}

int access(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return base->xAccess(base, name, flags, out);
}

int fullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return base->xFullPathname(base, name, size, out);
}

int randomness(sqlite3_vfs *, int size, char *out)
{
    return base->xRandomness(base, size, out);
}

int sleep(sqlite3_vfs *, int microseconds)
{
    return base->xSleep(base, microseconds);
}

int currentTime(sqlite3_vfs *, double *out)
{
    return base->xCurrentTime(base, out);
}

int lastError(sqlite3_vfs *, int size, char *out)
{
    return base->xGetLastError(base, size, out);
}

int currentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out)
{
    return base->xCurrentTimeInt64(base, out);
}

} // namespace

void install()
{
    if (base)
        return;
    base = sqlite3_vfs_find(nullptr);
    wrapper = *base;
    wrapper.zName = "faultvfs";
    wrapper.szOsFile = int(sizeof(File)) + base->szOsFile;
    wrapper.pNext = nullptr;
    wrapper.xOpen = open;
    wrapper.xDelete = deleteFile;
    wrapper.xAccess = access;
    wrapper.xFullPathname = fullPathname;
    wrapper.xRandomness = randomness;
    wrapper.xSleep = sleep;
    wrapper.xCurrentTime = currentTime;
    wrapper.xGetLastError = lastError;
    wrapper.xCurrentTimeInt64 = currentTimeInt64;
    sqlite3_vfs_register(&wrapper, 1);
}

void failNext(Operation operation, int code, int times, bool writesOnly)
{
    faults[int(operation)] = {code, times, writesOnly};
}

void openReadOnly(bool on)
{
    readOnlyFiles = on;
}

void clear()
{
    for (Fault &fault : faults)
        fault = {};
    failures = 0;
    readOnlyFiles = false;
}

int injected()
{
    return failures;
}

} // namespace faultvfs
