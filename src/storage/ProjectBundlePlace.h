#pragma once

#include <QString>

#include <optional>

namespace vorn {

// The project bundle a path lies in, wherever on this machine it is: the nearest folder, from the path itself up,
// that is named "*.vornproj" or holds a project.json the application could open it by (a readable regular file in
// a readable folder). The path is judged by where its name leads (links and ".." followed as far as they exist), so
// a link into a bundle counts as the bundle. Nothing is opened: a project.json that is no regular file makes no
// bundle of its folder, and nothing can hold the caller up. Writers of files a person or an agent names (exports)
// use it to keep out of every project's document, history and media.
std::optional<QString> projectBundleHolding(const QString& path);

}  // namespace vorn
