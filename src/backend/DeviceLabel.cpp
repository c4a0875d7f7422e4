/*
 * Produces the name this computer gives the back end. The system's name, taken from machine-info
 * or else the host name, is wrapped in the application's own form and then sanitised, which
 * settles the permitted characters and the length. The source object runs this chain once on a
 * pool thread and hands its readers one shared future.
 */
#include "backend/DeviceLabel.h"

#include "model/GraphemeText.h"
#include "platform/WorkPools.h"

#include <QChar>
#include <QFile>
#include <QList>
#include <QSysInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace vorn {
namespace {

bool isControlOrFormat(char32_t scalar) {
  const QChar::Category category = QChar::category(scalar);
  return category == QChar::Other_Control || category == QChar::Other_Format;
}

// A shell-like value: the text between matching quotes, with backslash escapes inside double quotes.
QString unquotedValue(QStringView value) {
  // The length test keeps a lone quote from serving as both the opening and the closing one.
  if (value.size() >= 2 && value.front() == value.back() && (value.front() == u'"' || value.front() == u'\'')) {
    const QStringView inner = value.mid(1, value.size() - 2);
    if (value.front() == u'\'') return inner.toString();
    QString result;
    result.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
      // A backslash is dropped and the character after it taken literally, so \" gives a quote and
      // \n the letter n. A backslash at the very end stays.
      if (inner[i] == u'\\' && i + 1 < inner.size()) ++i;
      result.append(inner[i]);
    }
    return result;
  }
  return value.toString();
}

}  // namespace

std::optional<QString> sanitizeDeviceLabel(const std::optional<QString>& label) {
  if (!label) return std::nullopt;
  // Working on whole code points lets characters beyond the 16-bit range be classified, which
  // their separate surrogates would not allow.
  QList<uint> scalars = label->toUcs4();
  scalars.removeIf([](uint scalar) { return isControlOrFormat(scalar); });
  const QString kept = QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()), scalars.size());
  // Trimming has to follow the removal: with a zero-width space before a blank, trimming first
  // would stop at it and leave the blank leading the label.
  const QString trimmed = kept.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  // The zero-width joiner is a format character and already gone, so a joined emoji counts here as
  // its separate parts.
  const QStringList characters = graphemeClusters(trimmed);
  if (characters.size() <= kDeviceLabelMaxCharacters) return trimmed;
  return characters.first(kDeviceLabelMaxCharacters).join(QString());
}

QString deviceLabelForComputerName(const std::optional<QString>& computerName) {
  QString name = computerName ? computerName->trimmed() : QString();
  // A machine without a readable name is called what this platform calls it.
  if (name.isEmpty()) name = QStringLiteral("Computer");
  // The limit covers the wrapping too: 13 characters stand before the name and one after, so a
  // name longer than 86 loses the closing parenthesis.
  return sanitizeDeviceLabel(QStringLiteral("Vorn Studio (") + name + QLatin1Char(')'))
      .value_or(QStringLiteral("Vorn Studio"));
}

std::optional<QString> prettyHostName(const QByteArray& machineInfo) {
  std::optional<QString> result;
  const QString text = QString::fromUtf8(machineInfo);
  for (const QStringView line : QStringView(text).tokenize(u'\n')) {
    const QStringView assignment = line.trimmed();
    // The loop does not stop at a match, so the last of several assignments wins.
    if (assignment.startsWith(u"PRETTY_HOSTNAME="))
      result = unquotedValue(assignment.mid(qsizetype(sizeof("PRETTY_HOSTNAME=") - 1)));
  }
  return result;
}

std::optional<QString> systemComputerName() {
  QFile machineInfo(QStringLiteral("/etc/machine-info"));
  if (machineInfo.open(QIODevice::ReadOnly)) {
    const std::optional<QString> pretty = prettyHostName(machineInfo.readAll());
    if (pretty && !pretty->trimmed().isEmpty()) return pretty;
  }
  const QString hostName = QSysInfo::machineHostName();
  if (hostName.isEmpty()) return std::nullopt;
  return hostName;
}

DeviceLabelSource::DeviceLabelSource(ComputerNameLookup lookup) : m_lookup(std::move(lookup)) {}

QFuture<QString> DeviceLabelSource::label() {
  // Callers wait only until the job is queued, not for the lookup. The future is not written
  // again, so it can be read without a lock. The job holds its own copy of the lookup and does not
  // depend on this object's lifetime.
  std::call_once(m_started, [this] {
    m_label = QtConcurrent::run(&workpools::quickJobs(),
                                [lookup = m_lookup] { return deviceLabelForComputerName(lookup()); });
  });
  return m_label;
}

QFuture<QString> defaultDeviceLabel() {
  static DeviceLabelSource source;
  return source.label();
}

}  // namespace vorn
