/*
 * Builds the header's widgets once from the given options and afterwards only refills their texts.
 * The constructor picks an editable name field or a plain label, adds a close button when there is
 * a close action, and ends with refresh(), which puts nameText() and detailText() into the
 * widgets. Both text methods look the subject up by id on each call, so no pointer to a card, clip
 * or track is kept between calls, while the target and the asset stay as the options gave them. A
 * rename leaves through the onRename callback; nothing here writes to the canvas or the timeline
 * itself.
 */
#include "inspector/sections/InspectorHeaderView.h"

#include "design/controls/GlyphButton.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/inputs/InlineRenameField.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/CanvasState.h"
#include "editor/TimelineState.h"
#include "inspector/pane/InspectorKindTraits.h"
#include "inspector/sections/ShortTimecode.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vorn {

namespace {

constexpr int kHeaderMinimumHeight = 46;

// Searches the tracks in order for the clip. `track` may be null and is written only on a hit, so
// callers start it at null and dereference it only once they hold a clip. The pointers refer to
// the timeline's own elements and must be used before it changes.
const Clip* headerClip(const TimelineState& timeline, const QUuid& id, const Track** track) {
  for (const Track& candidate : timeline.timeline().tracks) {
    for (const Clip& clip : candidate.clips) {
      if (clip.id != id) continue;
      if (track) *track = &candidate;
      return &clip;
    }
  }
  return nullptr;
}

QLabel* headerLabel(const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFont(role.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  // Names are user text: one containing "<b>" must show those characters, not turn bold.
  label->setTextFormat(Qt::PlainText);
  // An ignored width hint keeps a long name from widening the pane; the label takes whatever width
  // the row leaves.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return label;
}

}  // namespace

InspectorHeaderView::InspectorHeaderView(CanvasState& canvasState, TimelineState& timelineState, Options options,
                                         QWidget* parent)
    : QWidget(parent), m_canvasState(canvasState), m_timelineState(timelineState), m_options(std::move(options)) {
  setObjectName(QStringLiteral("inspector-header"));
  setMinimumHeight(kHeaderMinimumHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 12, 12, 12);
  row->setSpacing(8);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  row->addLayout(column, 1);

  // One of m_nameField and m_nameLabel is created and the other stays null, which is why refresh()
  // tests both.
  if (m_options.onRename) {
    auto onRename = m_options.onRename;
    // The name binding has no setter, so the new name travels through the last callback instead.
    // The second binding keeps the field's renaming state in m_isRenaming, which isRenaming()
    // reports.
    m_nameField = new VornFoundation::InlineRenameField(
        VornFoundation::InlineRenameFieldOptions{
            VornFoundation::Binding<QString>([this] { return nameText(); }, {}),
            VornTypography::system15Semibold.font(), Palette::textPrimary(), QStringLiteral("Name"), Qt::AlignLeft,
            VornFoundation::Binding<bool>([this] { return m_isRenaming; },
                                          [this](const bool& value) { m_isRenaming = value; }),
            true, false, [onRename](const QString& name) { onRename(name); }},
        this);
    m_nameField->setObjectName(QStringLiteral("inspector-header-name"));
    column->addWidget(m_nameField);
  } else {
    m_nameLabel = headerLabel(VornTypography::system15Semibold, Palette::textPrimary(), this);
    m_nameLabel->setObjectName(QStringLiteral("inspector-header-name"));
    column->addWidget(m_nameLabel);
  }
  m_detailLabel = headerLabel(VornTypography::system11, Palette::textTertiary(), this);
  m_detailLabel->setObjectName(QStringLiteral("inspector-header-details"));
  column->addWidget(m_detailLabel);

  if (m_options.onClose) {
    auto onClose = m_options.onClose;
    m_closeButton = new VornFoundation::GlyphButton(
        VornFoundation::GlyphButtonOptions{QStringLiteral("xmark"), 28, 12, VornTypography::Weight::medium,
                                           VornFoundation::GlyphButtonRole::standard, true, false, false, std::nullopt,
                                           Palette::accent(), QStringLiteral("Close Inspector"),
                                           QStringLiteral("inspector-header-close"), [onClose] { onClose(); }},
        this);
    m_closeButton->setToolTip(QStringLiteral("Close Inspector"));
    row->addWidget(m_closeButton, 0, Qt::AlignTop);
  }
  refresh();
}

QString InspectorHeaderView::nameText() const {
  using Kind = EditorState::InspectorTarget::Kind;
  const EditorState::InspectorTarget& target = m_options.target;
  switch (target.kind) {
    case Kind::canvasCard:
      // value(0) yields a null id instead of asserting when the target lists no ids. The name
      // falls back from the card's label to the asset's name to the kind's title.
      if (const CanvasCard* card = m_canvasState.findCard(target.ids.value(0)); card && !card->label.isEmpty()) {
        return card->label;
      }
      if (m_options.asset && !m_options.asset->name.isEmpty()) return m_options.asset->name;
      return InspectorKindTraits::displayName(target.cardKind);
    case Kind::timelineClip: {
      const Track* track = nullptr;
      const Clip* clip = headerClip(m_timelineState, target.ids.value(0), &track);
      if (clip && !clip->name.isEmpty()) return clip->name;
      if (m_options.asset && !m_options.asset->name.isEmpty()) return m_options.asset->name;
      // `track` is set whenever `clip` is, so it may be dereferenced on this branch only.
      return clip ? InspectorKindTraits::displayName(InspectorKindTraits::forClip(*clip, *track))
                  : QStringLiteral("Clip");
    }
    case Kind::multipleCards:
      return QStringLiteral("%1 Cards").arg(target.ids.size());
    case Kind::multipleClips:
      return QStringLiteral("%1 Clips").arg(target.ids.size());
    case Kind::none:
      // With nothing selected, a header that can be closed stands for the project settings.
      return m_options.onClose ? QStringLiteral("Project Settings") : QStringLiteral("No Selection");
  }
  return {};
}

// Collects the known facts in a fixed order (kind, track, length, size) and joins them, so an
// unknown one simply drops out. A clip on track "V1" with a 1920 by 1080 asset reads as kind,
// "V1", length, "1920 × 1080".
QString InspectorHeaderView::detailText() const {
  using Kind = EditorState::InspectorTarget::Kind;
  const EditorState::InspectorTarget& target = m_options.target;
  QStringList facts;
  std::optional<double> duration;
  switch (target.kind) {
    case Kind::canvasCard:
      if (m_canvasState.findCard(target.ids.value(0))) facts << InspectorKindTraits::displayName(target.cardKind);
      if (m_options.asset) duration = m_options.asset->duration;
      break;
    case Kind::timelineClip: {
      const Track* track = nullptr;
      if (const Clip* clip = headerClip(m_timelineState, target.ids.value(0), &track)) {
        facts << InspectorKindTraits::displayName(InspectorKindTraits::forClip(*clip, *track)) << track->name;
        // The clip's own length is shown, not the length of its asset.
        duration = clip->duration;
      }
      break;
    }
    case Kind::multipleCards:
      facts << InspectorKindTraits::displayName(target.cardKind);
      break;
    case Kind::multipleClips:
      facts << QStringLiteral("Timeline");
      break;
    case Kind::none:
      break;
  }
  // A missing, zero or negative length adds nothing. The timeline's frame rate is used for canvas
  // cards too.
  if (duration && *duration > 0) facts << shortTimecodeString(*duration, m_timelineState.timeline().settings.frameRate);
  if (m_options.asset && m_options.asset->width && m_options.asset->height) {
    facts << QStringLiteral("%1 × %2").arg(*m_options.asset->width).arg(*m_options.asset->height);
  }
  // An unnamed track would otherwise leave two separators with nothing between them.
  facts.removeAll(QString());
  return facts.join(QStringLiteral(" · "));
}

void InspectorHeaderView::refresh() {
  const QString name = nameText();
  if (m_nameField) m_nameField->refresh();
  if (m_nameLabel) m_nameLabel->setText(name);
  if (m_detailLabel) {
    const QString details = detailText();
    m_detailLabel->setText(details);
    // Hiding the empty line lets the layout give up its space; the minimum height still holds the
    // header open.
    m_detailLabel->setVisible(!details.isEmpty());
  }
  setAccessibleName(name);
}

}  // namespace vorn
