/*
 * Copies the launch configuration into the crash reporter's options and starts it if a DSN is
 * configured.
 */
#include "app/CrashReportingStart.h"

#include "platform/MainThread.h"

namespace vorn {

void configureCrashReporterOptions(CrashReporter::Options& options, const QString& dsn, const QString& environment) {
  assertMainThread();
  options.dsn = dsn;
  options.environment = environment;
  options.sendDefaultPii = false;
}

bool startCrashReporting(const SentryLaunchConfiguration& configuration, CrashReporter& reporter) {
  assertMainThread();
  if (!configuration.dsn) return false;
  CrashReporter::Options options;
  configureCrashReporterOptions(options, *configuration.dsn, configuration.environment);
  reporter.start(options);
  // Asks the reporter instead of assuming success, so a start that did not take effect yields
  // false.
  return reporter.isStarted();
}

}  // namespace vorn
