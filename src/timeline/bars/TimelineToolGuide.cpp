/*
 * Holds the wording and names of the toolbar's tool guides and lays them out as the content of a
 * hover card. A set of lookup functions maps a guide to its key, title, symbol, identifier and
 * text lines, and the popup's constructor pulls from them once to build its labels. The popup does
 * not change afterwards, so showing another guide takes a new popup. Its body labels wrap, which
 * makes its height depend on the width it is given.
 */
#include "timeline/bars/TimelineToolGuide.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/PlatformText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vorn {

namespace TimelineToolGuides {

// Built on the first call and shared from then on. The list is kept by hand: a guide added to the
// enum but not here would be unknown to fromRawValue, and the toolbar, which loops over this list,
// would neither measure its button nor react to hovers on it.
const QList<TimelineToolGuide>& all() {
  static const QList<TimelineToolGuide> guides{TimelineToolGuide::blade, TimelineToolGuide::snap,
                                               TimelineToolGuide::addText, TimelineToolGuide::recordVoiceOver,
                                               TimelineToolGuide::generateCaptions};
  return guides;
}

// The switch has no default, so a compiler that checks enum switches can point out a guide without
// a case. The return after it serves only a value outside the enum. The other lookups here are
// built the same way.
QString rawValue(TimelineToolGuide guide) {
  switch (guide) {
    case TimelineToolGuide::blade:
      return QStringLiteral("blade");
    case TimelineToolGuide::snap:
      return QStringLiteral("snap");
    case TimelineToolGuide::addText:
      return QStringLiteral("addText");
    case TimelineToolGuide::recordVoiceOver:
      return QStringLiteral("recordVoiceOver");
    case TimelineToolGuide::generateCaptions:
      return QStringLiteral("generateCaptions");
  }
  return {};
}

// Inverts rawValue by trying each guide in turn, so the two cannot drift apart. For "snap" it
// compares "blade", then "snap", and returns the second guide. The comparison is case-sensitive:
// "Snap" gives nullopt.
std::optional<TimelineToolGuide> fromRawValue(const QString& raw) {
  for (TimelineToolGuide guide : all()) {
    if (rawValue(guide) == raw) return guide;
  }
  return std::nullopt;
}

// Serves both as the card's heading and as the accessible name of the whole popup.
QString title(TimelineToolGuide guide) {
  switch (guide) {
    case TimelineToolGuide::blade:
      return QStringLiteral("Blade Tool");
    case TimelineToolGuide::snap:
      return QStringLiteral("Snap Tool");
    case TimelineToolGuide::addText:
      return QStringLiteral("Add Text");
    case TimelineToolGuide::recordVoiceOver:
      return QStringLiteral("Record Voice-Over");
    case TimelineToolGuide::generateCaptions:
      return QStringLiteral("Generate Captions");
  }
  return {};
}

// The toolbar gives its buttons these same symbol names as literals of its own, so a changed
// symbol has to be changed there too for card and button to match.
QString systemImage(TimelineToolGuide guide) {
  switch (guide) {
    case TimelineToolGuide::blade:
      return QStringLiteral("scissors");
    case TimelineToolGuide::snap:
      return QStringLiteral("point.topleft.down.to.point.bottomright.curvepath");
    case TimelineToolGuide::addText:
      return QStringLiteral("textformat");
    case TimelineToolGuide::recordVoiceOver:
      return QStringLiteral("mic");
    case TimelineToolGuide::generateCaptions:
      return QStringLiteral("captions.bubble");
  }
  return {};
}

// Written out rather than derived from the raw values, whose spelling differs: recordVoiceOver
// becomes "voiceover", one word in lower case.
QString accessibilityIdentifier(TimelineToolGuide guide) {
  switch (guide) {
    case TimelineToolGuide::blade:
      return QStringLiteral("timeline-blade-tool-guide");
    case TimelineToolGuide::snap:
      return QStringLiteral("timeline-snap-tool-guide");
    case TimelineToolGuide::addText:
      return QStringLiteral("timeline-add-text-tool-guide");
    case TimelineToolGuide::recordVoiceOver:
      return QStringLiteral("timeline-record-voiceover-tool-guide");
    case TimelineToolGuide::generateCaptions:
      return QStringLiteral("timeline-generate-captions-tool-guide");
  }
  return {};
}

// Each entry becomes one wrapped label in the card. Key names are filled in through PlatformText
// instead of being written into the sentences.
QStringList lines(TimelineToolGuide guide) {
  switch (guide) {
    case TimelineToolGuide::blade:
      // The key named here is text only. The shortcut itself is declared in
      // TimelineCommands::commands, so a new key there needs the same change here and in the
      // toolbar's tooltip.
      return {QStringLiteral("Cuts selected clips at the playhead."),
              QStringLiteral("Only clips that contain the playhead are split; clips outside it stay unchanged."),
              QStringLiteral("Shortcut: %1.").arg(PlatformText::shortcut(Qt::ControlModifier | Qt::Key_B))};
    case TimelineToolGuide::snap:
      return {QStringLiteral("Aligns moved and trimmed clips to nearby clip edges, edit points, and the playhead."),
              QStringLiteral("Press N to toggle snapping. Hold %1 while dragging to bypass it temporarily.")
                  .arg(PlatformText::modifier(Qt::ControlModifier))};
    case TimelineToolGuide::addText:
      return {QStringLiteral("Inserts a 5-second title clip at the playhead."),
              QStringLiteral("Reuses free space on an existing text track if there is room; otherwise creates a new "
                             "text track for it.")};
    case TimelineToolGuide::recordVoiceOver:
      return {QStringLiteral("Records a take at the playhead onto a dedicated \"Voice Over\" track."),
              QStringLiteral("Counts you in, then rolls playback while you talk. Esc cancels; a take that would "
                             "overlap starts a new lane.")};
    case TimelineToolGuide::generateCaptions:
      return {QStringLiteral("Transcribes the selected clip into caption clips on a \"Captions\" track."),
              QStringLiteral("Needs an unmuted video, audio, or music clip. On-device \u2014 no network, no credits.")};
  }
  return {};
}

}  // namespace TimelineToolGuides

