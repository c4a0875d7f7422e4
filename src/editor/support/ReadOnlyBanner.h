#pragma once

#include "backend/records/CloudProjectRecords.h"

#include <QWidget>

#include <functional>

namespace vorn {

namespace VornFoundation {
class ActionButton;
}

// The full-width strip the editor view shows while the project is read-only because another Mac holds its edit
// lease: a lock, "Read-only", who is editing, and "Take Back Editing". It keeps no state; the editor view runs the
// take-back and owns its busy flag. The whole strip takes clicks so nothing under it reacts. Main thread.
class ReadOnlyBanner : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    LeaseHolder holder;
    bool isTakingBack = false;
    std::function<void()> onTakeBack;
  };

  explicit ReadOnlyBanner(Options options, QWidget* parent = nullptr);

  const Options& options() const { return m_options; }
  void setOptions(Options options);
  void setTakingBack(bool takingBack);

  static QString titleText() { return QStringLiteral("Read-only"); }
  static QString messageText(const QString& deviceName);
  // The message as drawn now: on one line, cut at its end when the strip is too narrow.
  QString shownMessage() const;
  VornFoundation::ActionButton* takeBackButton() const { return m_takeBack; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void apply();
  QRectF messageRect() const;

  Options m_options;
  VornFoundation::ActionButton* m_takeBack;
};

}  // namespace vorn
