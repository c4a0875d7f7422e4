/*
 * Fills a gallery section with small controls and feedback surfaces, one entry for each state
 * worth a picture. An entry pairs a component and state name with a builder that makes a fresh
 * widget, and may add a step, such as a hover, to run on that widget. The builders run after the
 * functions that add them have returned, so they capture their settings by value. Controls are
 * bound to constants, which fixes the value they display. Widgets whose height depends on their
 * width are settled by hand before they are handed over. A constant at the end registers the
 * section during static initialisation.
 */
#include "gallery/DesignGallery.h"

#include "design/controls/Badge.h"
#include "design/controls/Checkbox.h"
#include "design/controls/ColorSwatch.h"
#include "design/controls/FlowLayout.h"
#include "design/controls/NumberStepper.h"
#include "design/controls/SegmentedControl.h"
#include "design/controls/SelectableChip.h"
#include "design/controls/Switch.h"
#include "design/surfaces/ActivityToast.h"
#include "design/surfaces/Banner.h"
#include "design/surfaces/MeterBar.h"
#include "design/surfaces/PropertyRow.h"
#include "design/surfaces/SectionHeader.h"
#include "design/tokens/Palette.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace vorn::DesignGallery {
namespace {

using namespace VornFoundation;

// Delivers a synthetic enter event straight to the widget, so no real pointer is needed. The event
// goes to exactly this widget and not to a child under the point, so callers must pass the one
// that draws the hover. sendEvent is synchronous and takes no ownership, which is why a stack
// event is enough.
void hoverBasicControl(QWidget* widget) {
  QEnterEvent event(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
  QCoreApplication::sendEvent(widget, &event);
}

// Lays a widget out at `width` and the height its content needs there: the gallery renders without showing.
QWidget* settleAtWidth(QWidget* widget, int width) {
  // The width has to be fixed first, because the height is derived from it. The first activation
  // brings the layout's cached sizes up to date before the height is asked for, and the second
  // places the children inside the final height. A widget without height-for-width falls back to
  // its size hint.
  widget->setFixedWidth(width);
  if (widget->layout()) widget->layout()->activate();
  const int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
  widget->setFixedHeight(height);
  if (widget->layout()) widget->layout()->activate();
  return widget;
}

// A panel-coloured frame around `content`, named for the gallery file.
QWidget* galleryFrame(const QString& name, QWidget* content, int width) {
  // The margins take 24 points from the width, so content in a 200-point frame gets 176. Adding
  // the content to the layout makes it a child of the frame, which then owns it.
  auto* frame = new QWidget;
  frame->setObjectName(name);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->addWidget(content);
  return settleAtWidth(frame, width);
}

// Each label fills both leading fields of its segment, so callers select a segment by its label
// text, for example "Image". Labels within one control should therefore differ.
QList<Segment> gallerySegments(const QStringList& labels) {
  QList<Segment> segments;
  for (const QString& label : labels) segments.append({label, label, std::nullopt, false, std::nullopt});
  return segments;
}

void addBadgesAndChecks(QList<Entry>& list) {
  const std::pair<BadgeStyle, const char*> styles[] = {
      {BadgeStyle::neutral, "neutral"}, {BadgeStyle::accent, "accent"}, {BadgeStyle::plan, "plan"}};
  for (const auto& [style, name] : styles) {
    // A structured binding can't be captured by a lambda before C++20, so the style is copied into
    // a plain variable first.
    const BadgeStyle s = style;
    list.append(
        {QStringLiteral("Badge"),
         QString::fromLatin1(name),
         [s] {
           // The text follows the style: neutral reads "Draft", while accent and plan both read
           // "Pro" and so differ in look alone.
           auto* badge = new Badge({s == BadgeStyle::neutral ? QStringLiteral("Draft") : QStringLiteral("Pro"), s});
           badge->setObjectName(QStringLiteral("vorn-foundation-badge"));
           return badge;
         },
         {}});
  }
  // Takes the settings and returns a builder that holds copies of them. Nothing is created until
  // the gallery calls that builder, and each call makes a new checkbox.
  const auto checkbox = [](bool on, bool enabled) {
    return [on, enabled]() -> QWidget* {
      auto* box = new Input::Checkbox({QStringLiteral("Save project"), Binding<bool>::constant(on), std::nullopt});
      box->setEnabled(enabled);
      box->setFixedWidth(200);
      return box;
    };
  };
  list.append({QStringLiteral("Checkbox"), QStringLiteral("off"), checkbox(false, true), {}});
  // Uses the same builder as "off", so the two pictures should differ by the hover alone.
  list.append({QStringLiteral("Checkbox"), QStringLiteral("off-hovered"), checkbox(false, true), hoverBasicControl});
  list.append({QStringLiteral("Checkbox"), QStringLiteral("on"), checkbox(true, true), {}});
  list.append({QStringLiteral("Checkbox"), QStringLiteral("on-disabled"), checkbox(true, false), {}});
  list.append({QStringLiteral("Checkbox"), QStringLiteral("off-disabled"), checkbox(false, false), {}});
}

void addSwatches(QList<Entry>& list) {
  const auto swatch = [](std::optional<ModifierColor> color, bool clickable) {
    return [color, clickable]() -> QWidget* {
      // The action stays an empty std::function for a swatch that can't be clicked. A do-nothing
      // lambda makes it non-empty, so the swatch can tell the two cases apart without any real
      // work behind the click.
      std::function<void()> action;
      if (clickable) action = [] {};
      return ColorSwatch::makeColorSwatch({color, action, std::nullopt, QStringLiteral("vorn-foundation-color-swatch"),
                                           QStringLiteral("Text colour"), QStringLiteral("No colour")});
    };
  };
  list.append({QStringLiteral("ColorSwatch"), QStringLiteral("orange"), swatch(ModifierColor{1, 0.5, 0, 1}, true), {}});
  list.append({QStringLiteral("ColorSwatch"), QStringLiteral("orange-hovered"),
               swatch(ModifierColor{1, 0.5, 0, 1}, true), hoverBasicControl});
  // An alpha of 0.3 covers a see-through colour, while the unset entry below passes no colour at
  // all, which is a different case from a fully transparent one.
  list.append({QStringLiteral("ColorSwatch"),
               QStringLiteral("translucent"),
               swatch(ModifierColor{0.2, 0.6, 1, 0.3}, false),
               {}});
  list.append({QStringLiteral("ColorSwatch"), QStringLiteral("unset"), swatch(std::nullopt, false), {}});
}

void addSegmentedControls(QList<Entry>& list) {
  // A width of 0 means the control keeps its own size. A positive width is set as a minimum, so
  // the control can still grow if its segments need more room.
  const auto control = [](QList<Segment> segments, QVariant selected, bool fill, int width, bool enabled) {
    return [=]() -> QWidget* {
      auto* widget =
          new SegmentedControl({segments, Binding<QVariant>::constant(selected), 76, fill, 34, 48, std::nullopt});
      if (width > 0) widget->setMinimumWidth(width);
      widget->setEnabled(enabled);
      return widget;
    };
  };
  const QList<Segment> four = gallerySegments({"Video", "Audio", "Image", "Text"});
  // "Image" is the third label, hence index 2 in the state name.
  list.append({QStringLiteral("SegmentedControl"),
               QStringLiteral("fill-400-index-2"),
               control(four, QStringLiteral("Image"), true, 400, true),
               {}});
  list.append({QStringLiteral("SegmentedControl"),
               QStringLiteral("fixed-index-0"),
               control(gallerySegments({"Sign In", "Sign Up", "Reset"}), QStringLiteral("Sign In"), false, 0, true),
               {}});
  QList<Segment> mixed = gallerySegments({"Linear", "Ease", "Other"});
  // The symbol goes to the first segment and the disabled flag to the last, while the middle one
  // is selected. That keeps the selected look from hiding either of them.
  mixed[0].systemImage = QStringLiteral("chart.line.uptrend.xyaxis");
  mixed[2].isDisabled = true;
  list.append({QStringLiteral("SegmentedControl"),
               QStringLiteral("symbol-and-disabled-segment"),
               control(mixed, QStringLiteral("Ease"), false, 0, true),
               {}});
  list.append({QStringLiteral("SegmentedControl"),
               QStringLiteral("disabled"),
               control(gallerySegments({"Low", "Medium", "High"}), QStringLiteral("Medium"), false, 0, false),
               {}});
  // "None" is not among the labels, so this covers a bound value that matches no segment.
  list.append({QStringLiteral("SegmentedControl"),
               QStringLiteral("no-match"),
               control(gallerySegments({"Low", "High"}), QStringLiteral("None"), false, 0, true),
               {}});
}

void addSteppersSwitchesChips(QList<Entry>& list) {
  // The range runs from 8 to 96 in steps of 1. The entries below use 8 and 96 for the two bounds,
  // and 12 and 24 for values with room on both sides.
  const auto stepper = [](double value, std::optional<QString> unit, bool enabled) {
    return [=]() -> QWidget* {
      auto* widget = new NumberStepper(
          {QStringLiteral("Size"), Binding<double>::constant(value), 8, 96, 1, unit, {}, std::nullopt});
      widget->setEnabled(enabled);
      return widget;
    };
  };
  list.append({QStringLiteral("NumberStepper"), QStringLiteral("12-pt"), stepper(12, QStringLiteral("pt"), true), {}});
  list.append({QStringLiteral("NumberStepper"), QStringLiteral("at-lower-bound"), stepper(8, std::nullopt, true), {}});
  list.append(
      {QStringLiteral("NumberStepper"), QStringLiteral("at-upper-bound"), stepper(96, QStringLiteral("pt"), true), {}});
  list.append(
      {QStringLiteral("NumberStepper"), QStringLiteral("disabled"), stepper(24, QStringLiteral("pt"), false), {}});

  // The track colour is a parameter because one entry uses the stone colour in place of the
  // accent.
  const auto toggle = [](bool on, std::optional<QString> label, bool enabled, QColor track) {
    return [=]() -> QWidget* {
      auto* widget = new Input::Switch({label, Binding<bool>::constant(on), std::nullopt, track});
      widget->setEnabled(enabled);
      // Only a labelled switch is widened, to leave room for the text; a bare one keeps its own
      // size.
      if (label) widget->setFixedWidth(240);
      return widget;
    };
  };
  list.append(
      {QStringLiteral("Switch"), QStringLiteral("off"), toggle(false, std::nullopt, true, Palette::accent()), {}});
  list.append(
      {QStringLiteral("Switch"), QStringLiteral("on"), toggle(true, std::nullopt, true, Palette::accent()), {}});
  list.append(
      {QStringLiteral("Switch"), QStringLiteral("on-stone"), toggle(true, std::nullopt, true, Palette::stone()), {}});
  list.append(
      {QStringLiteral("Switch"), QStringLiteral("disabled"), toggle(true, std::nullopt, false, Palette::accent()), {}});
  list.append({QStringLiteral("Switch"),
               QStringLiteral("labelled"),
               toggle(true, QStringLiteral("Monitor input"), true, Palette::accent()),
               {}});

  const auto chip = [](QString text, bool selected, bool enabled) {
    return [=]() -> QWidget* {
      auto* widget = new Input::SelectableChip({text, selected, {}, QStringLiteral("vorn-foundation-selectable-chip")});
      widget->setEnabled(enabled);
      widget->setFixedWidth(88);
      // Asks for the height at the same 88 points that were just fixed, so a longer text can get a
      // taller chip. Change both numbers together, or the height will belong to another width.
      widget->setFixedHeight(widget->heightForWidth(88));
      return widget;
    };
  };
  list.append(
      {QStringLiteral("SelectableChip"), QStringLiteral("selected"), chip(QStringLiteral("16:9"), true, true), {}});
  list.append(
      {QStringLiteral("SelectableChip"), QStringLiteral("unselected"), chip(QStringLiteral("4:3"), false, true), {}});
  list.append({QStringLiteral("SelectableChip"),
               QStringLiteral("two-lines-cut"),
               chip(QStringLiteral("Typewriter with a long trail of letters and a shadow"), false, true),
               {}});
  list.append({QStringLiteral("SelectableChip"),
               QStringLiteral("disabled-selected"),
               chip(QStringLiteral("Bold"), true, false),
               {}});

  list.append({QStringLiteral("FlowLayout"),
               QStringLiteral("wrapping"),
               [] {
                 // The flow layout is installed on the host by its constructor, so badges added to
                 // the flow become children of the host.
                 auto* host = new QWidget;
                 auto* flow = new FlowLayout(6, 8, host);
                 const QStringList words = {"Draft", "Pro", "Team plan", "Shared", "4K", "HDR", "Archived", "Beta"};
                 for (const QString& word : words) {
                   flow->addWidget(new Badge({word, word == "Pro" ? BadgeStyle::plan : BadgeStyle::neutral}));
                 }
                 // After the frame's margins 176 points remain, too few for all eight badges in a
                 // row, so they have to wrap.
                 return galleryFrame(QStringLiteral("vorn-foundation-flow-layout"), host, 200);
               },
               {}});
}

void addFeedbackSurfaces(QList<Entry>& list) {
  using namespace Surface;
  // The 4-point bar on a frame, so the picture has room around it.
  const auto meter = [](double value, bool indeterminate) {
    // A new bar and a new frame are made on each call, with 240 of the 264 points left for the
    // bar.
    return [=]() -> QWidget* {
      return galleryFrame(QStringLiteral("vorn-foundation-meter-bar"), new MeterBar({value, indeterminate, 4}), 264);
    };
  };
  // The value is below 0 on purpose, and the "full" entry passes 1.7. The state names say how such
  // out-of-range values are expected to look.
  list.append({QStringLiteral("MeterBar"), QStringLiteral("empty"), meter(-0.5, false), {}});
  list.append({QStringLiteral("MeterBar"), QStringLiteral("forty-percent"), meter(0.4, false), {}});
  list.append({QStringLiteral("MeterBar"), QStringLiteral("full"), meter(1.7, false), {}});
  list.append({QStringLiteral("SectionHeader"),
               QStringLiteral("audio"),
               [] { return new SectionHeader(QStringLiteral("Audio")); },
               {}});

  // One row for each banner picture. A missing title or action is a real case and not an empty
  // string, so the rows cover banners with both, with an action alone and with neither.
  const struct {
    FeedbackKind kind;
    const char* state;
    std::optional<QString> title;
    QString message;
    std::optional<QString> action;
  } banners[] = {
      {FeedbackKind::info, "info", std::nullopt, "Captions use the language chosen for this project.", std::nullopt},
      {FeedbackKind::success, "success", QStringLiteral("Export finished"), "Saved to Movies.", QStringLiteral("Show")},
      {FeedbackKind::warning, "warning", QStringLiteral("Upload paused"), "Reconnect to continue.",
       QStringLiteral("Retry")},
      {FeedbackKind::error, "error", std::nullopt,
       "Export failed! The disk is full: free some space on the disk that holds the project and try again.",
       QStringLiteral("Try Again")},
  };
  for (const auto& b : banners) {
    // The builder keeps a whole copy of the row, because the table is a local that is gone once
    // this function returns.
    const auto banner = b;
    list.append({QStringLiteral("Banner"),
                 QString::fromLatin1(b.state),
                 [banner]() -> QWidget* {
                   std::optional<FeedbackAction> action;
                   // Without an action text the optional stays empty and the banner gets no
                   // action. The handler is empty since no picture clicks it.
                   if (banner.action) action = FeedbackAction{*banner.action, FeedbackAction::Role::primary, {}};
                   auto* widget = new Banner({banner.kind, banner.message, banner.title, action});
                   // The fixed width makes the long error message wrap, and the height is then
                   // taken from the wrapped text.
                   return settleAtWidth(widget, 420);
                 },
                 {}});
  }
  // The hover goes to the action button, because an enter event sent to the banner would not reach
  // its child. The static cast is valid only while this entry's builder returns a Banner, so keep
  // the two in step.
  list.append({QStringLiteral("Banner"), QStringLiteral("error-action-hovered"),
               [] {
                 return settleAtWidth(
                     new Banner({FeedbackKind::error, QStringLiteral("Export failed!"), std::nullopt,
                                 FeedbackAction{QStringLiteral("Try Again"), FeedbackAction::Role::primary, {}}}),
                     420);
               },
               [](QWidget* banner) { hoverBasicControl(static_cast<Banner*>(banner)->actionButton()); }});

  const auto toast = [](ActivityToastOptions options) {
    return [options]() -> QWidget* {
      auto* widget = new ActivityToast(options);
      // The preferred width is kept within the toast's own limits. These are read before
      // settleAtWidth runs, which matters because fixing the width overwrites both the minimum and
      // the maximum. std::clamp also requires that the minimum is not above the maximum.
      return settleAtWidth(widget,
                           std::clamp(widget->sizeHint().width(), widget->minimumWidth(), widget->maximumWidth()));
    };
  };
  // The fullest toast: title, message, a bar at 0.4 and two actions with different roles. The next
  // entry has neither progress nor actions.
  list.append({QStringLiteral("ActivityToast"),
               QStringLiteral("error-retry-dismiss-40"),
               toast({FeedbackKind::error,
                      QStringLiteral("Upload failed"),
                      QStringLiteral("The connection dropped while the project was uploading."),
                      ToastProgress::determinate(0.4),
                      {{QStringLiteral("Retry"), FeedbackAction::Role::primary, {}},
                       {QStringLiteral("Dismiss"), FeedbackAction::Role::secondary, {}}}}),
               {}});
  list.append({QStringLiteral("ActivityToast"),
               QStringLiteral("success-short"),
               toast({FeedbackKind::success,
                      QStringLiteral("Export finished"),
                      QStringLiteral("Saved to Movies"),
                      std::nullopt,
                      {}}),
               {}});
  // The sentence is 44 characters long with its trailing space, so eight copies give 352
  // characters, meant to overrun the three lines in the state name. It has no title, and its
  // progress carries no fraction.
  list.append({QStringLiteral("ActivityToast"),
               QStringLiteral("info-three-lines"),
               toast({FeedbackKind::info,
                      std::nullopt,
                      QStringLiteral("Generating captions for the selected clips. ").repeated(8),
                      ToastProgress::running(),
                      {}}),
               {}});

  list.append(
      {QStringLiteral("PropertyRow"),
       QStringLiteral("settings-list"),
       [] {
         // This local hides the entry list of the same name. The lambda captures nothing, so it
         // can't reach the outer one anyway.
         auto* list = new QWidget;
         auto* rows = new QVBoxLayout(list);
         // Zero spacing and margins let the rows touch as in a real settings list; the outer frame
         // supplies the space around them.
         rows->setSpacing(0);
         rows->setContentsMargins(0, 0, 0, 0);
         rows->addWidget(new SectionHeader(QStringLiteral("Recording")));
         rows->addWidget(new PropertyRow(
             {QStringLiteral("Monitor input"), std::nullopt, QStringLiteral("speaker.wave.2"), true,
              new Input::Switch({std::nullopt, Binding<bool>::constant(true), std::nullopt, Palette::stone()})}));
         rows->addWidget(new PropertyRow({QStringLiteral("Count-in"), QStringLiteral("Seconds before recording starts"),
                                          std::nullopt, true,
                                          new NumberStepper({QStringLiteral("Count-in"),
                                                             Binding<double>::constant(3),
                                                             0,
                                                             8,
                                                             1,
                                                             QStringLiteral("s"),
                                                             {},
                                                             std::nullopt})}));
         // A segmented control inside a row checks that wider controls fit beside a label. "High"
         // is again matched by its label text.
         rows->addWidget(new PropertyRow({QStringLiteral("Quality"), std::nullopt, QStringLiteral("dial.medium"), true,
                                          new SegmentedControl({gallerySegments({"Low", "High", "Custom"}),
                                                                Binding<QVariant>::constant(QStringLiteral("High")), 64,
                                                                false, 30, 48, std::nullopt})}));
         // The frame leaves 396 points for the row, which the label has to share with the switch.
         rows->addWidget(new PropertyRow(
             {QStringLiteral("A very long setting label that is cut to one line"), std::nullopt, std::nullopt, false,
              new Input::Switch({std::nullopt, Binding<bool>::constant(false), std::nullopt, Palette::accent()})}));
         return galleryFrame(QStringLiteral("vorn-foundation-settings-list"), list, 420);
       },
       {}});
}

// The order of these calls is the order in which the entries are appended to the section.
void addBasicControls(QList<Entry>& all) {
  addBadgesAndChecks(all);
  addSwatches(all);
  addSegmentedControls(all);
  addSteppersSwitchesChips(all);
  addFeedbackSurfaces(all);
}

// The constant exists for its initialiser, which hands over the function pointer. No widget is
// made at this point, so nothing here needs a running application yet.
const bool basicControlsRegistered = addSection(QStringLiteral("20-basic-controls"), &addBasicControls);

}  // namespace
}  // namespace vorn::DesignGallery
