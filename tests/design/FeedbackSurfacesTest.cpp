/*
 * Pins the surfaces that report state to the user (meters, banners, toasts, headers and property
 * rows) and the rules they share. A feedback kind fixes symbol, tint and spoken name, and banners
 * and toasts build their announcements and button colours from it. Fractions are clamped alike in
 * a bare meter and in one inside a toast. Interactive tests read the resting look first, then
 * hover and click, because the pointer changes what shownLook() returns. The last test joins
 * property rows with real input controls and follows clicks through to the bound values.
 */
#include "ShownWindowFixture.h"

#include "design/controls/FoundationButton.h"
#include "design/controls/LimitedText.h"
#include "design/controls/NumberStepper.h"
#include "design/controls/SegmentedControl.h"
#include "design/controls/Switch.h"
#include "design/foundation/VornIcon.h"
#include "design/surfaces/ActivityToast.h"
#include "design/surfaces/Banner.h"
#include "design/surfaces/FeedbackKind.h"
#include "design/surfaces/MeterBar.h"
#include "design/surfaces/PropertyRow.h"
#include "design/surfaces/SectionHeader.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <limits>

namespace vorn::VornFoundation::Surface {
namespace {

// Comparisons with not-a-number are all false, so a plain clamp can let it through. The tests
// expect it to count as zero progress.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

class FeedbackSurfacesTest : public ShownWindowFixture {};

TEST_F(FeedbackSurfacesTest, MeterFillAndAccessibleValueClampTheFraction) {
  const struct {
    double value;
    double fill;  // of the track width
    const char* reads;
  } cases[] = {{-0.5, 0, "0 percent"}, {kNaN, 0, "0 percent"}, {1.7, 1, "100 percent"}, {0.426, 0.426, "42 percent"}};
  // The bar keeps the exact fraction while the spoken value drops the decimals: 0.426 fills 85.2
  // of 200 px and reads 42 percent, not 43.
  for (const auto& c : cases) {
    auto* meter = place(new MeterBar({c.value, false, 4}), Qt::Alignment());
    meter->resize(200, 4);
    EXPECT_DOUBLE_EQ(meter->barRect().width(), 200 * c.fill) << c.value;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(meter);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Progress"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QString::fromLatin1(c.reads)) << c.value;
    delete meter;
  }
}

TEST_F(FeedbackSurfacesTest, IndeterminateMeterSweepsForeverEveryPointOneOneSeconds) {
  auto* meter = place(new MeterBar({0.3, true, 2}), Qt::Alignment());
  EXPECT_EQ(meter->height(), 2);
  EXPECT_EQ(meter->accessibilityValue(), QStringLiteral("In progress"));
  EXPECT_TRUE(meter->isSweeping());
  EXPECT_EQ(meter->sweepAnimation()->duration(), 1100) << "the sweep does not scale with the effects intensity";
  // Qt's value for looping until stopped.
  EXPECT_EQ(meter->sweepAnimation()->loopCount(), -1);
  // At phase 0 the 0.35-wide segment lies just before the track.
  meter->resize(100, 2);
  // Leaving the sweep must show 0.3 of 100 px straight away, without animating towards it.
  meter->setOptions({0.3, false, 2});
  EXPECT_FALSE(meter->isSweeping());
  EXPECT_EQ(meter->barRect(), QRectF(0, 0, 30, 2)) << "the fill shows the value at once";
  // The phase is read before the event loop runs again, so the animation has had no chance to move
  // on from its start.
  meter->setOptions({0.3, true, 2});
  EXPECT_TRUE(meter->isSweeping());
  EXPECT_EQ(meter->phase(), 0.0) << "the sweep restarts from the leading end";
  EXPECT_EQ(meter->barRect(), QRectF(-35, 0, 35, 2));

  // A bar that has no width yet reports a track of 1, so positions relative to the track stay
  // finite.
  MeterBar unlaid({0.5, true, 2});
  unlaid.resize(0, 2);
  EXPECT_EQ(unlaid.trackWidth(), 1.0) << "a zero-wide bar divides by nothing";
}

TEST_F(FeedbackSurfacesTest, FeedbackKindsFixSymbolTintAndName) {
  const struct {
    FeedbackKind kind;
    const char* symbol;
    QColor tint;
    const char* name;
  } cases[] = {
      {FeedbackKind::info, "info.circle.fill", Palette::tintBlue(), "Information"},
      {FeedbackKind::success, "checkmark.circle.fill", Palette::success(), "Success"},
      {FeedbackKind::warning, "exclamationmark.triangle.fill", Palette::warning(), "Warning"},
      {FeedbackKind::error, "xmark.octagon.fill", Palette::danger(), "Error"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(systemImage(c.kind), QString::fromLatin1(c.symbol));
    // A symbol name is just a string, so a misspelt one would compile; this makes sure that the
    // icon set knows it.
    EXPECT_TRUE(VornIcon::exists(systemImage(c.kind))) << c.symbol;
    EXPECT_EQ(tint(c.kind), c.tint);
    EXPECT_EQ(accessibilityName(c.kind), QString::fromLatin1(c.name));
  }
}

TEST_F(FeedbackSurfacesTest, BannerIdentifiersAnnouncementsAndAction) {
  // The identifier comes from the message, never from the title, and an empty message falls back
  // to "control". The announcement joins kind, title and message with a full stop and a space,
  // which is why the empty message leaves "Information. " with its trailing space.
  const struct {
    FeedbackKind kind;
    std::optional<QString> title;
    QString message;
    const char* identifier;
    const char* announced;
  } cases[] = {
      {FeedbackKind::error, std::nullopt, "Export failed!", "vorn-foundation-banner-export-failed",
       "Error. Export failed!"},
      {FeedbackKind::info, std::nullopt, "", "vorn-foundation-banner-control", "Information. "},
      {FeedbackKind::warning, QStringLiteral("Upload paused"), "Reconnect to continue.",
       "vorn-foundation-banner-reconnect-to-continue", "Warning. Upload paused. Reconnect to continue."},
  };
  for (const auto& c : cases) {
    Banner banner({c.kind, c.message, c.title, std::nullopt});
    EXPECT_EQ(banner.objectName(), QString::fromLatin1(c.identifier));
    EXPECT_EQ(banner.accessibleName(), QString::fromLatin1(c.announced));
    EXPECT_EQ(banner.actionButton(), nullptr);
    EXPECT_EQ(banner.titleLabel() != nullptr, c.title.has_value());
  }

  int retries = 0;
  auto* banner = place(new Banner({FeedbackKind::error, QStringLiteral("Export failed!"), std::nullopt,
                                   FeedbackAction{QStringLiteral("Try Again"), FeedbackAction::Role::secondary,
                                                  [&retries] { ++retries; }}}),
                       Qt::Alignment());
  // The cast gives access to shownLook(). A null pointer stays null through it, so the assertion
  // below still catches a missing button.
  auto* action = static_cast<FoundationButton*>(banner->actionButton());
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->objectName(), QStringLiteral("vorn-foundation-banner-action-try-again"));
  EXPECT_EQ(action->height(), 22);
  // At rest the action's text has the tint of the banner's kind. Hovering swaps it for the primary
  // text colour over a faint fill of that tint, so this has to be read before the pointer moves
  // in.
  EXPECT_EQ(action->shownLook().foreground, Palette::danger());
  move(action, QPoint(5, 5));
  EXPECT_EQ(action->shownLook().foreground, Palette::textPrimary());
  EXPECT_EQ(action->shownLook().fill, Palette::withOpacity(Palette::danger(), 0.16));
  click(action, QPoint(5, 5));
  EXPECT_EQ(retries, 1);
  EXPECT_EQ(action->focusPolicy(), Qt::TabFocus);
}

TEST_F(FeedbackSurfacesTest, BannerGrowsWithItsMessage) {
  const QString longMessage = QStringLiteral("The export stopped because the disk is full. ").repeated(8);
  // Without an alignment both banners fill the offered width, so their heights are compared at the
  // same width.
  auto* shortBanner =
      place(new Banner({FeedbackKind::info, QStringLiteral("Saved."), std::nullopt, std::nullopt}), Qt::Alignment());
  auto* longBanner = place(new Banner({FeedbackKind::info, longMessage, std::nullopt, std::nullopt}), Qt::Alignment());
  EXPECT_EQ(longBanner->width(), shortBanner->width()) << "both take the offered width";
  // The margin of 20 px asks for real extra lines; a pixel or two of rounding would not pass.
  EXPECT_GT(longBanner->heightForWidth(longBanner->width()), shortBanner->heightForWidth(shortBanner->width()) + 20);
  EXPECT_TRUE(longBanner->messageLabel()->wordWrap());
}

TEST_F(FeedbackSurfacesTest, SectionHeaderShowsItsTitleInUpperCase) {
  SectionHeader header(QStringLiteral("Audio"));
  // Upper case is for display alone: the accessible name below keeps the title as it was written.
  EXPECT_EQ(header.shownText(), QStringLiteral("AUDIO"));
  EXPECT_EQ(header.objectName(), QStringLiteral("vorn-foundation-section-header-audio"));
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&header);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Heading);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Audio"));
}

