#include "generation/views/GenerationPropertyGroups.h"

#include "design/controls/ActionButton.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

using PhaseKind = CanvasCardMetadata::GenerationPhase::Kind;

QLabel* generationGroupLabel(const QString& text, const QColor& colour, double points, VornTypography::Weight weight,
                             VornTypography::TextStyle style, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setFont(VornTypography::Role{VornTypography::Family::system, points, weight, style, false, false}.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

QColor generationStateColour(const CanvasCard& card) {
  const auto& phase = card.metadata.generationPhase;
  if (!phase) return Palette::textTertiary();
  switch (phase->kind) {
    case PhaseKind::generating:
      return Palette::tintViolet();
    case PhaseKind::failed:
      return Palette::danger();
    case PhaseKind::complete:
      return Palette::success();
  }
  return Palette::textTertiary();
}

// The small filled circle before the state word.
class GenerationStateDot : public QWidget {
 public:
  GenerationStateDot(const QColor& colour, QWidget* parent) : QWidget(parent), m_colour(colour) { setFixedSize(6, 6); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_colour);
    painter.drawEllipse(QRectF(rect()));
  }

 private:
  QColor m_colour;
};

// "Recipe" or a status title on the left, the state dot and word on the right.
QWidget* generationStateHeader(const QString& title, const CanvasCard& card, QWidget* parent) {
  auto* header = new QWidget(parent);
  header->setObjectName(QStringLiteral("generation-group-header"));
  header->setMinimumHeight(36);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(generationGroupLabel(title, Palette::textSecondary(), 11, VornTypography::Weight::medium,
                                      VornTypography::TextStyle::caption, header));
  row->addStretch(1);
  row->addWidget(new GenerationStateDot(generationStateColour(card), header), 0, Qt::AlignVCenter);
  QLabel* word = generationGroupLabel(generationStateWord(card), Palette::textSecondary(), 10,
                                      VornTypography::Weight::regular, VornTypography::TextStyle::caption2, header);
  word->setObjectName(QStringLiteral("generation-state-word"));
  word->setWordWrap(false);
  row->addWidget(word);
  return header;
}

void addGenerationActions(QVBoxLayout* stack, QWidget* parent,
                          const QList<std::pair<QString, std::function<void()>>>& actions) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  bool any = false;
  for (const auto& [title, action] : actions) {
    if (!action) continue;
    any = true;
    VornFoundation::ActionButtonOptions options;
    options.title = title;
    options.role = VornFoundation::ActionButtonRole::secondary;
    options.size = VornFoundation::ActionButtonSize::compact;
    options.accessibilityIdentifier =
        QStringLiteral("generation-action-") + title.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    options.action = action;
    row->addWidget(new VornFoundation::ActionButton(std::move(options), parent));
  }
  row->addStretch(1);
  if (any) {
    stack->addLayout(row);
  } else {
    delete row;
  }
}

}  // namespace

QString generationStateWord(const CanvasCard& card) {
  const auto& phase = card.metadata.generationPhase;
  if (!phase) return QStringLiteral("Saved");
  switch (phase->kind) {
    case PhaseKind::generating:
      return QStringLiteral("Generating");
    case PhaseKind::failed:
      return QStringLiteral("Failed");
    case PhaseKind::complete:
      return QStringLiteral("Complete");
  }
  return QStringLiteral("Saved");
}

QString GenerationStatusPropertyGroup::detail(const CanvasCard& card) {
  const auto& phase = card.metadata.generationPhase;
  if (!phase) return {};
  if (phase->kind == PhaseKind::generating) {
    const double progress = std::isfinite(phase->progress) ? std::clamp(phase->progress, 0.0, 1.0) : 0.0;
    return QStringLiteral("%1%").arg(qRound(progress * 100));
  }
  if (phase->kind == PhaseKind::failed) return phase->message.trimmed();
  return {};
}

GenerationStatusPropertyGroup::GenerationStatusPropertyGroup(const CanvasCard& card, const QList<CanvasCard>&,
                                                             std::function<void()> onRetry,
                                                             std::function<void()> onRefine, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("generation-status-group"));
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(8);
  stack->addWidget(generationStateHeader(QStringLiteral("Status"), card, this));
  const QString shown = detail(card);
  if (!shown.isEmpty()) {
    QLabel* line = generationGroupLabel(shown, Palette::textPrimary(), 11, VornTypography::Weight::regular,
                                        VornTypography::TextStyle::caption, this);
    line->setObjectName(QStringLiteral("generation-status-detail"));
    stack->addWidget(line);
  }
  addGenerationActions(
      stack, this, {{QStringLiteral("Retry"), std::move(onRetry)}, {QStringLiteral("Refine"), std::move(onRefine)}});
}

GenerationRecipePropertyGroup::GenerationRecipePropertyGroup(GenerationRecipePropertyGroupOptions options,
                                                             QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  setObjectName(QStringLiteral("generation-recipe-group"));
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  const CanvasCard& card = m_options.card;
  if (!card.metadata.pendingRequest) return;
  const GenerationRequest& request = *card.metadata.pendingRequest;
  stack->addWidget(generationStateHeader(QStringLiteral("Recipe"), card, this));
  const auto addText = [&](const QString& name, const QString& title, const QString& text) {
    if (text.trimmed().isEmpty()) return;
    stack->addWidget(generationGroupLabel(title, Palette::textTertiary(), 10, VornTypography::Weight::medium,
                                          VornTypography::TextStyle::caption2, this));
    QLabel* body = generationGroupLabel(text, Palette::textPrimary(), 12, VornTypography::Weight::regular,
                                        VornTypography::TextStyle::body, this);
    body->setObjectName(name);
    body->setContentsMargins(0, 2, 0, 10);
    stack->addWidget(body);
  };
  addText(QStringLiteral("generation-recipe-prompt"), QStringLiteral("Prompt"), request.prompt);
  addText(QStringLiteral("generation-recipe-system-prompt"), QStringLiteral("System prompt"),
          request.systemPrompt.value_or(QString()));
}

}  // namespace vorn
