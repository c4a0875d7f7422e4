#pragma once

#include <QString>

namespace vorn::temporaryfiles {

// The files and folders of ours in the temporary folder that outlive the call that made them (the frame render_frame
// wrote for the agent to read, which stays until the next call's replaces it). Each goes when its owner is done with
// it, and whatever is still held goes as the process's work ends (processkeeps::endAllWork), on every road to the
// end: a process whose end leaves a library's call running, or that ends from inside exit() as its display goes,
// ends without the clean-ups at exit (Qt's post routines, static destructors). A host that runs one piece of work
// after another in one process (the tests' main) lets go of them with the process's other keeps. Thread-safe.

// Names `path` (a file, or a folder with what it holds) as one of them; it goes at the end unless removed first.
void hold(const QString& path);

// Removes what is at `path` and forgets it; false when it was there and stays.
bool remove(const QString& path);

}  // namespace vorn::temporaryfiles
