#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace vorn::test {

// While it lives, records the file URLs the code hands to the desktop to open (a folder, a document) instead
// of starting a program for them.
class DesktopUrlRecorder : public QObject {
  Q_OBJECT

 public:
  DesktopUrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
  ~DesktopUrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

  QList<QUrl> urls;

 public Q_SLOTS:
  void open(const QUrl& url) { urls.append(url); }
};

}  // namespace vorn::test
