/*
 * Builds the two cards that can float under a passage, one for a proposed rewrite and one for a
 * failed one, on a shared painted frame. Each constructor fills the frame's content column from
 * top to bottom and ends with a button row. The panels copy what they show out of their arguments
 * and keep no link to the studio: a click runs a callback passed in, and removing the panel is
 * left to whoever built it. The widget is larger than its visible shape by the shadow margin,
 * which both the layout and the painting subtract.
 */
#include "generation/views/textstudio/TextStudioResultPanels.h"

#include "design/controls/ActionButton.h"
#include "design/foundation/ControlConventions.h"
#include "design/tokens/Palette.h"
#include "generation/views/GenerationViewPieces.h"
#include "generation/views/textstudio/TextStudioCreditButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vorn {

using namespace TextStudioLook;

namespace {

// Shared by the shadow, the fill, the strip's clip and the outline, which must agree or the
// corners separate.
constexpr double kRadius = 8;
// Room around the frame for its shadow (blur 16, 6 down).
const QMargins kShadowRoom(16, 10, 16, 22);

// The callback is moved into the options and so belongs to the button, which in turn belongs to
// the parent.
VornFoundation::ActionButton* compactButton(const QString& title, VornFoundation::ActionButtonRole role,
                                            const QString& identifier, std::function<void()> action,
                                            QWidget* parent) {
  VornFoundation::ActionButtonOptions options;
  options.title = title;
  options.role = role;
  options.size = VornFoundation::ActionButtonSize::compact;
  options.accessibilityIdentifier = identifier;
  options.action = std::move(action);
  return new VornFoundation::ActionButton(std::move(options), parent);
}

// The row lands at the end of the column as it is at the call, so add everything that sits above
// the buttons first.
QHBoxLayout* buttonRow(QVBoxLayout* content) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  content->addLayout(row);
  return row;
}

}  // namespace

// Code that positions the panel by its visible shape has to subtract this margin: for a shape
// whose corner is at (100, 50), the widget goes to (84, 40).
QMargins TextStudioResultFrame::shadowRoom() { return kShadowRoom; }

TextStudioResultFrame::TextStudioResultFrame(const QColor& accent, QWidget* parent)
    : QWidget(parent), m_accent(accent), m_content(new QVBoxLayout(this)) {
  // Padding and shadow margin add up, because the layout works on the whole widget: 32 left and
  // right, 26 on top and 38 at the bottom. With 16 alone the content would start right at the edge
  // of the visible shape.
  m_content->setContentsMargins(QMargins(16, 16, 16, 16) + kShadowRoom);
  m_content->setSpacing(12);
}

void TextStudioResultFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The visible shape is the widget without its shadow margin. The layers go on from back to
  // front: shadow, surface, accent strip, outline.
  const QRectF shape = QRectF(rect()).marginsRemoved(QMarginsF(kShadowRoom));
  VornFoundation::SoftShadow::paint(painter, shape, kRadius, Palette::srgb(0, 0, 0, 0.44), 16, QPointF(0, 6));
  painter.setPen(Qt::NoPen);
  painter.setBrush(surface());
  painter.drawRoundedRect(shape, kRadius, kRadius);
  // The strip follows the panel's rounded leading corners.
  QPainterPath clip;
  clip.addRoundedRect(shape, kRadius, kRadius);
  // The saved state takes the clip away again before the outline is drawn.
  painter.save();
  painter.setClipPath(clip);
  painter.fillRect(QRectF(shape.left(), shape.top(), 2, shape.height()), m_accent);
  painter.restore();
  painter.setPen(QPen(Palette::withOpacity(hairline(), 0.6), 1));
  painter.setBrush(Qt::NoBrush);
  // A 1-point pen straddles its path, so the path is moved in by half a point to keep the line
  // within the shape. The radius shrinks by the same half, to 7.5, which keeps the curve parallel
  // to the edge.
  painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
}

// A plain QWidget ignores a press, and Qt then offers it to the parent. Accepting it ends that
// here, in the shadow margin too, since the handler covers the whole widget.
void TextStudioResultFrame::mousePressEvent(QMouseEvent* event) { event->accept(); }

