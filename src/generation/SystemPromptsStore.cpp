/*
 * Keeps a list of prompts in memory in step with one JSON file. Construction loads the file,
 * taking either all of it or none; a file it cannot use sets m_fileRejected, which makes the next
 * write move that file aside first. An edit builds a complete new list, passes it to write(), and
 * replaces m_prompts and signals only when that succeeds. setPrompts() alone changes memory
 * without touching the disk, so a caller that wants its list kept must follow it with save().
 */
#include "generation/SystemPromptsStore.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

namespace vorn {
namespace {

// The file's dates count seconds from this moment.
const QDateTime& referenceDate() {
  static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
  return date;
}

// Dividing by 1000.0 keeps the milliseconds as a fraction: 1500 ms after the reference gives 1.5,
// and earlier dates come out negative.
double secondsSinceReference(const QDateTime& date) {
  return static_cast<double>(date.toMSecsSinceEpoch() - referenceDate().toMSecsSinceEpoch()) / 1000.0;
}

// The inverse of secondsSinceReference: 1.5 becomes 1500 ms plus the reference's own offset from
// the epoch. Rounding absorbs the error of the decimal fraction, so a date survives being saved
// and loaded. The range check has to come before the cast, because converting a double that does
// not fit into qint64 is undefined.
std::optional<QDateTime> dateFromReferenceSeconds(double seconds) {
  // NaN has to be caught here: it compares false with everything, so the range check below would
  // let it through.
  if (!std::isfinite(seconds)) return std::nullopt;
  const double msecs = std::round(seconds * 1000.0) + static_cast<double>(referenceDate().toMSecsSinceEpoch());
  // Well beyond any date the platform writes, but inside what QDateTime holds.
  if (std::fabs(msecs) > 1e17) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(msecs), Qt::UTC);
}

std::optional<SystemPrompt> decodePrompt(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject object = value.toObject();
  const QJsonValue id = object.value(QStringLiteral("id"));
  const QJsonValue name = object.value(QStringLiteral("name"));
  const QJsonValue prompt = object.value(QStringLiteral("prompt"));
  if (!id.isString() || !name.isString() || !prompt.isString()) return std::nullopt;
  // Only the hyphenated 36-character form, in either case.
  const QString idText = id.toString();
  if (idText.size() != 36) return std::nullopt;
  const QUuid uuid(idText);
  // QUuid turns text it cannot parse into the null id, so a null result is a fault unless the text
  // itself spelled that id.
  if (uuid.isNull() && idText != QStringLiteral("00000000-0000-0000-0000-000000000000")) return std::nullopt;

  SystemPrompt record{uuid, name.toString(), prompt.toString(), SystemPrompt::kDefaultCategory,
                      SystemPrompt::distantPast()};
  const QJsonValue category = object.value(QStringLiteral("category"));
  // A missing key and a JSON null both keep the default. A string is taken as it stands, even a
  // blank one, since normalising happens only in create() and update().
  if (category.isString()) {
    record.category = category.toString();
  } else if (!category.isUndefined() && !category.isNull()) {
    return std::nullopt;
  }
  const QJsonValue updatedAt = object.value(QStringLiteral("updatedAt"));
  // A number outside the accepted range is a fault like a wrong type, and through decode() it
  // rejects the whole list.
  if (updatedAt.isDouble()) {
    const std::optional<QDateTime> date = dateFromReferenceSeconds(updatedAt.toDouble());
    if (!date) return std::nullopt;
    record.updatedAt = *date;
  } else if (!updatedAt.isUndefined() && !updatedAt.isNull()) {
    return std::nullopt;
  }
  return record;
}

}  // namespace

// The load runs inside the constructor, before anything can connect to promptsChanged, so an owner
// must read prompts() once rather than wait for the signal.
SystemPromptsStore::SystemPromptsStore(QString storageFile, QObject* parent, Clock clock)
    : QObject(parent), m_storageFile(std::move(storageFile)), m_clock(std::move(clock)) {
  assertMainThread();
  load();
}

// Worked out at each call, as the other stores' files are: the data folder is the one the environment names now.
QString SystemPromptsStore::defaultStorageFile() {
  QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  // The platform names none only without a home folder; the home's usual data folder stands in.
  if (dataHome.isEmpty()) dataHome = QDir::homePath() + QStringLiteral("/.local/share");
  const QString folder = dataHome + QStringLiteral("/Vorn");
  QDir().mkpath(folder);
  return folder + QStringLiteral("/system-prompts.json");
}

