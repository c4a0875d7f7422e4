#include "platform/FileManagerReveal.h"

#include "DesktopUrlRecorder.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServer>
#include <QDBusVirtualObject>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

// Stands in for the desktop's file manager on a private peer connection: records the items it is asked to show.
class FakeFileManager : public QDBusVirtualObject {
 public:
  QList<QStringList> shown;

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != QStringLiteral("org.freedesktop.FileManager1") ||
        message.member() != QStringLiteral("ShowItems")) {
      return false;
    }
    shown.append(message.arguments().value(0).toStringList());
    connection.send(message.createReply());
    return true;
  }
};

// A peer connection to a private server, which offers the file manager's object when one is given, or nothing.
struct PeerBus {
  // A D-Bus address escapes what a folder's name may hold, spaces among them.
  explicit PeerBus(FakeFileManager* manager)
      : server(QStringLiteral("unix:tmpdir=") + QString::fromLatin1(QUrl::toPercentEncoding(dir.path(), "/"))) {
    QObject::connect(&server, &QDBusServer::newConnection, &server, [this, manager](const QDBusConnection& peer) {
      served = std::make_unique<QDBusConnection>(peer);
      if (manager) served->registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), manager);
    });
    EXPECT_TRUE(server.isConnected());
    client = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToPeer(server.address(), QStringLiteral("file-manager-reveal-test")));
    // The server side is set up from the event loop; calls before that would find no object.
    EXPECT_TRUE(QTest::qWaitFor([this] { return served != nullptr; }, test::kHangMilliseconds));
  }
  ~PeerBus() {
    client.reset();
    QDBusConnection::disconnectFromPeer(QStringLiteral("file-manager-reveal-test"));
  }

  // The socket's path fits a socket's address whatever TMPDIR is.
  test::TempDir dir{test::TempDir::Place::shortPath};
  QDBusServer server;
  std::unique_ptr<QDBusConnection> served;
  std::unique_ptr<QDBusConnection> client;
};

// Counts the pending-call watchers the application deletes, which a reveal does once its answer has come.
struct PendingCallWatcherDeletions : QObject {
  PendingCallWatcherDeletions() { QCoreApplication::instance()->installEventFilter(this); }
  ~PendingCallWatcherDeletions() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::DeferredDelete && qobject_cast<QDBusPendingCallWatcher*>(watched)) ++watchersDeleted;
    return false;
  }
  int watchersDeleted = 0;
};

TEST(FileManagerReveal, AsksTheFileManagerToSelectTheFile) {
  FakeFileManager manager;
  test::DesktopUrlRecorder opened;
  PendingCallWatcherDeletions deletions;
  PeerBus bus(&manager);
  ASSERT_TRUE(bus.client->isConnected());
  const QUrl file = QUrl::fromLocalFile(QStringLiteral("/videos/Harbour Film #2.mp4"));
  revealInFileManager(file, *bus.client);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, test::kHangMilliseconds));
  // One typed argument with the file's encoded URL: the name never becomes part of a command.
  EXPECT_EQ(manager.shown.first(), QStringList{QStringLiteral("file:///videos/Harbour%20Film%20%232.mp4")});
  EXPECT_TRUE(opened.urls.isEmpty());
  // The call's watcher goes once the answer is delivered, as it does in the application's event loop.
  EXPECT_TRUE(QTest::qWaitFor([&] { return deletions.watchersDeleted > 0; }, test::kHangMilliseconds));
}

TEST(FileManagerReveal, OpensTheFolderWhenNoFileManagerAnswers) {
  test::DesktopUrlRecorder opened;
  const QUrl file = QUrl::fromLocalFile(QStringLiteral("/videos/cut.mov"));
  {
    // A bus on which nothing offers the file manager's object.
    PeerBus bus(nullptr);
    ASSERT_TRUE(bus.client->isConnected());
    revealInFileManager(file, *bus.client);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.urls.isEmpty(); }, test::kHangMilliseconds));
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/videos"))});
  }
  // No bus at all.
  opened.urls.clear();
  revealInFileManager(file, QDBusConnection(QStringLiteral("no-such-connection")));
  EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/videos"))});
  // Only local files are revealed.
  opened.urls.clear();
  revealInFileManager(QUrl(QStringLiteral("https://example.invalid/cut.mov")),
                      QDBusConnection(QStringLiteral("no-such-connection")));
  EXPECT_TRUE(opened.urls.isEmpty());
}

}  // namespace
}  // namespace vorn
