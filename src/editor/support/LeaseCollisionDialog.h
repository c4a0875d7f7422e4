#pragma once

#include "backend/records/CloudProjectRecords.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace vorn {

namespace VornFoundation {
class ActionButton;
}

// The modal card the editor view shows while another Mac holds the edit lease of the cloud project being opened:
// it names that Mac, says since when it has been editing, and offers "Open Read-Only" and "Take Over". It keeps no
// state: it shows what it is given and reports the choice; the editor view runs the take-over and owns its busy
// flag. It cannot be dismissed without a choice. Main thread.
class LeaseCollisionDialog : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    QString projectName;
    LeaseHolder holder;
    std::function<void()> onTakeOver;
    std::function<void()> onOpenReadOnly;
    bool isTakingOver = false;
    // The present moment for the since-phrase; the system clock when empty.
    std::function<QDateTime()> now;
  };

  static constexpr int kMaxWidth = 420;

  explicit LeaseCollisionDialog(Options options, QWidget* parent = nullptr);

  const Options& options() const { return m_options; }
  void setOptions(Options options);
  void setTakingOver(bool takingOver);

  // “<name>” is open on another Mac
  static QString titleText(const QString& projectName);
  // The trimmed device name between typographic quotes, or "Another Mac" when nothing is left.
  static QString deviceLabel(const QString& deviceName);
  // The holder's lease end moved 90 s back (the lease's renewal period), as a phrase relative to `now`.
  static QString sincePhrase(const LeaseHolder& holder, const QDateTime& now);
  static QString firstParagraph(const LeaseHolder& holder, const QDateTime& now);
  static QString secondParagraph();

  QString firstParagraphShown() const;
  VornFoundation::ActionButton* openReadOnlyButton() const { return m_openReadOnly; }
  VornFoundation::ActionButton* takeOverButton() const { return m_takeOver; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void apply();

  Options m_options;
  QLabel* m_title;
  QLabel* m_first;
  QLabel* m_second;
  VornFoundation::ActionButton* m_openReadOnly;
  VornFoundation::ActionButton* m_takeOver;
};

}  // namespace vorn
