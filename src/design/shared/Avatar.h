#pragma once

#include "design/foundation/EasedValue.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace vorn::VornFoundation {

// Where avatars get their remote pictures. load() answers on the main thread with the decoded picture, at most
// `maxPixelSize` pixels on its longer side, or with a null image when the load failed; the returned function
// cancels the load (its answer then never comes).
class AvatarImageLoader {
 public:
  virtual ~AvatarImageLoader() = default;
  virtual std::function<void()> load(const QUrl& url, int maxPixelSize, std::function<void(const QImage&)> done) = 0;
  // Moves each time the loader drops what it held of the picture at `url` (the account record was read again, and
  // the address may now serve a new picture): an avatar showing that address loads it again.
  virtual quint64 pictureGeneration(const QUrl& url) const {
    Q_UNUSED(url);
    return 0;
  }
};

// A person as a circle: a local picture, else a picture loaded from a URL, else the initials on a filled disc.
class Avatar : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    QString initials;
    QImage image;  // local picture; wins over the URL
    QUrl imageURL;
    double size = 34;
    QColor fillColor;
    QColor foregroundColor;
    QFont font;
    QColor borderColor;
    double borderWidth = 0;
  };

  explicit Avatar(Options options, AvatarImageLoader* loader, QWidget* parent = nullptr);
  ~Avatar() override;

  // Loads the remote picture again when the address or the size changed, or when the loader has dropped the
  // picture at the address since it was loaded.
  void setOptions(const Options& options);
  const Options& options() const { return m_options; }
  // Loads the remote picture again when the loader has dropped it since it was loaded; the picture shown stays until
  // the new one arrives.
  void refreshPicture();
  const QImage& remoteImage() const { return m_remoteImage; }
  // Opacity of the whole avatar (a button dims it while pressed).
  void setContentOpacity(double opacity);

  // The pixel size asked of the loader for a circle of `size` points: twice the size, rounded up, at least 1.
  static int maxPixelSize(double size);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // `keepsShown`: the picture shown stays until the new one arrives (the same address, read again).
  void restartLoad(bool keepsShown = false);
  void cancelLoad();
  quint64 pictureGeneration() const;

  Options m_options;
  AvatarImageLoader* m_loader;
  QImage m_remoteImage;
  std::function<void()> m_cancel;
  quint64 m_loadGeneration = 0;
  // The loader's generation of the picture at the address when it was last asked for.
  quint64 m_pictureGeneration = 0;
  double m_contentOpacity = 1;
};

// The account button: an avatar of fixed styling that lightens its fill while hovered, dims while pressed and fades
// while disabled, hover and enablement easing over the library's state length.
class AvatarButton : public QAbstractButton {
  Q_OBJECT

 public:
  struct Options {
    QString initials;
    QImage image;
    QUrl imageURL;
    double size = 34;
    QString accessibilityLabel;
  };

  AvatarButton(const Options& options, AvatarImageLoader* loader, QWidget* parent = nullptr);

  Avatar* avatar() const { return m_avatar; }
  bool isHovered() const { return m_hovered; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void restyle();
  void applyLook();

  Avatar* m_avatar;
  bool m_hovered = false;
  EasedValue* m_fill = nullptr;
  EasedValue* m_enabledOpacity = nullptr;
};

}  // namespace vorn::VornFoundation
