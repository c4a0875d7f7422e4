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

// The kinds of file of ours in a temporary folder that a process killed or crashed leaves behind, its work never
// ended: each is named "<stem>-<process id>-<UUID><suffix>", so that a later launch can tell those of a process that is
// gone from those of one still running (another instance, another user's).
enum class Kind {
  // render_frame's frame for the agent: "vorn-agent-render-frame-….png".
  agentFrame,
  // A generation's output as it downloads: "vorn-download-….part".
  generationDownload,
  // An asset pack's archive as it downloads: "vorn-pack-dl-….zip".
  assetPackDownload,
  // The blank filler movie as it is written, before it moves into its cache: "vorn-blank-filler-….mov".
  blankFiller,
};

// A new path for a file of `kind` in `folder` (the system's temporary folder when empty), named by this process.
QString newPath(Kind kind, const QString& folder = {});

// Removes the files of ours in `folder` (the system's temporary folder when empty) whose process is gone: regular
// files only (never a link, a folder, a pipe), this user's, named exactly as newPath names one of the kinds, with a
// process id that no process has now. A process id taken again since keeps its file, which a later sweep takes.
// Reads the folder, so never on the main thread. Returns how many went.
int sweepLeftovers(const QString& folder = {});

}  // namespace vorn::temporaryfiles