namespace {

// The guide's symbol, 18 points square, which takes no pointer hits.
class ToolGuideIcon final : public QWidget {
 public:
  ToolGuideIcon(QString symbol, QWidget* parent) : QWidget(parent), m_symbol(std::move(symbol)) {
    setFixedSize(18, 18);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Dividing by 2.0 keeps the centre in floating point; for the 18-point square it is (9, 9).
    VornIcon(m_symbol, 11, Palette::tintBlue()).paint(painter, QPointF(width() / 2.0, height() / 2.0));
  }

 private:
  QString m_symbol;
};

// The label belongs to the parent it is given.
QLabel* guideText(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  // Starts from the label's own palette and replaces just WindowText, the role a QLabel draws its
  // text with.
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, colour);
  label->setPalette(colours);
  // Without this QLabel guesses the format from the content, and text that looks like markup would
  // be rendered as rich text.
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

// Each widget is given the popup as its parent explicitly, since the heading and body layouts are
// filled before they are added to the stack and have no parent widget of their own until then.
TimelineToolGuidePopup::TimelineToolGuidePopup(TimelineToolGuide guide, QWidget* parent)
    : QWidget(parent), m_guide(guide) {
  VornFoundation::setAccessibility(this, TimelineToolGuides::accessibilityIdentifier(guide),
                                   TimelineToolGuides::title(guide));
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(kInset, kInset, kInset, kInset);
  stack->setSpacing(8);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(8);
  heading->addWidget(new ToolGuideIcon(TimelineToolGuides::systemImage(guide), this), 0, Qt::AlignVCenter);
  QLabel* title =
      guideText(TimelineToolGuides::title(guide), VornTypography::system12Medium.font(), Palette::textPrimary(), this);
  title->setObjectName(QStringLiteral("timeline-tool-guide-title"));
  // The stretch of 1 gives the title the room the fixed-size icon leaves.
  heading->addWidget(title, 1, Qt::AlignVCenter);
  stack->addLayout(heading);
  auto* body = new QVBoxLayout;
  body->setSpacing(4);
  for (const QString& line : TimelineToolGuides::lines(guide)) {
    QLabel* text = guideText(line, VornTypography::caption.font(), Palette::textSecondary(), this);
    // Each line names itself by its text; it wraps to the card's width and is never cut.
    text->setObjectName(line);
    // Wrapping also gives the layout a height for each width, which the toolbar's card asks for
    // when it sizes itself.
    text->setWordWrap(true);
    body->addWidget(text);
  }
  stack->addLayout(body);
}

}  // namespace vorn
