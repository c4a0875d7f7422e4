#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUrl>

namespace vorn {

// The environment variable that points the application at another back end at launch.
inline constexpr char kAPIBaseURLEnvironmentVariable[] = "VORN_API_BASE_URL";
// The user setting that does the same for every launch; the environment variable wins over it.
inline constexpr char kAPIBaseURLSettingsKey[] = "vorn.api.baseURL.v1";

// Which back end a client talks to. `production` is the back end of the build (the VORN_API_BASE_URL cache setting),
// which the "vorn.api.baseURL.v1" setting and, above it, the VORN_API_BASE_URL environment variable replace;
// `development` is the development back end of the build (the VORN_API_DEVELOPMENT_BASE_URL cache setting). A third
// kind names one fixed origin: the fake back end of the tests, or a benchmark's. Comparable and hashable.
class APIEnvironment {
 public:
  enum class Kind { production, development, fixed };

  static APIEnvironment production() { return APIEnvironment(Kind::production, {}); }
  static APIEnvironment development() { return APIEnvironment(Kind::development, {}); }
  // A back end at `origin`; only its scheme, host and port count.
  static APIEnvironment fixed(const QUrl& origin) { return APIEnvironment(Kind::fixed, origin); }

  Kind kind() const { return m_kind; }

  // The origin (scheme, host, port; no path) every endpoint path is resolved against. Throws
  // VornError::configuration naming the configured value when it is neither an https origin nor an http origin on
  // a loopback host: the bearer token never travels in the clear to another machine.
  QUrl baseURL() const;

  friend bool operator==(const APIEnvironment&, const APIEnvironment&) = default;
  friend size_t qHash(const APIEnvironment& env, size_t seed = 0) noexcept {
    return qHashMulti(seed, static_cast<int>(env.m_kind), env.m_fixedOrigin);
  }

 private:
  APIEnvironment(Kind kind, QUrl fixedOrigin) : m_kind(kind), m_fixedOrigin(std::move(fixedOrigin)) {}

  Kind m_kind;
  QUrl m_fixedOrigin;
};

// The back end's base URL the build was configured with (the VORN_API_BASE_URL cache setting). The default never
// resolves, so a build talks to no back end unless a person chooses one.
QUrl builtInAPIBaseURL();

// The production back end's base URL: the environment's http(s) address when it gives one, else the
// "vorn.api.baseURL.v1" setting's, else the built-in one. A value that is not an absolute http(s) address is ignored
// rather than turned into a local path.
QUrl apiBaseURL();
// The same from a given override text (empty for none) and a fallback, for callers and tests that read them
// elsewhere.
QUrl apiBaseURL(const QString& overrideText, const QUrl& fallback);

// The build number the build was configured with (the VORN_BUILD_NUMBER cache setting); empty when none.
QString builtInBuildNumber();

// The origin of `url`: its scheme (lower case), host and port, with no path, query or fragment.
QUrl originOf(const QUrl& url);

// Whether `url` may carry a bearer token: https, or http to this machine's loopback interface.
bool isTrustedAPIOrigin(const QUrl& url);

}  // namespace vorn
