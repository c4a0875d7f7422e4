/*
 * Reads the machine's facts and live signals from sysconf and from files under a root folder, and
 * grades heat and memory pressure on the header's scales. The files go through readSysText() or
 * readSysNumber(), where one that cannot be read is an empty optional, which the callers turn into
 * the calm answer. One source for the process is kept behind a lock and made on first request
 * unless a host has set one.
 */
#include "platform/HardwareSignals.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <mutex>
#include <optional>

#include <unistd.h>

namespace vorn {

namespace {

// An empty optional means the file did not open; an empty file gives an empty string. The trim
// drops the newline that ends sysfs values, which would break exact comparisons with the text.
std::optional<QString> readSysText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return QString::fromUtf8(file.readAll()).trimmed();
}

std::optional<qint64> readSysNumber(const QString& path) {
  const std::optional<QString> text = readSysText(path);
  if (!text) return std::nullopt;
  bool ok = false;
  const qint64 value = text->toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

// The "avg10" share of one PSI line ("some avg10=1.23 avg60=..."), or none.
std::optional<double> psiAverage10(const QString& text, const QString& kind) {
  for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList fields = line.simplified().split(QLatin1Char(' '));
    if (fields.isEmpty() || fields.first() != kind) continue;
    for (const QString& field : fields) {
      if (!field.startsWith(QLatin1String("avg10="))) continue;
      bool ok = false;
      const double value = field.mid(6).toDouble(&ok);
      if (ok) return value;
    }
  }
  return std::nullopt;
}

// Higher is hotter; the order of ThermalState.
int tripSeverity(const QString& type) {
  if (type == QLatin1String("critical") || type == QLatin1String("hot")) return 3;
  if (type == QLatin1String("passive")) return 2;
  if (type == QLatin1String("active")) return 1;
  return 0;
}

}  // namespace

QString thermalStateName(ThermalState state) {
  switch (state) {
    case ThermalState::nominal:
      return QStringLiteral("nominal");
    case ThermalState::fair:
      return QStringLiteral("fair");
    case ThermalState::serious:
      return QStringLiteral("serious");
    case ThermalState::critical:
      return QStringLiteral("critical");
  }
  return QStringLiteral("nominal");
}

QString memoryPressureLevelName(MemoryPressureLevel level) {
  switch (level) {
    case MemoryPressureLevel::nominal:
      return QStringLiteral("nominal");
    case MemoryPressureLevel::warning:
      return QStringLiteral("warning");
    case MemoryPressureLevel::critical:
      return QStringLiteral("critical");
  }
  return QStringLiteral("nominal");
}

SystemHardwareSignals::SystemHardwareSignals(QString root) : m_root(std::move(root)) {}

// Takes relative paths only: QDir::filePath returns an absolute one unchanged, which would leave
// the root.
QString SystemHardwareSignals::path(const QString& relative) const { return QDir(m_root).filePath(relative); }

