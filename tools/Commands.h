#pragma once

#include "CommandLine.h"

namespace tools {

// The commands of namecards-db, one file each: each parses its words, calls
// the card-file library, prints and returns the exit status (0 done, 1 failed
// or problems found); a UsageError for a command line it cannot run.
int runCreate(const Arguments &arguments);
int runCopy(const Arguments &arguments);
int runCheck(const Arguments &arguments);
int runRecover(const Arguments &arguments);
int runImport(const Arguments &arguments);
int runConvert(const Arguments &arguments);
int runExport(const Arguments &arguments);
int runDeleted(const Arguments &arguments);
int runGroups(const Arguments &arguments);
int runRestore(const Arguments &arguments);
int runDuplicates(const Arguments &arguments);
int runScan(const Arguments &arguments);
int runPrint(const Arguments &arguments);
int runSync(const Arguments &arguments);

} // namespace tools