// Here the title comes before the message, while the banner options above take the message first.
// Mind the order when moving a case from one to the other.
ActivityToastOptions toastOptions(FeedbackKind kind, std::optional<QString> title, QString message,
                                  std::optional<ToastProgress> progress = std::nullopt,
                                  QList<FeedbackAction> actions = {}) {
  return {kind, std::move(title), std::move(message), progress, std::move(actions)};
}

TEST_F(FeedbackSurfacesTest, ToastCardStaysBetween320And520Wide) {
  const struct {
    QString message;
    int cardWidth;
  } cases[] = {
      {QStringLiteral("Saved."), 320},
      {QStringLiteral("A message long enough to need far more room than any toast may take on its own line. ")
           .repeated(3),
       520},
  };
  for (const auto& c : cases) {
    auto* toast = place(new ActivityToast(toastOptions(FeedbackKind::success, std::nullopt, c.message)));
    // At its own size hint the card shows its natural width, already held to the limits: the short
    // message is widened to 320 and the long one stops at 520.
    toast->resize(toast->sizeHint());
    EXPECT_EQ(toast->cardRect().width(), c.cardWidth);
    // Resizing far past both limits shows that they hold for the card whatever size the toast
    // itself is given. In a toast 10 px wide the card is therefore wider than its widget.
    toast->resize(2000, toast->height());
    EXPECT_LE(toast->cardRect().width(), 520);
    toast->resize(10, toast->height());
    EXPECT_GE(toast->cardRect().width(), 320);
    delete toast;
  }
}

