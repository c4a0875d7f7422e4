#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace vorn {

// The question the quit-while-uploading dialog asks: a title and its paragraphs, naming the projects
// still uploading and how far each has got.
struct QuitUploadPromptModel {
  // One cloud project's running upload.
  struct Upload {
    QUuid id;
    QString name;
    // Bytes gone up, including the part of the file in flight.
    std::int64_t sentBytes = 0;
    std::int64_t totalBytes = 0;
    // A local project's move to the cloud, not a push of changes: leaving before it ends leaves it unmoved.
    bool isMove = false;

    friend bool operator==(const Upload&, const Upload&) = default;
  };

  QString title;
  QStringList paragraphs;

  // No question when nothing uploads.
  static std::optional<QuitUploadPromptModel> make(const QList<Upload>& uploads);

  friend bool operator==(const QuitUploadPromptModel&, const QuitUploadPromptModel&) = default;
};

}  // namespace vorn
