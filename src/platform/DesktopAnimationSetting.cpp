#include "platform/DesktopAnimationSetting.h"

#include "platform/FutureHandOff.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/RegularFile.h"
#include "platform/WorkPools.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace vorn {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimationsKey = QStringLiteral("enable-animations");

// A settings file is a few lines; one far larger is no settings file, and is passed over rather than read on.
constexpr qint64 kMaxSettingsFileBytes = 256 * 1024;
// The portal answers at once or not at all; a bus that keeps the read waiting leaves the files to decide.
constexpr int kPortalReadMilliseconds = 5'000;

// KDE marks groups and keys with flags in brackets ("[KDE][$i]", "Key[$e]"); they do not change the name.
QByteArray withoutFlags(QByteArray name) {
  for (qsizetype at = name.indexOf("[$"); at >= 0; at = name.indexOf("[$")) {
    const qsizetype end = name.indexOf(']', at);
    if (end < 0) break;
    name.remove(at, end - at + 1);
  }
  return name.trimmed();
}

// The last value of `key` in `group` of a key file (GLib's settings.ini, KDE's kdeglobals): "[Group]" lines open a
// group, "key=value" lines set a key, "#" and ";" lines are comments.
std::optional<QByteArray> keyFileValue(const QByteArray& text, const QByteArray& group, const QByteArray& key) {
  const QByteArray header = '[' + group + ']';
  bool inGroup = false;
  std::optional<QByteArray> value;
  for (const QByteArray& raw : text.split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#') || line.startsWith(';')) continue;
    if (line.startsWith('[')) {
      inGroup = withoutFlags(line) == header;
      continue;
    }
    if (!inGroup) continue;
    const qsizetype equals = line.indexOf('=');
    if (equals <= 0) continue;
    if (withoutFlags(line.left(equals)) == key) value = line.mid(equals + 1).trimmed();
  }
  return value;
}

std::optional<QByteArray> readSettingsFile(const QString& path) {
  QFile file(path);
  if (!openRegularFileForReading(file)) return std::nullopt;
  QByteArray text = file.read(kMaxSettingsFileBytes + 1);
  if (text.size() > kMaxSettingsFileBytes) {
    logNonFatal(logRuntime(), QStringLiteral("A desktop settings file is too large to be one; it is passed over"),
                QDir::toNativeSeparators(path));
    return std::nullopt;
  }
  return text;
}

// The value a variant from the bus holds, through the variants it is wrapped in (the portal's first Read wraps it
// once more than ReadOne does).
QVariant unwrapped(QVariant value) {
  for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>();
       ++depth) {
    value = value.value<QDBusVariant>().variant();
  }
  return value;
}

std::optional<bool> enablesFromBus(const QVariant& value) {
  const QVariant inner = unwrapped(value);
  if (inner.userType() != QMetaType::Bool) return std::nullopt;
  return inner.toBool();
}

QString folderOr(const char* variable, const QString& fallback) {
  const QString set = qEnvironmentVariable(variable);
  return set.isEmpty() ? fallback : set;
}

}  // namespace

struct DesktopAnimationSetting::FileReadings {
  std::optional<bool> gtk;
  std::optional<double> kde;
  // The files read and the folders they are (or would be) in: a change to any of them may change the answer.
  QStringList watched;
};

DesktopAnimationSetting::FileReadings DesktopAnimationSetting::readFilesAt(const Places& places) {
  // The user's files come before the system's; for GTK the newer toolkit's file before the older one's.
  FileReadings found;
  QStringList folders{places.configHome};
  folders += places.configDirs;
  for (const QString& folder : folders) {
    if (folder.isEmpty()) continue;
    if (QFileInfo(folder).isDir()) found.watched.append(folder);
    for (const QString& toolkit : {QStringLiteral("gtk-4.0"), QStringLiteral("gtk-3.0")}) {
      const QString toolkitFolder = QDir(folder).filePath(toolkit);
      if (QFileInfo(toolkitFolder).isDir()) found.watched.append(toolkitFolder);
      const QString path = QDir(toolkitFolder).filePath(QStringLiteral("settings.ini"));
      const std::optional<QByteArray> text = readSettingsFile(path);
      if (!text) continue;
      found.watched.append(path);
      if (!found.gtk) found.gtk = gtkEnablesAnimations(*text);
    }
    const QString kde = QDir(folder).filePath(QStringLiteral("kdeglobals"));
    if (const std::optional<QByteArray> text = readSettingsFile(kde)) {
      found.watched.append(kde);
      if (!found.kde) found.kde = kdeAnimationDurationFactor(*text);
    }
  }
  return found;
}

bool DesktopAnimationSetting::Readings::animationsOff() const {
  // The portal tells GTK's own setting as the desktop keeps it, over what a settings.ini says.
  const std::optional<bool> gtk = portalEnablesAnimations ? portalEnablesAnimations : gtkEnablesAnimations;
  const bool gtkOff = gtk && !*gtk;
  const bool kdeOff = kdeAnimationDurationFactor && *kdeAnimationDurationFactor <= 0.0;
  return gtkOff || kdeOff;
}

DesktopAnimationSetting::Places DesktopAnimationSetting::Places::current() {
  Places places;
  places.configHome = folderOr("XDG_CONFIG_HOME", QDir::home().filePath(QStringLiteral(".config")));
  const QString dirs = folderOr("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
  for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) places.configDirs.append(dir);
  places.sessionBusAddress = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  if (places.sessionBusAddress.isEmpty() && !qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
    // Where the session's bus listens when no address is given (systemd's user bus).
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus")))) {
      places.sessionBusAddress = QStringLiteral("unix:path=") + QDir(runtime).filePath(QStringLiteral("bus"));
    }
  }
  return places;
}