TEST_F(FeedbackSurfacesTest, ToastCutsItsMessageAfterThreeLines) {
  const QString fiveLines = QStringLiteral("one\ntwo\nthree\nfour\nfive");
  auto* toast = place(new ActivityToast(toastOptions(FeedbackKind::info, std::nullopt, fiveLines)));
  const LimitedTextLines shown = toast->messageText()->shownLines();
  // Stops here on a wrong count, since the lines are indexed below.
  ASSERT_EQ(shown.lines.size(), 3);
  EXPECT_EQ(shown.lines[0], QStringLiteral("one"));
  // "three" would fit on its line; the ellipsis marks the two lines dropped after it.
  EXPECT_EQ(shown.lines[2], QStringLiteral("three") + QChar(0x2026));
  EXPECT_TRUE(shown.truncated);
  // The text gets exactly the height its width calls for, so no line is clipped and no gap is
  // left.
  EXPECT_EQ(toast->messageText()->height(), toast->messageText()->heightForWidth(toast->messageText()->width()));

  // A long one-paragraph message wraps and is cut inside its third line.
  const QString paragraph = QStringLiteral("word ").repeated(200).trimmed();
  // This message has no line breaks, so the limit of three must also count lines made by wrapping.
  auto* wrapped = place(new ActivityToast(toastOptions(FeedbackKind::info, QStringLiteral("Title"), paragraph)));
  const LimitedTextLines cut = wrapped->messageText()->shownLines();
  ASSERT_EQ(cut.lines.size(), 3);
  EXPECT_TRUE(cut.lines[2].endsWith(QChar(0x2026)));
  // Under a title the message takes the smaller font in the secondary colour.
  EXPECT_EQ(wrapped->messageText()->textFont(), VornTypography::control11.font());
}

