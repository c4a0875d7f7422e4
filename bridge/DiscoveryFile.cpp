/*
 * Turns the JSON file published by the running application into a checked port, token and optional
 * instructions. The path is worked out first, then the bytes are read and handed to the parser,
 * which also asks the system whether the named process exists. Nothing is kept between calls, and
 * each failure along the way comes back as an empty optional without saying which step failed.
 */
#include "DiscoveryFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cerrno>
#include <cmath>
#include <limits>

#include <signal.h>
#include <unistd.h>

namespace vorn::bridge {
namespace {

const char kPathVariable[] = "VORN_MCP_DISCOVERY_FILE";
const char kAppFolder[] = "Vorn Studio";

// The user's data folder by the XDG base-directory rules, worked out here rather than through
// Qt's application-named locations so that it is the same folder the application writes to.
std::optional<QString> userDataFolder() {
  const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
  // A relative path is ignored here, just like an unset variable, and the lookup moves on to HOME.
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return xdg;
  const QString home = qEnvironmentVariable("HOME");
  if (home.isEmpty() || !QDir::isAbsolutePath(home)) return std::nullopt;
  return home + QStringLiteral("/.local/share");
}

// A JSON number that is exactly a whole number in [low, high]; booleans and strings never count.
std::optional<std::int64_t> exactInteger(const QJsonValue& value, std::int64_t low, std::int64_t high) {
  if (!value.isDouble()) return std::nullopt;
  // A number held as a 64-bit integer is compared as one, since a double cannot represent every
  // integer beyond 2^53.
  const QVariant variant = value.toVariant();
  if (variant.typeId() == QMetaType::LongLong) {
    const qint64 whole = variant.toLongLong();
    if (whole < low || whole > high) return std::nullopt;
    return whole;
  }
  const double number = value.toDouble();
  if (!std::isfinite(number) || std::trunc(number) != number) return std::nullopt;
  // The range is checked before the cast, because converting a double that does not fit the
  // integer type is undefined. A value of 1.5 has already failed, as it truncates to 1.
  if (number < static_cast<double>(low) || number > static_cast<double>(high)) return std::nullopt;
  return static_cast<std::int64_t>(number);
}

// The null signal delivers nothing; EPERM still proves that the process exists.
bool processIsAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

std::optional<QString> discoveryFilePath() {
  if (qEnvironmentVariableIsSet(kPathVariable)) return qEnvironmentVariable(kPathVariable);
  const std::optional<QString> base = userDataFolder();
  if (!base) return std::nullopt;
  return *base + QLatin1Char('/') + QLatin1String(kAppFolder) + QStringLiteral("/agent/mcp.json");
}

std::optional<DiscoveryFile> parseDiscoveryFile(const QByteArray& bytes) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();

  DiscoveryFile file;
  // A missing key yields an undefined value, which is not a number and so is refused. The upper
  // bound makes the narrowing to 16 bits lossless.
  const std::optional<std::int64_t> port = exactInteger(object.value(QLatin1String("port")), 1, 65535);
  if (!port) return std::nullopt;
  file.port = static_cast<std::uint16_t>(*port);

  const QJsonValue token = object.value(QLatin1String("token"));
  if (!token.isString() || token.toString().isEmpty()) return std::nullopt;
  file.token = token.toString();

  // The lower bound matters to kill(), which takes 0 and negative numbers as process groups rather
  // than as one process.
  const std::optional<std::int64_t> pid =
      exactInteger(object.value(QLatin1String("pid")), 1, std::numeric_limits<std::int32_t>::max());
  if (!pid || !processIsAlive(static_cast<pid_t>(*pid))) return std::nullopt;

  const QJsonValue instructions = object.value(QLatin1String("instructions"));
  if (instructions.isString()) file.instructions = instructions.toString();
  return file;
}

std::optional<DiscoveryFile> readDiscoveryFile() {
  const std::optional<QString> path = discoveryFilePath();
  if (!path) return std::nullopt;
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  // readAll() returns whatever it got before a failure, so only the error state reveals a partial
  // read.
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return parseDiscoveryFile(bytes);
}

}  // namespace vorn::bridge
