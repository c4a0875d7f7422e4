#pragma once

#include "generation/textstudio/TextStudioState.h"
#include "generation/views/textstudio/TextStudioLook.h"

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace vorn {

class TextStudioCreditButton;

// The floating frame both result panels share: a rounded surface with a shadow, a 2-point accent strip along its
// leading edge and a hairline outline, holding a column of content padded 16 on every side. Clicks inside it land
// on it, never on the text behind.
class TextStudioResultFrame : public QWidget {
  Q_OBJECT

 public:
  // The room around the panel's shape that its shadow is drawn into; the widget is this much larger.
  static QMargins shadowRoom();

  TextStudioResultFrame(const QColor& accent, QWidget* parent = nullptr);
  QVBoxLayout* content() const { return m_content; }
  const QColor& accent() const { return m_accent; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QColor m_accent;
  QVBoxLayout* m_content;
};

// A finished rewrite waiting for a decision, under the passage it rewrote: "PROPOSED", the rewrite's summary and
// the model that wrote it, the proposed text (selectable), and Keep, Discard and a priced Try again with the note
// that keeping is undoable. The reader builds it while the studio proposes; it only calls back.
class TextStudioProposalPanel : public TextStudioResultFrame {
  Q_OBJECT

 public:
  static inline const QString kNote = QStringLiteral("Keeping records a version. Ctrl+Z undoes it in one step.");

  TextStudioProposalPanel(const TextStudioProposal& proposal, std::optional<qint64> quotedCredits,
                          std::function<void()> onKeep, std::function<void()> onDiscard,
                          std::function<void()> onRetry, QWidget* parent = nullptr);

  TextStudioCreditButton* retryButton() const { return m_retry; }
  QLabel* replacementLabel() const { return m_replacement; }

 private:
  TextStudioCreditButton* m_retry;
  QLabel* m_replacement;
};

// A failed rewrite under its passage: "Rewrite failed", the failure's message, a priced Try again, Dismiss and the
// "NOT CHARGED" badge when the run is known to have cost nothing.
class TextStudioFailurePanel : public TextStudioResultFrame {
  Q_OBJECT

 public:
  TextStudioFailurePanel(const TextStudioFailure& failure, std::optional<qint64> quotedCredits,
                         std::function<void()> onRetry, std::function<void()> onDismiss, QWidget* parent = nullptr);

  TextStudioCreditButton* retryButton() const { return m_retry; }

 private:
  TextStudioCreditButton* m_retry;
};

}  // namespace vorn