TEST_F(FeedbackSurfacesTest, ToastAccessibilityActionsAndProgress) {
  int retried = 0;
  int dismissed = 0;
  // The order of this list is the order of the buttons, which the test later picks by index.
  QList<FeedbackAction> actions = {
      {QStringLiteral("Retry"), FeedbackAction::Role::primary, [&retried] { ++retried; }},
      {QStringLiteral("Dismiss"), FeedbackAction::Role::secondary, [&dismissed] { ++dismissed; }},
  };
  auto* toast = place(
      new ActivityToast(toastOptions(FeedbackKind::error, QStringLiteral("Export finished"),
                                     QStringLiteral("Saved to Movies"), ToastProgress::determinate(0.4), actions)));
  EXPECT_EQ(toast->objectName(), QStringLiteral("vorn-foundation-activity-toast"));
  EXPECT_EQ(toast->accessibleName(), QStringLiteral("Notification"));
  // The toast as a whole is just called a notification; kind, title and message are read from the
  // text block inside it.
  EXPECT_EQ(toast->textBlock()->accessibleName(), QStringLiteral("Error. Export finished. Saved to Movies"));
  ASSERT_EQ(toast->actionButtons().size(), 2);
  auto* retry = static_cast<FoundationButton*>(toast->actionButtons()[0]);
  auto* dismiss = static_cast<FoundationButton*>(toast->actionButtons()[1]);
  EXPECT_EQ(retry->objectName(), QStringLiteral("vorn-foundation-activity-toast-action-retry"));
  EXPECT_EQ(dismiss->objectName(), QStringLiteral("vorn-foundation-activity-toast-action-dismiss"));
  // The primary action takes the tint of the toast's kind, here the error colour, over a faint
  // fill of it. The secondary one is grey with no fill until hovered.
  EXPECT_EQ(retry->shownLook().foreground, Palette::danger());
  EXPECT_EQ(retry->shownLook().fill, Palette::withOpacity(Palette::danger(), 0.1));
  EXPECT_EQ(dismiss->shownLook().foreground, Palette::textSecondary());
  EXPECT_EQ(dismiss->shownLook().fill.alpha(), 0);
  EXPECT_GE(retry->height(), 28);
  click(retry, QPoint(4, 4));
  click(dismiss, QPoint(4, 4));
  EXPECT_EQ(retried, 1);
  EXPECT_EQ(dismissed, 1);
  move(dismiss, QPoint(6, 6));
  EXPECT_EQ(dismiss->shownLook().foreground, Palette::textPrimary());

  ASSERT_NE(toast->meterBar(), nullptr);
  EXPECT_EQ(toast->meterBar()->height(), 4);
  EXPECT_EQ(toast->meterBar()->accessibilityValue(), QStringLiteral("40 percent"));
  // Both positions are mapped into the toast first, because x() is relative to a widget's own
  // parent and the two need not share one.
  EXPECT_EQ(toast->meterBar()->mapTo(toast, QPoint()).x() - toast->messageText()->mapTo(toast, QPoint()).x(), 0)
      << "the bar lines up with the text";

  const struct {
    std::optional<ToastProgress> progress;
    const char* reads;  // nullptr: no bar
  } bars[] = {
      {ToastProgress::determinate(1.5), "100 percent"}, {ToastProgress::determinate(-0.2), "0 percent"},
      {ToastProgress::determinate(kNaN), "0 percent"},  {ToastProgress::determinate(0.426), "42 percent"},
      {ToastProgress::running(), "In progress"},        {std::nullopt, nullptr},
  };
  // The toast hands its progress to the same kind of meter, so clamping and dropped decimals match
  // the bare bar. No progress means no bar at all, and that case must leave the loop before the
  // bar is used.
  for (const auto& bar : bars) {
    ActivityToast other(toastOptions(FeedbackKind::info, std::nullopt, QStringLiteral("Working"), bar.progress));
    if (!bar.reads) {
      EXPECT_EQ(other.meterBar(), nullptr);
      continue;
    }
    ASSERT_NE(other.meterBar(), nullptr);
    EXPECT_EQ(other.meterBar()->accessibilityValue(), QString::fromLatin1(bar.reads));
  }
}

