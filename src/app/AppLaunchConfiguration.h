#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace vorn {

// How the process was asked to run. Verification runs start on the project list and never talk to
// the back end, so a build can be checked on a machine without an account.
enum class AppLaunchMode { standard, verification };

using LaunchEnvironment = QHash<QString, QString>;

// Crash-reporting settings: reporting starts only when a DSN is present.
struct SentryLaunchConfiguration {
  std::optional<QString> dsn;
  QString environment;

  // DSN from SENTRY_DSN, VORN_SENTRY_DSN, then the build's "SentryDSN"; environment from
  // SENTRY_ENVIRONMENT, VORN_SENTRY_ENVIRONMENT, then "SentryEnvironment", else `defaultEnvironment`.
  static SentryLaunchConfiguration resolve(const LaunchEnvironment& environment, const QVariantMap& infoDictionary,
                                           const QString& defaultEnvironment);

  friend bool operator==(const SentryLaunchConfiguration&, const SentryLaunchConfiguration&) = default;
};

// The launch configuration, read once at start-up from the command line, the environment and the
// settings compiled into the build (which stand in for a bundle's information list).
struct AppLaunchConfiguration {
  AppLaunchMode mode = AppLaunchMode::standard;
  SentryLaunchConfiguration sentry;

  static inline const QString kVerificationArgument = QStringLiteral("--vorn-verification-mode");
  static inline const QString kDefaultEnvironment = QStringLiteral("development");

  static AppLaunchConfiguration resolve(const QStringList& arguments, const LaunchEnvironment& environment);
  static AppLaunchConfiguration resolve(const QStringList& arguments, const LaunchEnvironment& environment,
                                        const QVariantMap& infoDictionary);

  // The "SentryDSN", "SentryEnvironment" and "VornAPNSEnvironment" values this build was configured with; empty by
  // default.
  static QVariantMap buildInfoDictionary();

  bool isVerification() const { return mode == AppLaunchMode::verification; }

  friend bool operator==(const AppLaunchConfiguration&, const AppLaunchConfiguration&) = default;
};

// The process environment as a map, for the resolvers above.
LaunchEnvironment currentLaunchEnvironment();

}  // namespace vorn