QDateTime SystemPromptsStore::now() const { return m_clock ? m_clock() : QDateTime::currentDateTimeUtc(); }

void SystemPromptsStore::load() {
  QFile file(m_storageFile);
  // A missing file is not a rejected one: the flag stays false and the first write simply creates
  // the file.
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly)) {
    m_fileRejected = true;
    logNonFatal(logPersistence(), QStringLiteral("Could not read the saved system prompts at ") + m_storageFile,
                file.errorString());
    return;
  }
  const QByteArray data = file.readAll();
  // readAll() returns whatever bytes it got, so only error() tells a broken read from a complete
  // one.
  if (file.error() != QFileDevice::NoError) {
    m_fileRejected = true;
    logNonFatal(logPersistence(), QStringLiteral("Could not read the saved system prompts at ") + m_storageFile,
                file.errorString());
    return;
  }
  std::optional<QList<SystemPrompt>> decoded = decode(data);
  if (!decoded) {
    m_fileRejected = true;
    logNonFatal(logPersistence(), QStringLiteral("Could not decode the saved system prompts at ") + m_storageFile,
                QStringLiteral("not a list of prompts"));
    return;
  }
  setPrompts(*decoded);
}

void SystemPromptsStore::setPrompts(const QList<SystemPrompt>& prompts) {
  assertMainThread();
  // Equality includes updatedAt, so a list that differs only in a date still counts as changed.
  if (m_prompts == prompts) return;
  m_prompts = prompts;
  Q_EMIT promptsChanged();
}

QList<SystemPrompt> SystemPromptsStore::filteredPrompts(const QString& query) const {
  const QString trimmed = query.trimmed();
  if (trimmed.isEmpty()) return m_prompts;
  const QLocale locale;
  // Query and fields are lowered by the same locale, so "IMAGE" finds "image" under that locale's
  // own case rules.
  const QString needle = locale.toLower(trimmed);
  QList<SystemPrompt> result;
  for (const SystemPrompt& prompt : m_prompts) {
    if (locale.toLower(prompt.name).contains(needle) || locale.toLower(prompt.category).contains(needle) ||
        locale.toLower(prompt.prompt).contains(needle)) {
      result.append(prompt);
    }
  }
  return result;
}

bool SystemPromptsStore::update(const SystemPrompt& prompt) {
  assertMainThread();
  QList<SystemPrompt> next = m_prompts;
  for (SystemPrompt& element : next) {
    // Only the first match is rewritten, whereas remove() drops every match. decode() does not
    // check that ids are unique, so the two can differ on a loaded list.
    if (element.id != prompt.id) continue;
    // The caller's updatedAt is ignored; the stamp comes from now().
    element =
        SystemPrompt{prompt.id, SystemPrompt::normalizedName(prompt.name, QStringLiteral("Untitled System Prompt")),
                     prompt.prompt, SystemPrompt::normalizedCategory(prompt.category), now()};
    return adoptOnceWritten(next);
  }
  return false;
}

std::optional<SystemPrompt> SystemPromptsStore::duplicate(const QUuid& id) {
  assertMainThread();
  for (const SystemPrompt& source : m_prompts) {
    if (source.id != id) continue;
    // The copy goes to the end of the list, not beside its source, and its name is not trimmed or
    // numbered: copying "A Copy" gives "A Copy Copy".
    const SystemPrompt copy{QUuid::createUuid(), source.name + QStringLiteral(" Copy"), source.prompt, source.category,
                            now()};
    QList<SystemPrompt> next = m_prompts;
    next.append(copy);
    if (!adoptOnceWritten(next)) return std::nullopt;
    return copy;
  }
  return std::nullopt;
}

std::optional<SystemPrompt> SystemPromptsStore::create(const QString& name, const QString& prompt,
                                                       const QString& category) {
  assertMainThread();
  const SystemPrompt created{QUuid::createUuid(), SystemPrompt::normalizedName(name, QStringLiteral("New Prompt")),
                             prompt, SystemPrompt::normalizedCategory(category), now()};
  QList<SystemPrompt> next = m_prompts;
  next.append(created);
  if (!adoptOnceWritten(next)) return std::nullopt;
  return created;
}

