/*
 * Works out the run mode and the crash-reporting settings from the arguments, the environment and
 * the values compiled into the build. Lookups return optionals, and chooseCandidate() takes the
 * first usable one, so the order in which candidates are listed is their precedence. The sources
 * are passed in as plain maps; only currentLaunchEnvironment() and buildInfoDictionary() read the
 * real process and build.
 */
#include "app/AppLaunchConfiguration.h"

#include "backend/auth/GoogleSignInIdentityProvider.h"

#include "platform/MainThread.h"

#include <QProcessEnvironment>

#include <initializer_list>

#ifndef VORN_BUILD_SENTRY_DSN
// Applies only when the build defines no value of its own. A replacement must be a string literal
// too, since QStringLiteral is applied to it below.
#define VORN_BUILD_SENTRY_DSN ""
#endif
#ifndef VORN_BUILD_SENTRY_ENVIRONMENT
#define VORN_BUILD_SENTRY_ENVIRONMENT ""
#endif

namespace vorn {
namespace {

// The first candidate whose trimmed text is not empty, trimmed.
std::optional<QString> chooseCandidate(std::initializer_list<std::optional<QString>> candidates) {
  assertMainThread();
  // Blank candidates are passed over rather than ending the search: with "  " first and " x "
  // second the result is "x".
  for (const auto& candidate : candidates) {
    if (!candidate) continue;
    const QString trimmed = candidate->trimmed();
    if (!trimmed.isEmpty()) return trimmed;
  }
  return std::nullopt;
}

// A variable that is set but empty comes back as an empty string, not as none; chooseCandidate()
// is what skips it.
std::optional<QString> fromEnvironment(const LaunchEnvironment& environment, const QString& name) {
  if (environment.isEmpty()) return std::nullopt;
  auto it = environment.constFind(name);
  if (it == environment.constEnd()) return std::nullopt;
  return *it;
}

// Only text values count; numbers, flags and lists in the build settings are ignored.
std::optional<QString> fromInfo(const QVariantMap& info, const QString& key) {
  if (info.isEmpty()) return std::nullopt;
  auto it = info.constFind(key);
  if (it == info.constEnd() || it->typeId() != QMetaType::QString) return std::nullopt;
  return it->toString();
}

}  // namespace

// The two settings are resolved independently, so the DSN may come from the environment and the
// environment name from the build. The DSN can end up absent; the environment name falls back to
// `defaultEnvironment`, which is taken as given, without trimming.
SentryLaunchConfiguration SentryLaunchConfiguration::resolve(const LaunchEnvironment& environment,
                                                             const QVariantMap& infoDictionary,
                                                             const QString& defaultEnvironment) {
  SentryLaunchConfiguration result;
  result.dsn = chooseCandidate({fromEnvironment(environment, QStringLiteral("SENTRY_DSN")),
                                fromEnvironment(environment, QStringLiteral("VORN_SENTRY_DSN")),
                                fromInfo(infoDictionary, QStringLiteral("SentryDSN"))});
  result.environment = chooseCandidate({fromEnvironment(environment, QStringLiteral("SENTRY_ENVIRONMENT")),
                                        fromEnvironment(environment, QStringLiteral("VORN_SENTRY_ENVIRONMENT")),
                                        fromInfo(infoDictionary, QStringLiteral("SentryEnvironment"))})
                           .value_or(defaultEnvironment);
  return result;
}

// Adds the build's own settings; the overload below takes them as a parameter, so a caller can
// supply others.
AppLaunchConfiguration AppLaunchConfiguration::resolve(const QStringList& arguments,
                                                       const LaunchEnvironment& environment) {
  return resolve(arguments, environment, buildInfoDictionary());
}

AppLaunchConfiguration AppLaunchConfiguration::resolve(const QStringList& arguments,
                                                       const LaunchEnvironment& environment,
                                                       const QVariantMap& infoDictionary) {
  // Starts in standard mode; either the argument or the variable is enough to switch. Values such
  // as "true" or " 1" do not count, nor does the argument with "=1" attached.
  AppLaunchConfiguration result;
  // The flag counts only as a whole argument; the environment value is compared untrimmed.
  if (arguments.contains(kVerificationArgument) ||
      environment.value(QStringLiteral("VORN_VERIFICATION_MODE")) == QStringLiteral("1")) {
    result.mode = AppLaunchMode::verification;
  }
  // Resolved in both modes; the mode does not influence these settings.
  result.sentry = SentryLaunchConfiguration::resolve(environment, infoDictionary, kDefaultEnvironment);
  return result;
}

QVariantMap AppLaunchConfiguration::buildInfoDictionary() {
  QVariantMap info;
  const QString dsn = QStringLiteral(VORN_BUILD_SENTRY_DSN);
  const QString environment = QStringLiteral(VORN_BUILD_SENTRY_ENVIRONMENT);
  const QString pushEnvironment = QStringLiteral(VORN_BUILD_APNS_ENVIRONMENT);
  // Empty values are left out, so a key is present only when it carries something, and a lookup of
  // an unset one gives none.
  if (!dsn.isEmpty()) info.insert(QStringLiteral("SentryDSN"), dsn);
  if (!environment.isEmpty()) info.insert(QStringLiteral("SentryEnvironment"), environment);
  if (!pushEnvironment.isEmpty()) info.insert(QStringLiteral("VornAPNSEnvironment"), pushEnvironment);
  // The sign-in settings are the back-end library's build settings; the launch reads them from here with the rest.
  info.insert(googleSignInBuildSettings());
  // The sign-in settings were merged last, so they would win if they shared a key with the entries
  // above.
  return info;
}

// A copy taken at the time of the call; later changes to the process environment do not show up in
// it.
LaunchEnvironment currentLaunchEnvironment() {
  LaunchEnvironment result;
  const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const QString& key : env.keys()) result.insert(key, env.value(key));
  return result;
}

}  // namespace vorn
