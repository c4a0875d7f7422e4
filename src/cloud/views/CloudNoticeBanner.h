#pragma once

#include "cloud/CloudDetachNotice.h"
#include "cloud/CloudForkNotice.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace vorn {

namespace VornFoundation {
class ActionButton;
}

// The one-line strip the editor shows under its toolbar after the cloud changed the open project from elsewhere:
// the detach banner (its cloud copy was removed on another device; "Dismiss") and the fork banner (this computer's
// work was saved as a separate copy; "Show Copy" and "Dismiss"). A symbol, the notice's title at full size, its
// detail on one line cut at the end, then the buttons. It keeps no state: a click runs its closure once. The whole
// strip takes clicks. Named "editor.cloud-detached-banner" or "editor.cloud-forked-banner"; read as "Title. Detail".
class CloudNoticeBanner : public QWidget {
  Q_OBJECT
 public:
  CloudNoticeBanner(const CloudDetachNotice& notice, std::function<void()> onDismiss, QWidget* parent = nullptr);
  CloudNoticeBanner(const CloudForkNotice& notice, std::function<void()> onShowCopy, std::function<void()> onDismiss,
                    QWidget* parent = nullptr);

  bool isFork() const { return m_isFork; }
  const QString& title() const { return m_title; }
  const QString& detail() const { return m_detailText; }
  // The detail as drawn now: on one line, cut at its end when the strip is too narrow.
  QString shownDetail() const;
  QLabel* titleLabel() const { return m_titleLabel; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  CloudNoticeBanner(bool isFork, QString title, QString detail, QWidget* parent);
  void addButton(const QString& title, bool primary, const QString& identifier, std::function<void()> action);
  void elide();

  bool m_isFork;
  QString m_title;
  QString m_detailText;
  QLabel* m_titleLabel = nullptr;
  QLabel* m_detail = nullptr;
  QWidget* m_buttons = nullptr;
};

}  // namespace vorn