// The two empty fields are the second line of text and the icon. The control is a raw pointer that
// the row places inside itself, so pass a new widget for each row.
PropertyRowOptions rowOptions(const QString& label, QWidget* control, bool divider = false) {
  return {label, std::nullopt, std::nullopt, divider, control};
}

TEST_F(FeedbackSurfacesTest, PropertyRowKeepsItsLabelBesideAWideControl) {
  auto* wide = new QWidget;
  // Wider than the 400 px row on purpose, so label and control compete for room.
  wide->setFixedSize(500, 30);
  auto* row =
      place(new PropertyRow(rowOptions(QStringLiteral("Frame rate with a long description"), wide)), Qt::Alignment());
  EXPECT_EQ(row->objectName(), QStringLiteral("vorn-foundation-property-row-frame-rate-with-a-long-description"));
  row->resize(400, row->height());
  // The label is squeezed to 96 px but no further.
  EXPECT_DOUBLE_EQ(row->leadingRect().width(), 96);
  // Leading padding, least label width and the space in between put the control at x = 140 or
  // later. At 500 px wide it runs past the end of the row instead of over the label.
  EXPECT_GE(wide->x(), 8 + 96 + 36) << "an overflowing control does not cover the label";
  const LimitedTextLines label = row->labelText()->shownLines();
  ASSERT_EQ(label.lines.size(), 1);
  EXPECT_TRUE(label.lines[0].endsWith(QChar(0x2026)));

  row->resize(2000, row->height());
  EXPECT_GT(row->leadingRect().width(), 96) << "with room the label gets its natural width";
  // right() is one less than x + width, hence the + 1; the control ends 8 px before the edge, at
  // 1992.
  EXPECT_EQ(wide->geometry().right() + 1, 2000 - 8) << "the control sits at the trailing edge";
}

TEST_F(FeedbackSurfacesTest, PropertyRowHeightsDividerAndIconSlot) {
  PropertyRow plain(rowOptions(QStringLiteral("Frame rate"), new QWidget));
  EXPECT_EQ(plain.objectName(), QStringLiteral("vorn-foundation-property-row-frame-rate"));
  // A label with nothing usable in an identifier falls back to "control", as an empty banner
  // message does. The row also has to cope with having no control.
  EXPECT_EQ(PropertyRow(rowOptions(QStringLiteral("…"), nullptr)).objectName(),
            QStringLiteral("vorn-foundation-property-row-control"));
  plain.resize(300, plain.sizeHint().height());
  // The least height of a row; neither the label nor the empty control needs more.
  EXPECT_EQ(plain.height(), 34);
  EXPECT_TRUE(plain.dividerRect().isNull());

  PropertyRow divided(rowOptions(QStringLiteral("Frame rate"), new QWidget, true));
  divided.resize(300, divided.sizeHint().height());
  EXPECT_GT(divided.height(), plain.height());
  // The divider is a line half a pixel high on the bottom edge. It starts at x = 0, so it ignores
  // the 8 px padding that label and control keep.
  EXPECT_EQ(divided.dividerRect(), QRectF(0, divided.height() - 0.5, 300, 0.5)) << "full width, past the padding";

  PropertyRowOptions iconless = rowOptions(QStringLiteral("Frame rate"), new QWidget);
  PropertyRowOptions withIcon = iconless;
  // Copying the options copied the pointer too. A widget can have just one parent, so the second
  // row needs a control of its own.
  withIcon.control = new QWidget;
  withIcon.systemImage = QStringLiteral("film.stack");
  PropertyRow a(iconless), b(withIcon);
  a.resize(300, 34);
  b.resize(300, 34);
  EXPECT_EQ(a.labelText()->x(), b.labelText()->x()) << "the empty icon slot keeps labels lined up";
  // 8 px padding, a 14 px icon slot and an 8 px gap put the label at x = 30, with or without an
  // icon.
  EXPECT_EQ(a.labelText()->x(), 8 + 14 + 8);
  EXPECT_FALSE(a.labelText()->shownLines().truncated) << "a label given its natural width is not cut";

  auto* tall = new QWidget;
  tall->setFixedSize(60, 50);
  PropertyRow grown(rowOptions(QStringLiteral("Curve"), tall));
  // A control taller than 34 px sets the height of the row, with no padding added above or below.
  EXPECT_EQ(grown.sizeHint().height(), 50);
}