std::optional<bool> DesktopAnimationSetting::gtkEnablesAnimations(const QByteArray& settingsIni) {
  const std::optional<QByteArray> value = keyFileValue(settingsIni, "Settings", "gtk-enable-animations");
  if (!value) return std::nullopt;
  const QByteArray word = value->toLower();
  if (word == "true" || word == "1" || word == "yes" || word == "on") return true;
  if (word == "false" || word == "0" || word == "no" || word == "off") return false;
  return std::nullopt;
}

std::optional<double> DesktopAnimationSetting::kdeAnimationDurationFactor(const QByteArray& kdeglobals) {
  const std::optional<QByteArray> value = keyFileValue(kdeglobals, "KDE", "AnimationDurationFactor");
  if (!value) return std::nullopt;
  bool ok = false;
  const double factor = value->toDouble(&ok);
  if (!ok || !(factor >= 0.0)) return std::nullopt;
  return factor;
}

DesktopAnimationSetting::DesktopAnimationSetting(Places places, QObject* parent)
    : QObject(parent),
      m_places(std::move(places)),
      m_connectionName(QStringLiteral("vorn-desktop-settings-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_pool(std::make_unique<workpools::OwnPool>(1)) {}

DesktopAnimationSetting::~DesktopAnimationSetting() {
  // The reading under way ends first: it may be subscribing this object to the bus.
  m_pool->waitForDone();
  if (m_started && !m_places.sessionBusAddress.isEmpty()) QDBusConnection::disconnectFromBus(m_connectionName);
}

void DesktopAnimationSetting::start() {
  assertMainThread();
  if (m_started) return;
  m_started = true;
  m_watcher = new QFileSystemWatcher(this);
  connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &DesktopAnimationSetting::readFiles);
  connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &DesktopAnimationSetting::readFiles);
  readFiles();
  if (m_places.sessionBusAddress.isEmpty()) return;
  // Subscribed before the first read, so no change falls between the two.
  QFuture<std::optional<bool>> reading =
      QtConcurrent::run(m_pool.get(), [address = m_places.sessionBusAddress, name = m_connectionName, receiver = this] {
        QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        if (!bus.isConnected()) return std::optional<bool>();
        if (!bus.connect(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("SettingChanged"), receiver,
                         SLOT(portalSettingChanged(QDBusMessage)))) {
          logNonFatal(logRuntime(), QStringLiteral("Could not follow the desktop's settings portal"),
                      bus.lastError().message());
        }
        for (const QString& method : {QStringLiteral("ReadOne"), QStringLiteral("Read")}) {
          QDBusMessage ask = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface, method);
          ask << kInterfaceGroup << kAnimationsKey;
          const QDBusMessage answer = bus.call(ask, QDBus::Block, kPortalReadMilliseconds);
          if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()) {
            return enablesFromBus(answer.arguments().constFirst());
          }
          // An older portal has only Read; any other failure (no portal, no such key) is the portal saying nothing.
          if (answer.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) break;
        }
        return std::optional<bool>();
      });
  whenFinished(reading, this, [this](const QFuture<std::optional<bool>>& done) {
    if (done.isValid() && done.resultCount() > 0) takePortalReading(done.result());
  });
}

void DesktopAnimationSetting::readFiles() {
  if (!m_started) return;
  if (m_readingFiles) {
    m_filesChangedMeanwhile = true;
    return;
  }
  m_readingFiles = true;
  m_filesChangedMeanwhile = false;
  QFuture<FileReadings> reading = QtConcurrent::run(m_pool.get(), [places = m_places] { return readFilesAt(places); });
  whenFinished(reading, this, [this](const QFuture<FileReadings>& done) {
    m_readingFiles = false;
    if (done.isValid() && done.resultCount() > 0) takeFileReadings(done.result());
    if (m_filesChangedMeanwhile) readFiles();
  });
}

void DesktopAnimationSetting::takeFileReadings(const FileReadings& found) {
  // A file saved by replacing it is a new file to watch; a folder made since (gtk-3.0) is watched from now on.
  const QStringList watching = m_watcher->files() + m_watcher->directories();
  QStringList added;
  for (const QString& path : found.watched) {
    if (!watching.contains(path)) added.append(path);
  }
  // What changed there between the reading and the watch starting is read once more (a path the system refuses to
  // watch does not count).
  if (!added.isEmpty() && m_watcher->addPaths(added).size() < added.size()) m_filesChangedMeanwhile = true;
  Readings next = m_readings;
  next.gtkEnablesAnimations = found.gtk;
  next.kdeAnimationDurationFactor = found.kde;
  setReadings(next);
}

void DesktopAnimationSetting::takePortalReading(std::optional<bool> enables) {
  if (m_portalSignalled) return;
  Readings next = m_readings;
  next.portalEnablesAnimations = enables;
  setReadings(next);
}

void DesktopAnimationSetting::portalSettingChanged(const QDBusMessage& message) {
  const QVariantList arguments = message.arguments();
  if (arguments.size() != 3 || arguments[0].toString() != kInterfaceGroup ||
      arguments[1].toString() != kAnimationsKey) {
    return;
  }
  const std::optional<bool> enables = enablesFromBus(arguments[2]);
  if (!enables) return;
  m_portalSignalled = true;
  Readings next = m_readings;
  next.portalEnablesAnimations = enables;
  setReadings(next);
}

void DesktopAnimationSetting::setReadings(const Readings& readings) {
  if (readings == m_readings) return;
  const bool wasOff = m_readings.animationsOff();
  m_readings = readings;
  if (m_readings.animationsOff() != wasOff) Q_EMIT animationsOffChanged(m_readings.animationsOff());
}

}  // namespace vorn
