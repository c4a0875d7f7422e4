#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace vorn {

// A project as the project list shows it and as the editor route names it. The list's own fields
// (tone, resolution, thumbnails, cloud linkage) join when the project list is built.
struct ProjectStub {
  struct LibraryID {
    QUuid projectID;
    std::optional<QString> locationKey;
    friend bool operator==(const LibraryID&, const LibraryID&) = default;
  };

  QUuid id;
  LibraryID libraryID;
  QString name;
  QString shortID;
  QString lastOpened;
  QDateTime createdAt;
  QDateTime modifiedAt;
  std::optional<QUrl> url;

  friend bool operator==(const ProjectStub&, const ProjectStub&) = default;
};

}  // namespace vorn
