/*
 * Tests when an avatar asks for its picture, which answers it accepts and what it shows in
 * between. A fake loader stores the requests instead of fetching, so a test plays the network: it
 * calls a request's done callback, reads its cancelled flag or moves an address's generation to
 * mark a picture as forgotten. The loader is declared before the avatars that point to it and so
 * outlives them. The last test drives the button around an avatar with real pointer events.
 */
#include "ShownWindowFixture.h"
#include "design/shared/Avatar.h"
#include "design/tokens/Palette.h"

#include <QHash>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace vorn::VornFoundation {
namespace {

// Records every request; the test answers or checks cancellation by hand.
class FakeAvatarLoader : public AvatarImageLoader {
 public:
  // The done callback stays stored after it has been called or the request cancelled, which is
  // what lets a test deliver a late answer.
  struct Request {
    QUrl url;
    int maxPixelSize;
    std::function<void(const QImage&)> done;
    bool cancelled = false;
  };
  std::function<void()> load(const QUrl& url, int maxPixelSize, std::function<void(const QImage&)> done) override {
    requests.push_back({url, maxPixelSize, std::move(done)});
    const size_t index = requests.size() - 1;
    // Captures the index and not a reference, because a later push_back may move the vector's
    // elements.
    return [this, index] { requests[index].cancelled = true; };
  }
  // An address without an entry has generation 0, so setting it to 1 is the first change an avatar
  // can notice.
  quint64 pictureGeneration(const QUrl& url) const override { return generations.value(url); }
  std::vector<Request> requests;
  // Moved by the test where the application would forget a picture.
  QHash<QUrl, quint64> generations;
};

// One flat colour identifies a picture, so reading a single pixel tells which answer is being
// shown.
QImage filledPicture(QColor color) {
  QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return image;
}

Avatar::Options avatarOptions(const QImage& image, const QUrl& url, double size = 34) {
  return {QStringLiteral("AB"), image, url, size, Qt::gray, Qt::white, QFont(), Qt::black, 0.5};
}

// Both avatars share one loader, so a request from either would fail the test. The first has a
// usable address too, which shows that the local picture takes precedence.
TEST(Avatar, ALocalPictureOrNoURLStartsNoLoad) {
  FakeAvatarLoader loader;
  Avatar local(avatarOptions(filledPicture(Qt::red), QUrl("https://example.com/a.png")), &loader);
  Avatar noURL(avatarOptions(QImage(), QUrl()), &loader);
  EXPECT_TRUE(loader.requests.empty());
}

// A size of 10.3 doubles to 20.6 and rounds up to 21, while 0.2 gives 0.4 and becomes 1. A size of
// 0 would ask for 0 pixels and is raised to 1.
TEST(Avatar, AsksForTwiceItsSizeRoundedUpAndAtLeastOnePixel) {
  const struct {
    double size;
    int pixels;
  } cases[] = {{34, 68}, {0.2, 1}, {10.3, 21}, {0, 1}};
  for (const auto& c : cases) {
    FakeAvatarLoader loader;
    Avatar avatar(avatarOptions(QImage(), QUrl("https://example.com/a.png"), c.size), &loader);
    ASSERT_EQ(loader.requests.size(), 1u);
    EXPECT_EQ(loader.requests[0].maxPixelSize, c.pixels) << c.size;
  }
}

// The account record read again with a new picture at the same address: the loader forgot the old one, and the
// avatar asks again when its options come back (or when refreshed), showing the old picture until the new arrives.
// Options that come back unchanged with nothing forgotten ask for nothing.
TEST(Avatar, APictureForgottenAtTheSameAddressIsLoadedAgain) {
  FakeAvatarLoader loader;
  const QUrl address("https://example.com/me.png");
  Avatar avatar(avatarOptions(QImage(), address), &loader);
  ASSERT_EQ(loader.requests.size(), 1u);
  // The answer arrives synchronously here, so the picture is in place before the next line runs.
  loader.requests[0].done(filledPicture(Qt::red));
  avatar.setOptions(avatarOptions(QImage(), address));
  avatar.refreshPicture();
  EXPECT_EQ(loader.requests.size(), 1u) << "nothing forgotten, nothing asked";

  // The address stays the same, so the changed generation is the sole reason for a second request.
  loader.generations[address] = 1;
  avatar.setOptions(avatarOptions(QImage(), address));
  ASSERT_EQ(loader.requests.size(), 2u);
  EXPECT_EQ(loader.requests[1].url, address);
  EXPECT_EQ(avatar.remoteImage().pixelColor(0, 0), QColor(Qt::red)) << "the old picture stays until the new one";
  loader.requests[1].done(filledPicture(Qt::green));
  EXPECT_EQ(avatar.remoteImage().pixelColor(0, 0), QColor(Qt::green));

  loader.generations[address] = 2;
  avatar.refreshPicture();
  ASSERT_EQ(loader.requests.size(), 3u);
  // A null image stands for a failed load.
  loader.requests[2].done(QImage());
  EXPECT_EQ(avatar.remoteImage().pixelColor(0, 0), QColor(Qt::green)) << "a failed reload keeps what was shown";

  // A local picture wins over the address: nothing is loaded for it.
  Avatar local(avatarOptions(filledPicture(Qt::blue), address), &loader);
  loader.generations[address] = 3;
  local.refreshPicture();
  EXPECT_EQ(loader.requests.size(), 3u);
}

// Covers two cases of a changed address: one after the first load has finished, which clears the
// shown picture, and one while the second is still running, which cancels it. The cancelled load
// is then answered anyway, since a real answer could already be on its way.
TEST(Avatar, ANewURLCancelsTheRunningLoadAndDropsItsResult) {
  FakeAvatarLoader loader;
  Avatar avatar(avatarOptions(QImage(), QUrl("https://example.com/a.png")), &loader);
  loader.requests[0].done(filledPicture(Qt::red));
  EXPECT_EQ(avatar.remoteImage().pixelColor(0, 0), QColor(Qt::red));

  avatar.setOptions(avatarOptions(QImage(), QUrl("https://example.com/b.png")));
  EXPECT_TRUE(avatar.remoteImage().isNull()) << "a new URL first shows the initials";
  ASSERT_EQ(loader.requests.size(), 2u);
  avatar.setOptions(avatarOptions(QImage(), QUrl("https://example.com/c.png")));
  ASSERT_EQ(loader.requests.size(), 3u);
  EXPECT_TRUE(loader.requests[1].cancelled);
  loader.requests[1].done(filledPicture(Qt::green));  // late answer of the cancelled load
  EXPECT_TRUE(avatar.remoteImage().isNull());

  loader.requests[2].done(QImage());  // a failure keeps the initials
  EXPECT_TRUE(avatar.remoteImage().isNull());
}

TEST(Avatar, LeavingCancelsTheLoad) {
  FakeAvatarLoader loader;
  { Avatar avatar(avatarOptions(QImage(), QUrl("https://example.com/a.png")), &loader); }
  // The avatar is already destroyed here; its request must have been cancelled on the way out, or
  // a later answer would reach a dead object.
  ASSERT_EQ(loader.requests.size(), 1u);
  EXPECT_TRUE(loader.requests[0].cancelled);
}

using AvatarButtonTest = ShownWindowFixture;

// The pointer goes to (17, 17), the middle of the 34-point button, so hover and the first click
// fall well inside the circle.
TEST_F(AvatarButtonTest, HoverLightensTheFillOnlyWhileEnabledAndClicksRunTheAction) {
  FakeAvatarLoader loader;
  auto* button =
      place(new AvatarButton({QStringLiteral("AB"), QImage(), QUrl(), 34, QStringLiteral("Account")}, &loader));
  int clicks = 0;
  QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
  EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
  EXPECT_EQ(button->accessibleName(), QStringLiteral("Account"));
  EXPECT_EQ(button->avatar()->options().fillColor, Palette::withOpacity(Palette::controlFill(), 0.8));

  QTest::mouseMove(button, QPoint(17, 17));
  EXPECT_TRUE(button->isHovered());
  EXPECT_EQ(button->avatar()->options().fillColor, Palette::withOpacity(Palette::controlFill(), 0.95));
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(17, 17));
  EXPECT_EQ(clicks, 1);
  // A corner of the square lies outside the circle.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1));
  // From the centre at (17, 17) to (1, 1) is about 22.6 points, more than the radius of 17, so the
  // count stays at 1.
  EXPECT_EQ(clicks, 1);

  // Disabling drops the hover at once, without waiting for the pointer to move, and the fill
  // returns to its idle opacity.
  button->setEnabled(false);
  EXPECT_FALSE(button->isHovered());
  EXPECT_EQ(button->avatar()->options().fillColor, Palette::withOpacity(Palette::controlFill(), 0.8));
}

}  // namespace
}  // namespace vorn::VornFoundation
