/*
 * Builds the card that edits one transition as a vertical stack of sections, laid out once in the
 * constructor. Each section reads current values from the bindings in m_options, and its controls
 * write back through those bindings, either directly or through adapters that limit the value
 * first. Limits, shortening targets and notice texts come from TransitionEditorRules, so the
 * widgets carry no timing arithmetic. Whatever is read while building, such as the chosen kind,
 * the hold limit or the warning, stays as it was; showing a changed value there takes a new card.
 */
#include "timeline/transitions/TransitionEditorOverlay.h"

#include "design/controls/SegmentedControl.h"
#include "design/foundation/VornIcon.h"
#include "design/property/PropertySlider.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "timeline/transitions/TransitionDurationRow.h"
#include "timeline/transitions/TransitionJunctions.h"
#include "timeline/transitions/TransitionTypeTile.h"
#include "timeline/transitions/TransitionWarningActionButton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vorn {
namespace {

using VornFoundation::Binding;
namespace Typo = VornTypography;

const Typo::Role kSectionTitle{Typo::Family::system,     11,    Typo::Weight::semibold,
                               Typo::TextStyle::caption, false, false};
const Typo::Role kSectionValue{Typo::Family::systemMonospaced, 11,    Typo::Weight::semibold,
                               Typo::TextStyle::caption,       false, true};
const Typo::Role kSmallText{Typo::Family::system, 11, Typo::Weight::regular, Typo::TextStyle::caption, false, false};
const Typo::Role kWarningTitle{Typo::Family::system, 12, Typo::Weight::medium, Typo::TextStyle::callout, false, false};

// Replaces the alpha of the base colour instead of multiplying it, so translucency already in the
// base is lost. The value is expected to lie between 0 and 1, as it is not clamped here.
QColor overlayColor(const QColor& base, double alpha) {
  QColor color = base;
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

// Sets the colour on the label's own palette under WindowText, the role QLabel draws its text
// with. The change therefore stays with this label and does not reach its parent or siblings.
QLabel* makeText(const QString& text, const Typo::Role& role, const QColor& color, bool wraps, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(role.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  label->setWordWrap(wraps);
  // QLabel guesses the format from the content by default. Fixing it to plain text shows
  // characters such as < and & literally.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A symbol in a fixed box, taking no hits.
class SymbolView final : public QWidget {
 public:
  SymbolView(QString name, double size, QColor color, QSize box, QWidget* parent)
      : QWidget(parent), m_icon(std::move(name), size, std::move(color)) {
    setFixedSize(box);
    // Mouse events pass to the widget beneath, so the symbol never blocks a click or hover meant
    // for its surroundings.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The conversion to QRectF matters: QRect::center() works in whole pixels and gives 11 for a
    // box 24 wide, while the QRectF centre is 12, the true middle.
    m_icon.paint(painter, QRectF(rect()).center());
  }

 private:
  VornIcon m_icon;
};

// The accent bullet beside the type description. Its widget is twice as tall as the circle, which
// places the circle lower without needing a layout margin.
class DotView final : public QWidget {
 public:
  explicit DotView(QWidget* parent) : QWidget(parent) {
    setFixedSize(5, 10);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::accent());
    // Fills the lower half of the 5 by 10 box, from y 5 to y 10. With the widget aligned to the
    // top of its row, this drops the dot towards the middle of the first text line.
    painter.drawEllipse(QRectF(0, 5, 5, 5));
  }
};

// The amber panel behind the footage warning.
class WarningPanel final : public QWidget {
 public:
  explicit WarningPanel(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(shape, overlayColor(Palette::warning(), 0.08));
    QPainterPath inner;
    // A stroke is centred on its path, so the outline is inset by half its 0.75 width, 0.375, to
    // keep the whole border inside the widget. The radius shrinks by the same amount, 12 to
    // 11.625, which keeps the corners concentric with the fill.
    inner.addRoundedRect(QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375), 11.625, 11.625);
    painter.strokePath(inner, QPen(overlayColor(Palette::warning(), 0.26), 0.75));
  }
};

// Takes over both widgets: whatever parent they were built with, they become children of the
// returned widget and are deleted with it. Callers can therefore create them under the card first
// and pass them in here.
QWidget* section(QWidget* header, QWidget* body, QWidget* parent) {
  auto* widget = new QWidget(parent);
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  header->setParent(widget);
  body->setParent(widget);
  layout->addWidget(header);
  layout->addWidget(body);
  return widget;
}

}  // namespace

// The order of the addWidget calls is the order on screen. The gaps are added together with the
// optional sections, so a section that is left out leaves no empty space behind.
TransitionEditorOverlay::TransitionEditorOverlay(TransitionEditorOverlayOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  setObjectName(QStringLiteral("transition-editor"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(makeTypeSection());
  layout->addSpacing(12);
  layout->addWidget(makeTimingSection());
  // Hold and curve are offered for the two dips alone. The kind is read once here, so switching
  // from a dissolve to a dip adds the section when the next card is built.
  const TimelineTransitionKind kind = m_options.kind.get();
  if (kind == TimelineTransitionKind::dipToBlack || kind == TimelineTransitionKind::dipToWhite) {
    layout->addSpacing(12);
    layout->addWidget(makeShapeSection());
  }
  if (showsWarningCard()) {
    layout->addSpacing(16);
    layout->addWidget(makeWarningCard());
  } else if (showsCappedNote()) {
    layout->addSpacing(16);
    layout->addWidget(makeCappedNote());
  }
  // Absorbs any spare height, so the sections stay packed at the top when the card is taller than
  // its content.
  layout->addStretch(1);
}

double TransitionEditorOverlay::maximumDuration() const {
  return TransitionEditorRules::maximumDuration(m_options.context);
}

// Reads alignment and duration at the moment of the call, so two calls can differ if a binding was
// written in between.
std::optional<double> TransitionEditorOverlay::shortenTarget() const {
  return TransitionEditorRules::shortenTarget(m_options.alignment.get(), m_options.context, m_options.duration.get());
}

// An absent plan counts as no warning. makeWarningCard relies on this, because it dereferences the
// plan without checking it again.
bool TransitionEditorOverlay::showsWarningCard() const {
  return TransitionEditorRules::hasStarvedSegment(m_options.warningPlan);
}

// The warning takes precedence: when both conditions hold, this returns false and the note stays
// hidden.
bool TransitionEditorOverlay::showsCappedNote() const {
  return !showsWarningCard() && TransitionEditorRules::showsCappedNote(m_options.context, m_options.duration.get());
}

Binding<double> TransitionEditorOverlay::durationAdapter() const {
  const Binding<double> duration = m_options.duration;
  const double maximum = maximumDuration();
  return Binding<double>([duration] { return duration.get(); },
                         [duration, maximum](const double& value) {
                           duration.set(TransitionEditorRules::durationToWrite(value, maximum));
                         });
}

// Unlike the duration adapter, this one looks up its limit on each write, so the hold is checked
// against the duration of that moment. At a duration of 1.0, a write of 1.2 stores 0.8. Reads
// return the stored hold as it is, even if the duration has since become too short for it.
Binding<double> TransitionEditorOverlay::holdAdapter() const {
  const Binding<double> hold = m_options.hold;
  const Binding<double> duration = m_options.duration;
  return Binding<double>(
      [hold] { return hold.get(); },
      [hold, duration](const double& value) { hold.set(TransitionEditorRules::holdToWrite(value, duration.get())); });
}

// The stretch between the two labels pushes the value to the right edge. Without a value only the
// title is added. The header belongs to the card just until section() moves it into its own
// widget.
QWidget* TransitionEditorOverlay::makeHeader(const QString& title, const std::optional<QString>& value) {
  auto* header = new QWidget(this);
  auto* layout = new QHBoxLayout(header);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(makeText(title, kSectionTitle, Palette::textTertiary(), false, header));
  layout->addStretch(1);
  if (value) {
    QLabel* valueLabel = makeText(*value, kSectionValue, Palette::textSecondary(), false, header);
    valueLabel->setObjectName(QStringLiteral("transition-editor-section-value"));
    layout->addWidget(valueLabel);
  }
  return header;
}

QWidget* TransitionEditorOverlay::makeTypeSection() {
  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);

  auto* grid = new QWidget(body);
  grid->setObjectName(QStringLiteral("transition-editor-type"));
  auto* gridLayout = new QGridLayout(grid);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  gridLayout->setHorizontalSpacing(8);
  gridLayout->setVerticalSpacing(8);
  // Read once for the whole section, so the highlighted tile and the description below the grid
  // agree.
  const TimelineTransitionKind current = m_options.kind.get();
  int index = 0;
  for (const TimelineTransitionKind kind : kAllTimelineTransitionKinds) {
    const Binding<TimelineTransitionKind> binding = m_options.kind;
    // The click handler copies the binding and the kind. Capturing the loop variables by reference
    // would leave it with dangling references once the loop has moved on.
    auto* tile = new TransitionTypeTile({kind, kind == current, [binding, kind] { binding.set(kind); }}, grid);
    // Fills two columns row by row: index 3 lands in row 1, column 1. Another kind in the list
    // extends the grid without a change here.
    gridLayout->addWidget(tile, index / 2, index % 2);
    ++index;
  }
  // Equal stretch factors share spare width evenly between the columns.
  gridLayout->setColumnStretch(0, 1);
  gridLayout->setColumnStretch(1, 1);
  layout->addWidget(grid);

  auto* description = new QWidget(body);
  auto* descriptionLayout = new QHBoxLayout(description);
  descriptionLayout->setContentsMargins(1, 0, 0, 0);
  descriptionLayout->setSpacing(8);
  // Aligned to the top so the dot stays beside the first line when the description wraps.
  descriptionLayout->addWidget(new DotView(description), 0, Qt::AlignTop);
  QLabel* text =
      makeText(TransitionJunctions::kindDescription(current), kSmallText, Palette::textTertiary(), true, description);
  text->setObjectName(QStringLiteral("transition-editor-type-description"));
  descriptionLayout->addWidget(text, 1);
  layout->addWidget(description);
  return section(makeHeader(QStringLiteral("Type"), std::nullopt), body, this);
}

QWidget* TransitionEditorOverlay::makeTimingSection() {
  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  // Serves as both the row's upper bound and its caption, for example "max 1.5s".
  // durationAdapter() derives its own limit from the same context, so the range shown and the
  // limit on writes match.
  const double maximum = maximumDuration();
  layout->addWidget(new TransitionDurationRow(
      {durationAdapter(), 0.1, maximum, 0.1, QStringLiteral("max ") + TransitionEditorRules::formatSeconds(maximum)},
      body));

  using Alignment = TimelineTransitionAlignment;
  const Binding<Alignment> alignment = m_options.alignment;
  // The segmented control works on int, so the alignment is cast on the way in and back on the way
  // out. The cast back is valid because the segments below carry values cast from the enumerators;
  // a segment with any other number would write an alignment that does not exist.
  const Binding<int> selection([alignment] { return static_cast<int>(alignment.get()); },
                               [alignment](const int& value) { alignment.set(static_cast<Alignment>(value)); });
  // The list order sets the order on screen, and selection goes by the value in each entry. The
  // segments can be rearranged without affecting what is stored.
  const QList<VornFoundation::SegmentOf<int>> segments = {
      {static_cast<int>(Alignment::endsOnCut), QStringLiteral("Before"), std::nullopt, false,
       QStringLiteral("Transition finishes exactly at the cut, playing entirely before it — the incoming clip blends "
                      "in early using its lead-in frames.")},
      {static_cast<int>(Alignment::centered), QStringLiteral("Centered"), std::nullopt, false,
       QStringLiteral("Transition straddles the cut evenly, drawing extra frames from both clips.")},
      {static_cast<int>(Alignment::startsOnCut), QStringLiteral("After"), std::nullopt, false,
       QStringLiteral("Transition starts exactly at the cut, playing entirely after it — the outgoing clip blends out "
                      "late using its trailing frames.")},
  };
  layout->addWidget(VornFoundation::SegmentedControlOf<int>::make(segments, selection, 76, true, 30, 48,
                                                                  QStringLiteral("transition-editor-alignment"), body));
  return section(makeHeader(QStringLiteral("Timing"), std::nullopt), body, this);
}

// Called for the dips alone. The hold slider goes through holdAdapter(), while the curve is
// written straight to its binding because each segment is already a valid value.
QWidget* TransitionEditorOverlay::makeShapeSection() {
  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);

  VornFoundation::Property::PropertySliderOptions hold;
  hold.label = QStringLiteral("Hold");
  hold.value = holdAdapter();
  hold.lower = 0;
  // The slider's range is fixed from the duration at build time: 1.0 s allows a hold of 0.8 s, and
  // 2.0 s allows 1.5 s. The adapter applies the limit again on each write, which covers a duration
  // that changes while this slider exists.
  hold.upper = TransitionEditorRules::holdMaximum(m_options.duration.get());
  hold.step = 0.1;
  hold.defaultValue = 0;
  hold.trackStyle = VornFoundation::Property::PropertySliderTrackStyle::unipolar;
  hold.decimals = 0;
  hold.format = [](double value) { return TransitionEditorRules::formatSeconds(value); };
  hold.commitsContinuously = false;
  hold.accessibilityIdentifier = QStringLiteral("transition-editor-hold");
  auto* slider = new VornFoundation::Property::PropertySlider(std::move(hold), body);
  slider->setToolTip(QStringLiteral("Seconds the screen holds at full black/white before the next clip fades in."));
  layout->addWidget(slider);

  using Curve = TimelineTransitionCurve;
  const Binding<Curve> curve = m_options.curve;
  // Uses the same int cast as the alignment control, and the segment values must again come from
  // the enumerators.
  const Binding<int> selection([curve] { return static_cast<int>(curve.get()); },
                               [curve](const int& value) { curve.set(static_cast<Curve>(value)); });
  const QList<VornFoundation::SegmentOf<int>> segments = {
      {static_cast<int>(Curve::linear), QStringLiteral("Linear"), std::nullopt, false,
       QStringLiteral("Blends at a constant rate from start to finish.")},
      {static_cast<int>(Curve::easeInOut), QStringLiteral("Ease In/Out"), std::nullopt, false,
       QStringLiteral("Blends slowly at the start and end, faster through the middle, for a smoother transition.")},
  };
  layout->addWidget(VornFoundation::SegmentedControlOf<int>::make(segments, selection, 76, true, 30, 48,
                                                                  QStringLiteral("transition-editor-curve"), body));
  // The header repeats the chosen curve by name. Whatever is not easeInOut reads as "Linear", so a
  // further curve would need its own case here as well as a segment.
  const QString value =
      m_options.curve.get() == Curve::easeInOut ? QStringLiteral("Ease In/Out") : QStringLiteral("Linear");
  return section(makeHeader(QStringLiteral("Shape"), value), body, this);
}

// Requires a warning plan, since the title dereferences it. The constructor ensures this by
// calling here only after showsWarningCard() has returned true.
QWidget* TransitionEditorOverlay::makeWarningCard() {
  auto* card = new WarningPanel(this);
  card->setObjectName(QStringLiteral("transition-editor-warning"));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(12);

  // This layout and the nested text layout start without a parent; addLayout() hands each to its
  // outer layout. The widgets placed in them are created as children of the card, which deletes
  // them.
  auto* top = new QHBoxLayout();
  top->setSpacing(8);
  top->addWidget(
      new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 14, Palette::warning(), {24, 24}, card), 0,
      Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(3);
  QLabel* title = makeText(TransitionEditorRules::warningTitle(*m_options.warningPlan), kWarningTitle,
                           Palette::warning(), true, card);
  title->setObjectName(QStringLiteral("transition-editor-warning-title"));
  // Computed once and used for both the message and the button below, so the text cannot mention a
  // shortening that has no button.
  const std::optional<double> target = shortenTarget();
  // An empty callback is how the owner says that overlapping is not possible. It changes the
  // message and also removes the button.
  const bool canMakeOverlap = static_cast<bool>(m_options.onMakeOverlap);
  QLabel* message = makeText(TransitionEditorRules::warningMessage(target.has_value(), canMakeOverlap), kSmallText,
                             Palette::textSecondary(), true, card);
  message->setObjectName(QStringLiteral("transition-editor-warning-message"));
  texts->addWidget(title);
  texts->addWidget(message);
  top->addLayout(texts, 1);
  layout->addLayout(top);

  // With neither remedy available the row is left out entirely, since an empty layout would still
  // add the card's spacing under the message.
  if (canMakeOverlap || target) {
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    if (canMakeOverlap) {
      buttons->addWidget(new TransitionWarningActionButton(
          {QStringLiteral("Make overlap"), QStringLiteral("arrow.left.and.right"),
           TransitionWarningActionButton::Role::secondary, true, false,
           QStringLiteral("transition-editor-make-overlap"),
           QStringLiteral("Trims both clips so they share frames at the cut, giving the transition enough footage to "
                          "avoid freezing on a still."),
           m_options.onMakeOverlap},
          card));
    }
    if (target) {
      const Binding<double> duration = m_options.duration;
      const double value = *target;
      // Writes the target straight to the duration without the adapter. That is enough because
      // shortenTarget() has already kept it at 0.1 or more, within the maximum and on a whole
      // tenth. The value is captured at build time, so the click stores exactly the figure shown
      // on the button.
      buttons->addWidget(new TransitionWarningActionButton(
          {QStringLiteral("Shorten to ") + TransitionEditorRules::formatSeconds(value), std::nullopt,
           TransitionWarningActionButton::Role::warning, true, false, QStringLiteral("transition-editor-shorten"),
           QStringLiteral("Shortens the transition to the longest length these clips can support without freezing on "
                          "a still."),
           [duration, value] { duration.set(value); }},
          card));
    }
    layout->addLayout(buttons);
  }
  return card;
}

// Shares the warning's symbol at a smaller size but has no panel and no buttons, because it
// reports a limit and offers no action.
QWidget* TransitionEditorOverlay::makeCappedNote() {
  auto* note = new QWidget(this);
  note->setObjectName(QStringLiteral("transition-editor-capped-note"));
  auto* layout = new QHBoxLayout(note);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* icon = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 10, Palette::warning(), {12, 14}, note);
  layout->addWidget(icon, 0, Qt::AlignTop);
  // The stretch factor gives the text all the width beside the icon, and the text wraps within it.
  layout->addWidget(
      makeText(QStringLiteral("Duration capped by clip handles. Extend the surrounding clips to grow this "
                              "transition."),
               kSmallText, Palette::textSecondary(), true, note),
      1);
  return note;
}

}  // namespace vorn