// A settings list as a preferences pane builds it, in the dark look.
TEST_F(FeedbackSurfacesTest, SettingsListOfPropertyRows) {
  // The controls write into these bindings and the test reads the results back from the same
  // objects, so they have to share the stored value.
  auto monitor = Binding<bool>::stored(false);
  auto countIn = Binding<double>::stored(3);
  // Holds a QVariant because the picker identifies its segments by variant values; the ids below
  // must match in type and text.
  auto quality = Binding<QVariant>::stored(QStringLiteral("high"));
  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  // Rows touch each other, so the dividers are the only separation between them.
  rows->setSpacing(0);
  rows->setContentsMargins(0, 0, 0, 0);
  auto* toggle = new Input::Switch({std::nullopt, monitor, QStringLiteral("monitor-switch"), Palette::stone()});
  auto* stepper = new NumberStepper({QStringLiteral("Count-in"),
                                     countIn,
                                     0,
                                     8,
                                     1,
                                     QStringLiteral("s"),
                                     {},
                                     QStringLiteral("canvas-recorder-countin-stepper")});
  auto* picker = new SegmentedControl({{{QStringLiteral("low"), QStringLiteral("Low"), std::nullopt, false, {}},
                                        {QStringLiteral("high"), QStringLiteral("High"), std::nullopt, false, {}}},
                                       quality,
                                       76,
                                       false,
                                       34,
                                       48,
                                       std::nullopt});
  rows->addWidget(
      new PropertyRow({QStringLiteral("Monitor input"), std::nullopt, QStringLiteral("speaker.wave.2"), true, toggle}));
  rows->addWidget(new PropertyRow(
      {QStringLiteral("Count-in"), QStringLiteral("Seconds before recording"), std::nullopt, true, stepper}));
  rows->addWidget(new PropertyRow({QStringLiteral("Quality"), std::nullopt, std::nullopt, false, picker}));
  place(list, Qt::Alignment());

  // Searches from the window, which shows that the row was really placed in it and can be found by
  // the identifier made from its label.
  EXPECT_NE(m_window.findChild<PropertyRow*>(QStringLiteral("vorn-foundation-property-row-monitor-input")), nullptr);
  // Aims at the track, because the switch may be larger than what it draws.
  click(toggle, toggle->trackRect().center().toPoint());
  EXPECT_TRUE(monitor.get());
  // One press adds one step: 3 becomes 4.
  click(stepper->plusButton(), QPoint(17, 17));
  EXPECT_DOUBLE_EQ(countIn.get(), 4);
  // The first segment is "low" while "high" is selected, so this click does change the value.
  click(picker->segmentButtons()[0], QPoint(10, 10));
  EXPECT_EQ(quality.get(), QVariant(QStringLiteral("low")));
  // One haptic for each of the three changes above. A control that gives none, or gives two for
  // one click, breaks the count.
  EXPECT_EQ(m_haptics.size(), 3);
  // Every control sits at the trailing edge of its row.
  for (QWidget* control :
       {static_cast<QWidget*>(toggle), static_cast<QWidget*>(stepper), static_cast<QWidget*>(picker)}) {
    // Geometry is relative to the parent, so it is compared with the parent's width less the 8 px
    // of trailing padding, whatever the width of the control.
    EXPECT_EQ(control->geometry().right() + 1, control->parentWidget()->width() - 8);
  }
}

}  // namespace
}  // namespace vorn::VornFoundation::Surface
