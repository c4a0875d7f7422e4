#pragma once

#include <QUrl>

#include <functional>

namespace vorn {

// Opens a web page in the user's default browser: the push announcements' links and the Google sign-in page go
// through here. Only web links (http and https, with a host) are opened: another scheme could start any program the
// desktop associates with it. Callers that must be driven by tests hold a SystemBrowserOpener instead of calling
// openInSystemBrowser() directly. Main thread.
using SystemBrowserOpener = std::function<bool(const QUrl& url)>;

// True for the links openInSystemBrowser() accepts.
bool isWebLink(const QUrl& url);
// False when the link is refused or the desktop could not start a browser.
bool openInSystemBrowser(const QUrl& url);

}  // namespace vorn
