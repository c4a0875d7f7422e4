#pragma once

#include "model/Project.h"
#include "model/ProjectResolution.h"
#include "storage/CloudLinkage.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace vorn {

// The modification date and size of a project's thumbnail file, so the list notices a new thumbnail.
struct ProjectThumbnailFingerprint {
  std::optional<QDateTime> modificationDate;
  std::optional<qint64> fileSize;

  friend bool operator==(const ProjectThumbnailFingerprint&, const ProjectThumbnailFingerprint&) = default;
};

// A project as the project list knows it, built from a bundle's listing without decoding the document.
struct ProjectStub {
  struct LibraryID {
    QUuid projectID;
    // For a local project, the location key of its bundle.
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
  Project::ProjectTone tone = Project::ProjectTone::vorn;
  ProjectResolution resolution;
  std::optional<QUrl> url;
  std::optional<QUrl> thumbnailURL;
  std::optional<ProjectThumbnailFingerprint> thumbnailFingerprint;
  std::optional<CloudLinkage> cloudLinkage;

  friend bool operator==(const ProjectStub&, const ProjectStub&) = default;
};

}  // namespace vorn