// Asks the running system, so a fake root does not change it. Both factors are widened before the
// product: 2000000 pages of 4096 bytes are 8192000000, more than 32 bits hold.
std::uint64_t SystemHardwareSignals::physicalMemoryBytes() const {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

int SystemHardwareSignals::activeProcessorCount() const {
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<int>(count) : 1;
}

// A CPU without a readable capacity is left out, so the count is 0 when none has one. Capacities
// 512, 1024, 1024 and 1024, the last two being threads of one core, give 2: the first 1024 drops
// the slower core, and the set keeps the shared one once.
int SystemHardwareSignals::performanceCoreCount() const {
  const QDir cpus(path(QStringLiteral("sys/devices/system/cpu")));
  const QStringList names = cpus.entryList({QStringLiteral("cpu*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  static const QRegularExpression cpuName(QStringLiteral("^cpu[0-9]+$"));
  qint64 highest = -1;
  QSet<QString> fastestCores;
  for (const QString& name : names) {
    // The filter "cpu*" also lists folders such as cpufreq and cpuidle, which are no processors.
    if (!cpuName.match(name).hasMatch()) continue;
    const std::optional<qint64> capacity = readSysNumber(cpus.filePath(name + QStringLiteral("/cpu_capacity")));
    if (!capacity) continue;
    // Sibling hardware threads share one core: count the cores, not the threads.
    const QString core =
        readSysText(cpus.filePath(name + QStringLiteral("/topology/physical_package_id"))).value_or(QString()) +
        QLatin1Char(':') + readSysText(cpus.filePath(name + QStringLiteral("/topology/core_id"))).value_or(name);
    if (*capacity > highest) {
      highest = *capacity;
      fastestCores.clear();
    }
    if (*capacity == highest) fastestCores.insert(core);
  }
  return static_cast<int>(fastestCores.size());
}

bool SystemHardwareSignals::isArm64() const {
#if defined(__aarch64__)
  return true;
#else
  return false;
#endif
}

// Temperature and trip point come from the same zone in the same unit. A zone at 85000 with a
// passive trip at 80000 and a critical one at 100000 gives severity 2, serious.
ThermalState SystemHardwareSignals::thermalState() const {
  const QDir thermal(path(QStringLiteral("sys/class/thermal")));
  int worst = 0;
  for (const QString& zone : thermal.entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QDir zoneDir(thermal.filePath(zone));
    const std::optional<qint64> temperature = readSysNumber(zoneDir.filePath(QStringLiteral("temp")));
    if (!temperature) continue;
    for (const QString& typeFile : zoneDir.entryList({QStringLiteral("trip_point_*_type")}, QDir::Files)) {
      const QString tempFile = QString(typeFile).replace(QLatin1String("_type"), QLatin1String("_temp"));
      const std::optional<QString> type = readSysText(zoneDir.filePath(typeFile));
      const std::optional<qint64> trip = readSysNumber(zoneDir.filePath(tempFile));
      // A trip point at 0 or below is a placeholder the firmware left unset.
      if (!type || !trip || *trip <= 0 || *temperature < *trip) continue;
      worst = std::max(worst, tripSeverity(*type));
    }
  }
  // The severities 0 to 3 are the positions of the enumerators, so reordering ThermalState changes
  // the result.
  return static_cast<ThermalState>(worst);
}

// The bounds are inclusive and the critical test goes first: "some" at 12.5 with "full" at 0 is a
// warning, while "some" at 15 with "full" at 10 is critical. A missing line counts as 0.
MemoryPressureLevel SystemHardwareSignals::pressureFromPsi(const QString& text) {
  const double some = psiAverage10(text, QStringLiteral("some")).value_or(0);
  const double full = psiAverage10(text, QStringLiteral("full")).value_or(0);
  if (some >= 40 || full >= 10) return MemoryPressureLevel::critical;
  if (some >= 10) return MemoryPressureLevel::warning;
  return MemoryPressureLevel::nominal;
}

MemoryPressureLevel SystemHardwareSignals::memoryPressure() const {
  const std::optional<QString> text = readSysText(path(QStringLiteral("proc/pressure/memory")));
  return text ? pressureFromPsi(*text) : MemoryPressureLevel::nominal;
}

bool SystemHardwareSignals::isLowPowerEnabled() const {
  return readSysText(path(QStringLiteral("sys/firmware/acpi/platform_profile"))) == QStringLiteral("low-power");
}

namespace {

std::mutex& processSourceLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<HardwareSignalSource>& processSource() {
  static std::shared_ptr<HardwareSignalSource> source;
  return source;
}

}  // namespace

// The caller shares ownership, so a source replaced later lives on while someone holds it.
std::shared_ptr<HardwareSignalSource> processHardwareSignals() {
  std::lock_guard lock(processSourceLock());
  if (!processSource()) processSource() = std::make_shared<SystemHardwareSignals>();
  return processSource();
}

// A null source makes the next request create the system's. The replaced source may be destroyed
// here with the lock held, so its destructor must not call either of these two functions.
void setProcessHardwareSignals(std::shared_ptr<HardwareSignalSource> source) {
  std::lock_guard lock(processSourceLock());
  processSource() = std::move(source);
}

}  // namespace vorn
