#pragma once

#include <QString>

namespace tessaly {

// The program's folder for temporary files (pages too large to hand to the embedded browser
// directly): TMPDIR/Tessaly-XXXXXX, made on first use, holding a file "owner" with the process
// id. It is removed at every normal end (removeSessionTempFolder, also run at exit) and on
// SIGTERM, SIGINT and SIGHUP (endOnSignals). A folder left by a program that crashed is removed
// at the next start (removeStaleTempFolders), once the process that owned it is gone.
QString sessionTempFolder();
// Removes the folder with everything in it; does nothing when it was never made.
void removeSessionTempFolder();

// Removes the Tessaly-* folders in `tempRoot` that belong to this user and whose owner file
// names a process that no longer runs. Folders without an owner file, or whose owner still runs,
// stay. Answers how many were removed.
int removeStaleTempFolders(const QString& tempRoot);

// From now on SIGTERM, SIGINT and SIGHUP end the program normally: the signal handler only
// writes to a pipe; the event loop reads it, removes the temporary folder and quits every event
// loop. Needs the application object. endRequestedBySignal() says whether a signal came (for a
// signal that arrives before the main event loop runs).
void endOnSignals();
bool endRequestedBySignal();

}  // namespace tessaly
