#pragma once

#include "app/AppLaunchConfiguration.h"
#include "platform/CrashReporter.h"

#include <QString>

namespace vorn {

// Sets the reporter's options for this application: the configured DSN and environment, and no
// personally identifying data attached to reports by default. Every other option keeps its default.
void configureCrashReporterOptions(CrashReporter::Options& options, const QString& dsn, const QString& environment);

// Starts `reporter` once at launch, and only when the launch configuration carries a DSN; without
// one the reporter is never started in this process. Returns whether it was started.
bool startCrashReporting(const SentryLaunchConfiguration& configuration, CrashReporter& reporter);

}  // namespace vorn
