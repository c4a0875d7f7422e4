#pragma once

#include "backend/records/CloudProjectRecords.h"

#include <QWidget>

#include <functional>

namespace vorn {

namespace VornFoundation {
class ActionButton;
}

// The full-width strip the editor view shows while the project is read-only because another computer holds its edit
// lease: a lock, "Read-only", who is editing, and "Take Back Editing". For another account's cloud project it says
// whose it is and offers "Save a Copy" instead. It keeps no state; the editor view runs the take-back and the copy
// and owns their busy flags. The whole strip takes clicks so nothing under it reacts. Main thread.
class ReadOnlyBanner : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    LeaseHolder holder;
    bool isTakingBack = false;
    std::function<void()> onTakeBack;
    // Another account's cloud project: no holder, and the one action saves a copy of the signed-in account's own.
    bool anotherAccounts = false;
    // With anotherAccounts: whose project it is is not known, and the strip names no owner.
    bool ownerUnknown = false;
    // With ownerUnknown: the cloud could not be asked whether the project is the signed-in account's.
    bool ownerUnanswered = false;
    bool isSavingCopy = false;
    std::function<void()> onSaveCopy;
  };

  explicit ReadOnlyBanner(Options options, QWidget* parent = nullptr);

  const Options& options() const { return m_options; }
  void setOptions(Options options);
  void setTakingBack(bool takingBack);

  static QString titleText() { return QStringLiteral("Read-only"); }
  static QString messageText(const QString& deviceName);
  static QString anotherAccountsMessageText();
  static QString unknownOwnerMessageText();
  static QString unansweredOwnerMessageText();
  // The message as drawn now: on one line, cut at its end when the strip is too narrow.
  QString shownMessage() const;
  // The strip's one action: "Take Back Editing", or "Save a Copy" for another account's project.
  VornFoundation::ActionButton* takeBackButton() const { return m_takeBack; }
  VornFoundation::ActionButton* actionButton() const { return m_takeBack; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void apply();
  QRectF messageRect() const;
  QString message() const;

  Options m_options;
  VornFoundation::ActionButton* m_takeBack;
};

}  // namespace vorn
