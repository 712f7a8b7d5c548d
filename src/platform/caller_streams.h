#ifndef TOLVARINE_PLATFORM_CALLER_STREAMS_H_
#define TOLVARINE_PLATFORM_CALLER_STREAMS_H_

// The streams the caller handed the process: standard output, standard error
// and any other descriptor open for writing when the run began. A file that
// is one of them, whatever its name (/dev/stdout, /dev/fd/N, or the log file
// that standard output goes to), is written into that stream at its
// position, never truncated or replaced, so the caller's other lines stay.
// Streams are known by device and inode, never by the spelling of a path.

#include <sys/stat.h>

namespace tolvarine {

// Notes the descriptors open for writing now, with the files they are. Until
// it has run, standard output and standard error stand for them.
void RememberCallerStreams();

// The descriptor of the caller's stream that is the file `info` describes,
// or -1 where none is.
int CallerStreamOf(const struct stat& info);

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_CALLER_STREAMS_H_
