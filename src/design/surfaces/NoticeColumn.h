#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <optional>

class QWidget;

namespace vorn::VornFoundation::Surface {

// The notices that float over the bottom of one window, each placed by its own owner: the editor's toast over its
// workspace, the window's stack of notifications over the whole window. A notice placed by one owner stands here, so
// that the window's stack, placed last, keeps above it and neither covers the other. A notice counts while it is
// shown, and stops counting when it is hidden or goes. Lives as a child of its window, which it goes with; main
// thread.
class NoticeColumn final : public QObject {
  Q_OBJECT
 public:
  // The column of the window `widget` is in, made the first time it is asked for.
  static NoticeColumn* of(QWidget* widget);

  // `notice` counts from now on, while it is shown, in the window it is in now.
  void stand(QWidget* notice);
  // The highest top edge, in the window's coordinates, of the notices shown across the columns from `left` to `right`
  // (window coordinates); none when no notice stands there.
  std::optional<int> topAcross(int left, int right) const;
  // The rectangles of the shown notices, in the window's coordinates.
  QList<QRect> shownRects() const;

 Q_SIGNALS:
  // A notice came, went, or moved.
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit NoticeColumn(QWidget* window);

  QWidget* m_window;
  QList<QPointer<QWidget>> m_notices;
};

}  // namespace vorn::VornFoundation::Surface
