#pragma once

#include <QObject>
#include <QPointer>

#include <optional>

class QVariantAnimation;
class QWidget;

namespace vorn {

// The opacity of a media face's header and picture: full with captions, 0.92 without. Turning captions on or off
// eases there over 0.2 s, shortened or made instant with the machine's effects intensity; the host repaints while
// it moves. Main thread.
class CardLayoutFade : public QObject {
  Q_OBJECT

 public:
  static constexpr double kCaptionsSeconds = 0.2;

  static double targetOpacity(bool showCaptions) { return showCaptions ? 1.0 : 0.92; }

  explicit CardLayoutFade(QWidget* host);

  // Hosts call it with the environment's captions setting before they paint. The first call settles at once; a
  // change starts from the opacity reached so far.
  void sync(bool showCaptions);
  // The opacity to draw with: the eased value while the fade runs, else the target of `showCaptions`.
  double opacity(bool showCaptions) const;
  const QVariantAnimation& animation() const { return *m_animation; }

 private:
  QPointer<QWidget> m_host;
  QVariantAnimation* m_animation;
  std::optional<bool> m_showCaptions;
};

}  // namespace vorn
