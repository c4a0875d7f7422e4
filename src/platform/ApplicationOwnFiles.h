#pragma once

#include <QString>
#include <QStringList>

namespace vorn {

// Where the application keeps its own state on this machine: its data folders (the Library, the projects
// folder, the agent's discovery file), its configuration (the settings file and the folder it is in) and its caches. Writing a
// file there from outside the code that owns it loses that state (agent access and every setting gone
// after a restart, an empty Library, a Library item that holds another file, bridges locked out), so an
// export never goes there. The locations follow the XDG folders of the environment at the time of the call.
QStringList applicationOwnLocations();

// The place a name leads to: the whole path with its links and ".." resolved where it exists, else its nearest
// existing folder resolved with the rest of the name after it.
QString resolvedPlace(const QString& name);

// The location of `locations` that `path` is or lies inside, judged by where the names lead (links and ".."
// followed as far as they exist), so another name of the same place counts as well; empty when none holds it.
QString locationHolding(const QString& path, const QStringList& locations);

}  // namespace vorn