// The quoted price is read once, here. No method of the panel changes it, so a new quote needs a
// new panel or new options on retryButton().
TextStudioProposalPanel::TextStudioProposalPanel(const TextStudioProposal& proposal,
                                                 std::optional<qint64> quotedCredits, std::function<void()> onKeep,
                                                 std::function<void()> onDiscard, std::function<void()> onRetry,
                                                 QWidget* parent)
    : TextStudioResultFrame(accentViolet(), parent) {
  setObjectName(QStringLiteral("text-studio-proposal"));
  setAccessibleName(QStringLiteral("Proposed rewrite"));

  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(8);
  header->addWidget(text(QStringLiteral("PROPOSED"),
                         systemRole(9, VornTypography::Weight::semibold, VornTypography::TextStyle::caption2),
                         accentViolet(), this, 0.8));
  auto* summary = new GenerationViewPieces::ElidedText(
      proposal.summary, systemRole(11, VornTypography::Weight::regular, VornTypography::TextStyle::caption),
      mutedText(), this, Qt::ElideRight);
  summary->setObjectName(QStringLiteral("text-studio-proposal-summary"));
  // The summary takes the spare width of the header, which pushes the model's name to the trailing
  // edge.
  header->addWidget(summary, 1);
  QLabel* model = text(proposal.modelID, figureRole(), faintText(), this);
  model->setObjectName(QStringLiteral("text-studio-proposal-model"));
  header->addWidget(model);
  content()->addLayout(header);

  m_replacement = text(proposal.replacement,
                       systemRole(14.5, VornTypography::Weight::regular, VornTypography::TextStyle::callout),
                       primaryText(), this);
  m_replacement->setObjectName(QStringLiteral("text-studio-proposal-text"));
  // With wrapping on, the label's height depends on its width, so the panel's final height is
  // known only once its width is settled.
  m_replacement->setWordWrap(true);
  m_replacement->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  content()->addWidget(m_replacement);

  QHBoxLayout* buttons = buttonRow(content());
  buttons->addWidget(compactButton(QStringLiteral("Keep"), VornFoundation::ActionButtonRole::primary,
                                   QStringLiteral("text-studio-proposal-keep"), std::move(onKeep), this));
  buttons->addWidget(compactButton(QStringLiteral("Discard"), VornFoundation::ActionButtonRole::ghost,
                                   QStringLiteral("text-studio-proposal-discard"), std::move(onDiscard), this));
  // Keep already has the primary role in this row, so the retry uses the generate role; in the
  // failure panel the retry is the primary one.
  m_retry = new TextStudioCreditButton({QStringLiteral("Try again"), quotedCredits, true,
                                        TextStudioCreditButton::Role::generate, true, false, std::move(onRetry)},
                                       this);
  m_retry->setObjectName(QStringLiteral("text-studio-proposal-retry"));
  buttons->addWidget(m_retry);
  // The note is the first to give up its width when the row is narrow.
  auto* note = new GenerationViewPieces::ElidedText(
      kNote, systemRole(11, VornTypography::Weight::regular, VornTypography::TextStyle::caption), mutedText(), this,
      Qt::ElideRight);
  note->setObjectName(QStringLiteral("text-studio-proposal-note"));
  buttons->addWidget(note, 1);
}

// Same frame and price handling as the proposal panel, with the red accent and a retry that comes
// first in the row.
TextStudioFailurePanel::TextStudioFailurePanel(const TextStudioFailure& failure, std::optional<qint64> quotedCredits,
                                               std::function<void()> onRetry, std::function<void()> onDismiss,
                                               QWidget* parent)
    : TextStudioResultFrame(failureRed(), parent) {
  setObjectName(QStringLiteral("text-studio-failure"));
  setAccessibleName(QStringLiteral("Rewrite failed"));

  auto* words = new QVBoxLayout;
  words->setContentsMargins(0, 0, 0, 0);
  // The title and message get a column of their own so that they sit 3 apart instead of the 12 of
  // the frame's column.
  words->setSpacing(3);
  words->addWidget(text(QStringLiteral("Rewrite failed"),
                        systemRole(12, VornTypography::Weight::semibold, VornTypography::TextStyle::callout),
                        primaryText(), this));
  QLabel* message = text(failure.message,
                         systemRole(12, VornTypography::Weight::regular, VornTypography::TextStyle::callout),
                         secondaryText(), this);
  message->setObjectName(QStringLiteral("text-studio-failure-message"));
  message->setWordWrap(true);
  words->addWidget(message);
  content()->addLayout(words);

  QHBoxLayout* buttons = buttonRow(content());
  m_retry = new TextStudioCreditButton({QStringLiteral("Try again"), quotedCredits, true,
                                        TextStudioCreditButton::Role::primary, true, false, std::move(onRetry)},
                                       this);
  m_retry->setObjectName(QStringLiteral("text-studio-failure-retry"));
  buttons->addWidget(m_retry);
  buttons->addWidget(compactButton(QStringLiteral("Dismiss"), VornFoundation::ActionButtonRole::ghost,
                                   QStringLiteral("text-studio-failure-dismiss"), std::move(onDismiss), this));
  // The badge appears only when the failure says for certain that nothing was charged. Otherwise
  // the row stays silent about the cost rather than claiming that there was one.
  if (failure.isKnownUncharged) {
    auto* badge = new RoundedSurface({Qt::transparent, Palette::withOpacity(successGreen(), 0.42), 5}, this);
    badge->setObjectName(QStringLiteral("text-studio-failure-not-charged"));
    badge->setAccessibleName(QStringLiteral("Your credit balance was not charged"));
    badge->setFixedHeight(22);
    auto* badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(8, 0, 8, 0);
    badgeRow->addWidget(text(QStringLiteral("NOT CHARGED"), figureRole(), successGreen(), badge));
    buttons->addWidget(badge);
  }
  // Takes up the remaining width, so the buttons and the badge stay together at the leading side.
  buttons->addStretch(1);
}

}  // namespace vorn
