/*
 * Turns a snapshot of the running uploads into the wording of the quit question. The list's size
 * picks the outcome: no question, a text about one project by name, or a shared text for several.
 * Both texts take their progress figures from the same file-local helper, and nothing is kept
 * between calls, so a caller makes a new model to show newer figures.
 */
#include "app/QuitUploadPromptModel.h"

#include "platform/ByteCountText.h"

namespace vorn {
namespace {

QString progressText(const QuitUploadPromptModel::Upload& upload) {
  return byteCountText(upload.sentBytes) + QStringLiteral(" of ") + byteCountText(upload.totalBytes);
}

QString listItem(const QuitUploadPromptModel::Upload& upload) {
  return QStringLiteral("“") + upload.name + QStringLiteral("” (") + progressText(upload) + QLatin1Char(')');
}

}  // namespace

std::optional<QuitUploadPromptModel> QuitUploadPromptModel::make(const QList<Upload>& uploads) {
  const qsizetype count = uploads.size();
  // Past this return the list has an entry, which first() below requires.
  if (count == 0) return std::nullopt;
  QuitUploadPromptModel model;
  if (count == 1) {
    const Upload& upload = uploads.first();
    // The name is joined on rather than filled in with arg(), so a project name containing "%1"
    // stays as typed.
    model.title = QStringLiteral("Quit while “") + upload.name + QStringLiteral("” is uploading?");
    model.paragraphs = {
        progressText(upload) +
            QStringLiteral(" has gone up so far. Quitting stops the upload, and it starts again from the beginning the "
                           "next time you open the project — an interrupted upload isn't resumed."),
        QStringLiteral(
            "Nothing is lost either way. The whole project is on this computer; only the cloud copy would be "
            "behind."),
    };
    return model;
  }
  // Two projects are named; any further ones are counted.
  QString list;
  if (count == 2) {
    list = listItem(uploads[0]) + QStringLiteral(" and ") + listItem(uploads[1]);
  } else {
    // At least three uploads get here, so `others` is never zero: 3 uploads end in "and 1 other",
    // 5 in "and 3 others".
    const qsizetype others = count - 2;
    list = listItem(uploads[0]) + QStringLiteral(", ") + listItem(uploads[1]) + QStringLiteral(" and ") +
           QString::number(others) + QStringLiteral(" other") + (others == 1 ? QString() : QStringLiteral("s"));
  }
  model.title = QStringLiteral("Quit while %1 projects are uploading?").arg(count);
  model.paragraphs = {
      list + QStringLiteral(" are still going up. Quitting stops them, and each starts over next time you open it."),
      QStringLiteral("Nothing is lost either way. ") +
          (count == 2 ? QStringLiteral("Both projects are on this computer")
                      : QStringLiteral("All of these projects are on this computer")) +
          QStringLiteral("; only their cloud copies would be behind."),
  };
  return model;
}

}  // namespace vorn
