/*
 * Serves one PNG from a fake HTTP server and checks that the avatar asking for it ends up with a
 * scaled-down copy, while an avatar whose address has no route is left with a null remote image.
 */
#include "backend/ProfileImageLoader.h"
#include "design/shared/Avatar.h"
#include "design/shared/ProfileAvatarImageLoader.h"
#include "support/FakeHttpServer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace vorn::VornFoundation {
namespace {

TEST(ProfileAvatarImageLoader, AnAvatarShowsTheServedPictureAndKeepsItsInitialsOnAFailure) {
  test::FakeHttpServer server;
  QImage picture(120, 120, QImage::Format_RGB32);
  picture.fill(Qt::darkMagenta);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  server.route(QStringLiteral("/me.png"), {200, "image/png", png, false});
  QNetworkAccessManager network;
  ProfileImageLoader profiles(&network);
  ProfileAvatarImageLoader loader(profiles);

  const auto optionsFor = [](const QUrl& url) {
    return Avatar::Options{QStringLiteral("MK"), QImage(), url, 20, Qt::gray, Qt::white, QFont(), Qt::black, 0.5};
  };
  Avatar shown(optionsFor(server.url(QStringLiteral("/me.png"))), &loader);
  Avatar missing(optionsFor(server.url(QStringLiteral("/gone.png"))), &loader);
  const QDeadlineTimer deadline(5000);
  // A null image is also how the missing avatar starts out, so waiting for the first picture alone
  // would prove nothing about it. The loop therefore also waits until two requests have arrived
  // and none is in flight, or five seconds have passed.
  while ((shown.remoteImage().isNull() || server.requests().size() < 2 || profiles.inFlightCount() > 0) &&
         !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  EXPECT_EQ(shown.remoteImage().size(), QSize(40, 40));  // twice the avatar's size
  EXPECT_EQ(shown.remoteImage().pixelColor(20, 20), QColor(Qt::darkMagenta));
  EXPECT_TRUE(missing.remoteImage().isNull());
}

}  // namespace
}  // namespace vorn::VornFoundation
