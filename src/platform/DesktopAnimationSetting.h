#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QDBusMessage;
class QFileSystemWatcher;
class QThreadPool;

namespace vorn {

// Whether the desktop has its animations turned off, read where Linux desktops keep it, as their own applications
// read it:
// - the settings portal (org.freedesktop.portal.Settings on the session bus), key "enable-animations" of
//   "org.gnome.desktop.interface", followed through its SettingChanged signal;
// - GTK's "gtk-enable-animations" in gtk-4.0/ or gtk-3.0/settings.ini of the configuration folders (the user's over
//   the system's), which the portal's answer stands in for when it gives one, as it does for GTK itself;
// - KDE's "AnimationDurationFactor" of the [KDE] group of kdeglobals, 0 meaning none.
// The files are watched, so a change while the application runs is heard too. Nothing here waits on the main
// thread: the bus is reached and the files read on a thread of its own, and the answers come back to the main
// thread. The application owns one for its run and hands what it hears to the views' motion. Main thread.
class DesktopAnimationSetting final : public QObject {
  Q_OBJECT

 public:
  // Where the settings are looked for.
  struct Places {
    QString configHome;         // XDG_CONFIG_HOME, else ~/.config
    QStringList configDirs;     // XDG_CONFIG_DIRS, else /etc/xdg
    QString sessionBusAddress;  // DBUS_SESSION_BUS_ADDRESS, else the runtime folder's "bus"; empty: no bus
    // The process's own.
    static Places current();
  };

  // What each source says; none where it says nothing.
  struct Readings {
    std::optional<bool> portalEnablesAnimations;
    std::optional<bool> gtkEnablesAnimations;
    std::optional<double> kdeAnimationDurationFactor;
    bool operator==(const Readings&) const = default;
    // Whether they add up to animations turned off.
    bool animationsOff() const;
  };

  explicit DesktopAnimationSetting(Places places = Places::current(), QObject* parent = nullptr);
  // Waits for the reading under way (a file or the bus, bounded by the bus's answer time) and leaves the bus.
  ~DesktopAnimationSetting() override;

  // Starts reading and watching; the first answers come later.
  void start();
  bool animationsOff() const { return m_readings.animationsOff(); }
  const Readings& readings() const { return m_readings; }

  // The value of "gtk-enable-animations" in the [Settings] group of a GTK settings.ini; none when not set there.
  static std::optional<bool> gtkEnablesAnimations(const QByteArray& settingsIni);
  // The value of "AnimationDurationFactor" in the [KDE] group of kdeglobals; none when not set there.
  static std::optional<double> kdeAnimationDurationFactor(const QByteArray& kdeglobals);

 Q_SIGNALS:
  void animationsOffChanged(bool off);

 private Q_SLOTS:
  // The portal's SettingChanged(namespace, key, value).
  void portalSettingChanged(const QDBusMessage& message);

 private:
  struct FileReadings;
  // On the setting's own thread.
  static FileReadings readFilesAt(const Places& places);
  void readFiles();
  void takeFileReadings(const FileReadings& readings);
  void takePortalReading(std::optional<bool> enables);
  void setReadings(const Readings& readings);

  Places m_places;
  QString m_connectionName;
  Readings m_readings;
  std::unique_ptr<QThreadPool> m_pool;
  QFileSystemWatcher* m_watcher = nullptr;
  bool m_started = false;
  bool m_readingFiles = false;
  bool m_filesChangedMeanwhile = false;
  // Once the signal has told a value, the first read's (older) answer no longer counts.
  bool m_portalSignalled = false;
};

}  // namespace vorn