bool SystemPromptsStore::remove(const QUuid& id) {
  assertMainThread();
  QList<SystemPrompt> next = m_prompts;
  next.removeIf([&id](const SystemPrompt& prompt) { return prompt.id == id; });
  // This does not go through adoptOnceWritten(), because setPrompts() stays silent for an equal
  // list and the signal is due here even when no id matched.
  if (!write(next)) return false;
  m_prompts = next;
  Q_EMIT promptsChanged();
  return true;
}

bool SystemPromptsStore::adoptOnceWritten(const QList<SystemPrompt>& next) {
  if (!write(next)) return false;
  setPrompts(next);
  return true;
}

bool SystemPromptsStore::setRejectedFileAside() {
  const QFileInfo info(m_storageFile);
  // If the file has vanished since it was loaded there is nothing to preserve, and the caller may
  // go on to write.
  if (!info.exists()) return true;
  const QString stamp = now().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  // For system-prompts.json this gives system-prompts.unreadable-<stamp>.json in the same folder.
  QString aside = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".unreadable-") +
                  stamp + QLatin1Char('.') + info.suffix();
  // The stamp resolves only to seconds, so a taken name gets "-2", then "-3". A free name is
  // needed because QFile::rename does not overwrite.
  for (int attempt = 2; QFileInfo::exists(aside); ++attempt) {
    aside = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".unreadable-") + stamp +
            QLatin1Char('-') + QString::number(attempt) + QLatin1Char('.') + info.suffix();
  }
  if (!QFile::rename(m_storageFile, aside)) {
    logNonFatal(logPersistence(),
                QStringLiteral("Could not move the unreadable system prompts aside; not saving over ") + m_storageFile,
                QStringLiteral("rename failed"));
    return false;
  }
  logNonFatal(logPersistence(), QStringLiteral("Moved the unreadable system prompts aside to ") + aside,
              QStringLiteral("the file could not be read as a list of prompts"));
  return true;
}

bool SystemPromptsStore::save() {
  assertMainThread();
  return write(m_prompts);
}

bool SystemPromptsStore::write(const QList<SystemPrompt>& prompts) {
  const QByteArray data = encode(prompts);
  QDir().mkpath(QFileInfo(m_storageFile).absolutePath());
  if (m_fileRejected) {
    // Writing now would replace prompts that may still be recoverable by hand.
    if (!setRejectedFileAside()) return false;
    // Cleared only after the move worked, so a failed rename blocks this write and is tried again
    // at the next one.
    m_fileRejected = false;
  }
  QSaveFile file(m_storageFile);
  // QSaveFile writes to a temporary file and replaces the target at commit(). The checks run in
  // order, so a short write never reaches commit() and the earlier file stays as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
    logNonFatal(logPersistence(), QStringLiteral("Could not save the system prompts at ") + m_storageFile,
                file.errorString());
    return false;
  }
  return true;
}

QByteArray SystemPromptsStore::encode(const QList<SystemPrompt>& prompts) {
  QJsonArray array;
  for (const SystemPrompt& prompt : prompts) {
    QJsonObject object;
    object.insert(QStringLiteral("id"), prompt.id.toString(QUuid::WithoutBraces).toUpper());
    object.insert(QStringLiteral("name"), prompt.name);
    object.insert(QStringLiteral("prompt"), prompt.prompt);
    object.insert(QStringLiteral("category"), prompt.category);
    // The distant past is written as an ordinary number, about -6.3e10, well inside the range that
    // decoding accepts.
    object.insert(QStringLiteral("updatedAt"), secondsSinceReference(prompt.updatedAt));
    array.append(object);
  }
  return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<SystemPrompt>> SystemPromptsStore::decode(const QByteArray& data) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(data, &error);
  // "[]" is a valid empty list, but a file of zero bytes is a parse error and so is rejected.
  if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
  QList<SystemPrompt> prompts;
  for (const QJsonValue& value : document.array()) {
    std::optional<SystemPrompt> prompt = decodePrompt(value);
    // Skipping just the bad entry would let the next save drop it from the file for good.
    if (!prompt) return std::nullopt;
    prompts.append(*prompt);
  }
  return prompts;
}

}  // namespace vorn
