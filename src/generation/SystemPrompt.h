#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

namespace vorn {

// One saved system prompt: a reusable instruction the user attaches to generation drafts. A plain
// value; equality covers every field, identity in lists is `id`.
struct SystemPrompt {
  QUuid id;
  QString name;
  QString prompt;  // kept exactly as typed
  QString category;
  QDateTime updatedAt;

  static inline const QString kDefaultCategory = QStringLiteral("General");

  // The name without surrounding blanks and line breaks, or `fallback` when nothing is left.
  static QString normalizedName(const QString& name, const QString& fallback);
  // The category without surrounding blanks and line breaks, or "General" when nothing is left.
  static QString normalizedCategory(const QString& category);
  // The date a record without one reads as: 1 January of year 1, UTC.
  static QDateTime distantPast();

  friend bool operator==(const SystemPrompt&, const SystemPrompt&) = default;
};

}  // namespace vorn
