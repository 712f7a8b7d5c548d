#ifndef TOLVARINE_PLATFORM_STANDARD_STREAMS_H_
#define TOLVARINE_PLATFORM_STANDARD_STREAMS_H_

// The program's own two streams, standard output and standard error. A file
// that is one of them, whatever its name (/dev/stdout, /dev/fd/1, or the log
// file that standard output goes to), is written into that stream where it
// stands, never truncated or replaced, so the console lines before and after
// stay. A stream is known by device and inode, never by the spelling of a
// path. Any other descriptor the caller handed over is the caller's, and a
// file behind it is written like any other file.

#include <sys/stat.h>

namespace tolvarine {

// Notes which files standard output and standard error are now. Until it has
// run, they are looked at whenever asked.
void RememberStandardStreams();

// STDOUT_FILENO or STDERR_FILENO where that stream is still the file `info`
// describes and was it when remembered, or -1.
int StandardStreamOf(const struct stat& info);

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_STANDARD_STREAMS_H_
