// A file that takes its name only when it is complete.
//
// Every writer of this project (TIFF through WriteToFile, and the tool's PNG,
// SGI, PostScript, bitmap and Group 4 writers) writes through one of these,
// so that a failed, interrupted or killed write never leaves a partial file
// under the target's name, never changes an existing file of that name, and
// leaves nothing else behind either:
//
// - On Linux the data goes to an unnamed file in the target's folder (open
//   with O_TMPFILE). Until Commit it has no name at all, so not even SIGKILL
//   or a power cut can leave it behind: the system frees it when the last
//   descriptor closes. Commit links it under the target's name (linkat), or,
//   when a file of that name exists, links it under a hidden name beside the
//   target and renames that over the target, which replaces the old file in
//   one step.
// - Where the file system refuses unnamed files, the data goes to a hidden
//   name beside the target (".NAME.PID-N.tmp"), renamed over the target by
//   Commit. Discard, the destructor and every error path remove it, and so
//   do SIGINT, SIGTERM and SIGHUP while it exists (see below). Only SIGKILL
//   or a crash can then leave it.
//
// Signals: while a hidden name exists, a handler for SIGINT, SIGTERM and
// SIGHUP removes every such name of the process and then lets the signal
// take its default course (the process ends as it would have). The handler
// is installed, once, only for the signals whose disposition is the default
// at that moment: a program that handles or ignores a signal itself keeps
// its own handling.
//
// Writers that take a path (libtiff, fopen, the SGI writer) write through
// WritePath(); writers that take a descriptor use Descriptor(). Either way
// they write the same file. The new file's permissions are those of any new
// file (0666 less the umask); an existing target's permissions are not
// carried over.
//
// Results are 0 or the errno value of the system call that failed, for
// strerror. Files are POSIX here; one object is used by one thread at a time,
// and different objects may be used at the same time.
#pragma once

#include <string>

class PYXAtomicFile {
 public:
  PYXAtomicFile() = default;
  /// Discards the file when Commit has not succeeded.
  ~PYXAtomicFile();
  PYXAtomicFile(const PYXAtomicFile&) = delete;
  PYXAtomicFile& operator=(const PYXAtomicFile&) = delete;

  /// Opens, for reading and writing, the file that will become iTarget: an
  /// unnamed one where the file system allows it, else a hidden name beside
  /// iTarget. Returns 0 or the errno value (ENOENT for a missing folder,
  /// EACCES, ENOSPC, ...). A file opened before is discarded first.
  int Open(const std::string& iTarget);

  /// As Open, but always under a hidden name (what Open falls back to).
  int OpenNamed(const std::string& iTarget);

  /// The open descriptor, -1 when none is open.
  int Descriptor() const { return _descriptor; }

  /// A path that opens this same file ("/proc/self/fd/N" for an unnamed
  /// file, else the hidden name); empty when none is open. Opening it with
  /// truncation (fopen "wb", TIFFOpen "w") empties this file, nothing else.
  const std::string& WritePath() const { return _writePath; }

  /// The target given to Open.
  const std::string& Target() const { return _target; }

  /// Flushes the data to the disk and gives the file the target's name,
  /// replacing a file of that name. Returns 0 or the errno value (the file is
  /// then discarded and an existing target is unchanged). The descriptor is
  /// closed either way.
  int Commit();

  /// Closes and removes the file (a no-op when none is open). errno is left
  /// as it was, so that a caller can still report the reason of a failure.
  void Discard();

 private:
  std::string _target;
  std::string _writePath;
  std::string _hiddenName;  // the name to remove, when the file has one
  int _descriptor = -1;
  int _slot = -1;  // this object's entry in the signal handler's list
};
