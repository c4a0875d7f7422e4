#pragma once

#include <QString>
#include <QUrl>

namespace vorn {

// The environment variable that points the application at another back end at launch.
inline constexpr char kAPIBaseURLEnvironmentVariable[] = "VORN_API_BASE_URL";

// The back end's base URL the build was configured with (the VORN_API_BASE_URL cache setting). The default never
// resolves, so a build talks to no back end unless a person chooses one.
QUrl builtInAPIBaseURL();

// The back end's base URL: the environment's http(s) address when it gives one, else the built-in one. A value
// that is not an absolute http(s) address is ignored rather than turned into a local path.
QUrl apiBaseURL();
// The same from a given override text (empty for none) and a fallback, for callers and tests that read them
// elsewhere.
QUrl apiBaseURL(const QString& overrideText, const QUrl& fallback);

}  // namespace vorn
