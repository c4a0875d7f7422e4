#pragma once

#include "generation/SystemPrompt.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace vorn {

// The user's saved system prompts, in the order they were made, kept in one JSON file that is rewritten
// whole at every change. A change is made on a copy and taken up once the file holds it: one whose write fails
// leaves the list as the file last held it, so nothing shown is lost at the next launch. The application makes one at
// launch and shares it with the System Prompts pane and the generation panels. Main thread only.
//
// The file is a compact JSON array of objects with "id" (upper-case UUID), "name", "prompt",
// "category" and "updatedAt" (seconds since 2001-01-01 UTC). A missing "category" or "updatedAt"
// reads as "General" or the distant past; any other fault rejects the whole file. Such a file is moved
// aside under a dated name before the first save, so a damaged list is never silently overwritten.
class SystemPromptsStore : public QObject {
  Q_OBJECT
 public:
  using Clock = std::function<QDateTime()>;

  // Reads the file at `storageFile`; a missing or rejected file gives an empty list. Loading never writes.
  explicit SystemPromptsStore(QString storageFile, QObject* parent = nullptr, Clock clock = {});

  // "Vorn/system-prompts.json" in the user's data folder (the XDG data home), a folder of its own
  // beside the application's. Made on first use, with its folder.
  static QString defaultStorageFile();

  const QString& storageFile() const { return m_storageFile; }
  const QList<SystemPrompt>& prompts() const { return m_prompts; }
  // Replaces the list, signalling only a real change; does not save.
  void setPrompts(const QList<SystemPrompt>& prompts);

  // Every prompt for a blank query; otherwise those whose name, category or prompt text contains the
  // query, ignoring case, in list order.
  QList<SystemPrompt> filteredPrompts(const QString& query) const;
  // Rewrites the prompt with the same id (names and categories normalised, stamped now) and saves;
  // an unknown id changes nothing and saves nothing. Whether the file now holds the change.
  bool update(const SystemPrompt& prompt);
  // Appends a copy named "<name> Copy" with a fresh id and saves; nothing for an unknown id, or when the copy could
  // not be written.
  std::optional<SystemPrompt> duplicate(const QUuid& id);
  // Appends a prompt with a fresh id (the name trimmed, "New Prompt" when blank; the category trimmed, "General"
  // when blank; the body as given), stamped now, and saves. Returns what was stored; nothing when it could not be
  // written.
  std::optional<SystemPrompt> create(const QString& name, const QString& prompt, const QString& category);
  // Removes every prompt with that id and saves, then signals even when none matched. Whether the file now holds
  // the change.
  bool remove(const QUuid& id);
  // Writes the whole list atomically. Returns whether the file now holds it.
  bool save();

  QDateTime now() const;

  static QByteArray encode(const QList<SystemPrompt>& prompts);
  // Nothing when the data is not a list of prompts by the rules above.
  static std::optional<QList<SystemPrompt>> decode(const QByteArray& data);

 Q_SIGNALS:
  void promptsChanged();

 private:
  void load();
  bool setRejectedFileAside();
  // Writes `prompts` atomically; a failure is logged. Whether the file now holds them.
  bool write(const QList<SystemPrompt>& prompts);
  // Takes `next` as the list once it is written; the list stays as it was otherwise.
  bool adoptOnceWritten(const QList<SystemPrompt>& next);

  QString m_storageFile;
  Clock m_clock;
  QList<SystemPrompt> m_prompts;
  // The file at load time could not be read or decoded; it is moved aside before the first save.
  bool m_fileRejected = false;
};

}  // namespace vorn
