/*
 * Builds each kind of sync failure and words it for people. The factories put their one text into
 * the same member, and userMessage() picks the sentence by kind.
 */
#include "cloud/sync/SyncState.h"

namespace vorn {

SyncFailure SyncFailure::missingFile(QString path) { return SyncFailure(Kind::missingFile, std::move(path)); }
SyncFailure SyncFailure::diverged() { return SyncFailure(Kind::diverged, {}); }
SyncFailure SyncFailure::conflictForked(QUuid forkProjectID, QString forkName) {
  return SyncFailure(Kind::conflictForked, std::move(forkName), forkProjectID);
}
SyncFailure SyncFailure::tooLarge() { return SyncFailure(Kind::tooLarge, {}); }
// The code doesn't appear in the sentence but does count in comparison: failures with codes "a"
// and "b" differ yet read the same.
SyncFailure SyncFailure::server(QString code) { return SyncFailure(Kind::server, std::move(code)); }
SyncFailure SyncFailure::local(QString message) { return SyncFailure(Kind::local, std::move(message)); }

QString SyncFailure::userMessage() const {
  switch (m_kind) {
    case Kind::missingFile:
      // The path opens the sentence, as in "media/a.mov isn't in the project bundle any more…".
      return m_text + QStringLiteral(" isn't in the project bundle any more, so this project can't finish uploading.");
    case Kind::diverged:
      return QStringLiteral("Vorn couldn't line this project up with the cloud copy, and it isn't clear why.");
    case Kind::conflictForked:
      return QStringLiteral("Another computer had already changed the cloud copy, so this computer's version was "
                            "saved separately as “") +
             m_text + QStringLiteral("”.");
    case Kind::tooLarge:
      return QStringLiteral("This project is past what the server accepts in one upload, so it can't finish.");
    case Kind::server:
      return QStringLiteral("The server turned this upload down.");
    case Kind::local:
      // Shown word for word, so callers of local() must pass a finished sentence.
      return m_text;
  }
  return {};
}

}  // namespace vorn
