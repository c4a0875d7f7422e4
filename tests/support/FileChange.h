#pragma once

#include <QByteArray>
#include <QString>

namespace vorn::test {

// The ways a file changes under its path as a program saves it: the same bytes with a new modification time
// (touched), another file renamed over it (a save that writes a new file and moves it into place), and new bytes
// written into the same file (a save in place).
enum class FileChange { touched, renamedOver, rewrittenInPlace };

// A change of a file among several in turn, with a name for the test's trace.
struct NamedFileChange {
  const char* name;
  FileChange change;
};

// Every way in turn, then a touch again: what a cache holds of a file after each kind of change, and after a change
// that leaves its bytes as the last one made them.
inline constexpr NamedFileChange kEachFileChangeInTurn[] = {{"touched", FileChange::touched},
                                                            {"renamed over", FileChange::renamedOver},
                                                            {"rewritten in place", FileChange::rewrittenInPlace},
                                                            {"touched again", FileChange::touched}};

// Changes the file at `path` as `change` says, with `bytes` as its new contents (a touched file keeps its own), and
// sets its modification time `secondsLater` than it was, so that a change made within one tick of the file system's
// clock shows too. An empty string on success, else what failed.
QString changeFile(const QString& path, FileChange change, const QByteArray& bytes, int secondsLater);

}  // namespace vorn::test
