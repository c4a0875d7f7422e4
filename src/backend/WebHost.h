#pragma once

#include <QString>
#include <QUrl>

namespace vorn {

// The back end's web host, which serves the pages people read (the legal documents among them); the legal
// documents' relative addresses resolve against it. Like the API origin it never resolves unless a person points
// the application elsewhere.
inline constexpr char kDefaultWebHostBaseURL[] = "https://www.vorn.invalid/";

// The environment variable that overrides the web host at launch.
inline constexpr char kWebHostEnvironmentVariable[] = "VORN_WEB_BASE_URL";

// The web host's base URL: the environment's http(s) address when it gives one, else the default. A value that is
// not an absolute http(s) address is ignored rather than turned into a local path.
QUrl webHostBaseURL();
// The same from a given override text (empty for none), for callers and tests that read it elsewhere.
QUrl webHostBaseURL(const QString& overrideText);

}  // namespace vorn
