/*
 * Exercises the timeline's top bar: its popups, layout, tool states, hover cards and caption
 * generation. Clicks and synthetic enter and leave events drive the controls, and the results are
 * read from the toolbar, the view and the timeline state. Time is under the tests' control:
 * delayed jobs wait in the fixture until runAll, and a caption run lasts until a test calls its
 * stored end callback. The chosen caption language lives in QSettings, outside the fixture, so the
 * caption tests clear it before and after themselves.
 */
#include "TimelineBarsTestSupport.h"
#include "design/controls/GlyphButton.h"
#include "editor/support/EditorReadOnlyInert.h"

#include <QEnterEvent>
#include <QLabel>
#include <QSettings>

#include <algorithm>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// Sends the event straight to the widget, so hovering depends neither on the real pointer nor on
// the widget's place on screen. Delivery is synchronous: the toolbar has reacted when this
// returns. It serves the guide card as well as the buttons.
void hoverTool(QWidget* widget, bool entering) {
  if (entering) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(widget, &enter);
  } else {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
  }
}

// One unmuted video clip from 0 to 4, which is enough to enable the captions tool once a test
// selects it.
QList<Track> barsVideoTrack() {
  return {barTrack(Track::TrackType::video, QStringLiteral("V1"), {clipAt(0, 4).showing(CardKind::video)})};
}

TEST(TimelineToolbarPopups, AddTrackOpensOnlyOnceItsButtonHasBeenLaidOut) {
  // The window is not shown yet, so the button has no usable anchor and the toggle can only log
  // and return.
  BarsFixture fixture(barsVideoTrack(), {1288, 480}, false);
  BarsLogCapture log;
  fixture.toolbar->toggleAddTrackPopup();
  EXPECT_TRUE(log.contains(QStringLiteral("Timeline add track popup anchor unavailable")));
  EXPECT_FALSE(fixture.view->isAddTrackPopupShown());

  // Showing the window lays the bar out, which gives the popup an anchor of the button's size, 36
  // by 36.
  fixture.show();
  ASSERT_TRUE(TimelineToolbar::isUsableAnchor(fixture.view->addTrackAnchor()));
  EXPECT_EQ(fixture.view->addTrackAnchor().size(), QSizeF(36, 36));
  BarsFixture::click(fixture.toolbar->addTrackButton());
  EXPECT_TRUE(fixture.view->isAddTrackPopupShown());
  EXPECT_TRUE(log.contains(QStringLiteral("Timeline add track popup opened")));
  // The same button closes the popup it opened.
  BarsFixture::click(fixture.toolbar->addTrackButton());
  EXPECT_FALSE(fixture.view->isAddTrackPopupShown());
  EXPECT_TRUE(log.contains(QStringLiteral("Timeline add track popup closed")));
}

TEST(TimelineToolbarPopups, TheTwoPopupsSwapInOneStepAndTheirButtonsCloseThem) {
  BarsFixture fixture(barsVideoTrack());
  // The captions button is enabled only with a suitable clip selected; without this the clicks
  // below would do nothing.
  fixture.state->setSelectedClipIDs({fixture.state->timeline().tracks.front().clips.front().id});
  ASSERT_TRUE(fixture.toolbar->captionsButton()->options().isEnabled);

  BarsFixture::click(fixture.toolbar->captionsButton());
  EXPECT_TRUE(fixture.toolbar->isCaptionLanguagePopupShown());
  // A single click both closes the open popup and opens the other, in either direction, so the two
  // are never up together here.
  BarsFixture::click(fixture.toolbar->addTrackButton());
  EXPECT_TRUE(fixture.view->isAddTrackPopupShown());
  EXPECT_FALSE(fixture.toolbar->isCaptionLanguagePopupShown());
  BarsFixture::click(fixture.toolbar->captionsButton());
  EXPECT_FALSE(fixture.view->isAddTrackPopupShown());
  EXPECT_TRUE(fixture.toolbar->isCaptionLanguagePopupShown());

  // Capturing starts here to isolate the last click. Closing the language popup is silent, unlike
  // the add track popup, and since the whole log must be empty, a Qt warning would fail this too.
  BarsLogCapture log;
  BarsFixture::click(fixture.toolbar->captionsButton());
  EXPECT_FALSE(fixture.toolbar->isCaptionLanguagePopupShown());
  EXPECT_TRUE(log.messages().isEmpty());
}

TEST(TimelineToolbarLayout, TheTransportIsCompactBelowNineHundredPoints) {
  // The limit itself is regular: 899.5 is compact and 900 is not. A width of 0, as before any
  // layout, counts as compact.
  for (const auto& [width, presentation] : {std::pair{899.5, TransportControlsPresentation::compact},
                                            std::pair{900.0, TransportControlsPresentation::regular},
                                            std::pair{0.0, TransportControlsPresentation::compact}})
    EXPECT_EQ(TimelineToolbar::presentationFor(width), presentation) << width;

  BarsFixture fixture(barsVideoTrack(), {899, 480});
  EXPECT_EQ(fixture.toolbar->transport()->presentation(), TransportControlsPresentation::compact);
  // The fixture's layout has no margins, so the bar gets the full window width and crosses the
  // limit with this single point.
  fixture.window->resize(900, 480);
  // Lets posted layout requests run before the sizes are read.
  QApplication::processEvents();
  EXPECT_EQ(fixture.toolbar->width(), 900);
  EXPECT_EQ(fixture.toolbar->transport()->presentation(), TransportControlsPresentation::regular);
}

TEST(TimelineToolbarLayout, EveryControlLiesInsideTheBarAtWideAndCompactWidths) {
  BarsFixture fixture(barsVideoTrack(), {1440, 480});
  TimelineToolbar& toolbar = *fixture.toolbar;
  // A wide bar, then the two widths on either side of the switch to the compact transport: 900 is
  // the tightest regular bar and 899 the widest compact one.
  for (const int width : {1440, 900, 899}) {
    SCOPED_TRACE(width);
    fixture.window->resize(width, 480);
    QApplication::processEvents();
    ASSERT_EQ(toolbar.width(), width);
    // Counts what was checked, because a loop that skipped every control would otherwise pass.
    int leaves = 0;
    for (QWidget* control : toolbar.findChildren<QWidget*>()) {
      // The bar's leaves: its buttons, pickers, readouts and dividers.
      const bool leaf = std::none_of(control->children().cbegin(), control->children().cend(), [](QObject* child) {
        // Only visible child widgets count, so a container whose children are all hidden is
        // measured as a leaf itself.
        return child->isWidgetType() && static_cast<QWidget*>(child)->isVisible();
      });
      // Controls hidden at this width are skipped, as their frames may be left over from another
      // one.
      if (!control->isVisibleTo(&toolbar) || !leaf) continue;
      ++leaves;
      // Controls sit in nested containers, so their origin is mapped to the bar before the
      // comparison.
      const QRect frame(control->mapTo(&toolbar, QPoint()), control->size());
      EXPECT_TRUE(toolbar.rect().contains(frame))
          << control->metaObject()->className() << " " << control->objectName().toStdString() << " at " << frame.x()
          << "+" << frame.width();
    }
    EXPECT_GT(leaves, 0);
  }
}

TEST(TimelineToolbarLayout, TheBottomBarCountsTracksThatHoldClips) {
  BarsFixture fixture({barTrack(Track::TrackType::video, QStringLiteral("V1"), {clipAt(0, 4)}),
                       barTrack(Track::TrackType::audio, QStringLiteral("A1")),
                       barTrack(Track::TrackType::text, QStringLiteral("T1"), {clipAt(1, 2)})});
  // The audio track is empty, so three tracks give a count of two.
  EXPECT_EQ(fixture.view->trackCountLabel()->text(), QStringLiteral("2 tracks"));
  // Presenting empty content brings the count to zero although the tracks and clips are still in
  // the state.
  fixture.view->setPresentsEmptyContent(true);
  EXPECT_EQ(fixture.view->trackCountLabel()->text(), QStringLiteral("0 tracks"));
  EXPECT_EQ(TimelineView::trackCountText(1), QStringLiteral("1 track"));
}

TEST(TimelineToolbarLayout, ReadOnlyMakesOnlyTheLeadingToolsInert) {
  BarsFixture fixture(barsVideoTrack());
  // Set on the view, from where the toolbar picks it up. The transport stays usable, since
  // playback changes nothing in the project.
  VornFoundation::ViewEnvironment::set(fixture.view, EditorEnvironment::isEditorReadOnly, true);
  QApplication::processEvents();
  EXPECT_FALSE(fixture.toolbar->leadingTools()->isEnabled());
  EXPECT_FALSE(fixture.toolbar->addTrackButton()->isEnabled());
  EXPECT_TRUE(fixture.toolbar->transport()->isEnabled());
  EXPECT_TRUE(fixture.toolbar->transport()->playPauseButton()->isEnabled());
  const bool snapping = fixture.state->snapEnabled();
  // A click on a disabled button must not reach the state; the value read before it is the
  // reference.
  BarsFixture::click(fixture.toolbar->snapButton());
  EXPECT_EQ(fixture.state->snapEnabled(), snapping);
  VornFoundation::ViewEnvironment::set(fixture.view, EditorEnvironment::isEditorReadOnly, false);
  // Read without processing events, so leaving read-only mode has to enable the tools immediately.
  EXPECT_TRUE(fixture.toolbar->leadingTools()->isEnabled());
}

TEST(TimelineToolbarTools, SnapFollowsTheStateAndTheRecordButtonTheSession) {
  BarsFixture fixture(barsVideoTrack());
  // Gives snapping a known start, so the key has to turn it off and the click on again.
  fixture.state->setSnapEnabled(true);
  EXPECT_TRUE(fixture.toolbar->snapButton()->options().isActive);
  fixture.press(Qt::Key_N);
  EXPECT_FALSE(fixture.toolbar->snapButton()->options().isActive);
  BarsFixture::click(fixture.toolbar->snapButton());
  EXPECT_TRUE(fixture.state->snapEnabled());
  // The fake services hold no voice-over session, so this is the button's label at rest.
  EXPECT_EQ(fixture.toolbar->recordVoiceOverButton()->options().accessibilityLabel,
            QStringLiteral("Record Voice Over"));
  EXPECT_EQ(fixture.toolbar->recordVoiceOverButton()->options().activeTint, Palette::srgb(0.843, 0.345, 0.31));
}

TEST(TimelineToolGuideCards, CardsAreAtMost304WideAndKeepTenFromTheEdges) {
  // The expected frames follow from three steps. The width is the container less 20, between 0 and
  // 304: 200 gives 180 and 10 gives 0. The card is centred on the anchor, so 482 + 18 - 152 = 348,
  // then kept ten from both edges: an anchor at 972 would give 838 and is pulled back to 1000 - 10
  // - 304 = 686. The top lies 8 below the anchor, as in 4 + 30 + 8 = 42. The height is 0 here, as
  // this frame only settles position and width.
  const struct {
    double containerWidth;
    QRectF anchor;
    QRectF expected;
  } cases[] = {
      {200, QRectF(0, 0, 36, 36), QRectF(10, 44, 180, 0)},     {200, QRectF(150, 0, 36, 36), QRectF(10, 44, 180, 0)},
      {1000, QRectF(32, 0, 36, 36), QRectF(10, 44, 304, 0)},   {1000, QRectF(972, 0, 36, 36), QRectF(686, 44, 304, 0)},
      {1000, QRectF(482, 4, 36, 30), QRectF(348, 42, 304, 0)}, {10, QRectF(0, 0, 36, 36), QRectF(10, 44, 0, 0)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TimelineToolbar::toolGuideFrame(c.anchor, c.containerWidth), c.expected) << c.containerWidth;
}

TEST(TimelineToolGuideCards, HoverShowsTheCardLeavingHidesItAfterTheDelayAndAMoveSwapsIt) {
  BarsFixture fixture(barsVideoTrack());
  TimelineToolbar& toolbar = *fixture.toolbar;
  hoverTool(toolbar.bladeButton(), true);
  ASSERT_EQ(toolbar.activeToolGuide(), TimelineToolGuide::blade);
  ASSERT_TRUE(toolbar.toolGuideCard());
  const QRectF anchor = toolbar.toolGuideAnchor(TimelineToolGuide::blade);
  // The same gap of 8 as in the frame calculation, now on the real card.
  EXPECT_EQ(toolbar.toolGuideCard()->y(), anchor.bottom() + 8);
  EXPECT_EQ(toolbar.toolGuideCard()->width(), 304);
  auto* title = toolbar.toolGuideCard()->findChild<QLabel*>(QStringLiteral("timeline-tool-guide-title"));
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), QStringLiteral("Blade Tool"));

  // Leaving and reaching the card in time keeps it.
  hoverTool(toolbar.bladeButton(), false);
  EXPECT_TRUE(toolbar.isToolGuideDismissPending());
  // The delay is only recorded; the test never waits for it.
  ASSERT_EQ(fixture.jobs.delays.back(), std::chrono::milliseconds(100));
  // A repeated leave must not queue a second job while the first is pending.
  hoverTool(toolbar.bladeButton(), false);
  EXPECT_EQ(fixture.jobs.jobs.size(), 1) << "one pending dismissal at a time";
  // Entering the card withdraws the dismissal, but the job is still queued. When it runs it has to
  // notice this and leave the card alone.
  hoverTool(toolbar.toolGuideCard(), true);
  fixture.jobs.runAll();
  EXPECT_EQ(toolbar.activeToolGuide(), TimelineToolGuide::blade);
  EXPECT_FALSE(toolbar.isToolGuideDismissPending());

  // Straight on to the next tool: the card swaps at once and the old dismissal changes nothing.
  hoverTool(toolbar.toolGuideCard(), false);
  // Leaving the card has just queued a dismissal, so an outdated job is waiting while the snap
  // card is already up. Running it must not close the new card.
  hoverTool(toolbar.snapButton(), true);
  EXPECT_EQ(toolbar.activeToolGuide(), TimelineToolGuide::snap);
  fixture.jobs.runAll();
  EXPECT_EQ(toolbar.activeToolGuide(), TimelineToolGuide::snap);

  // Resting outside both for the delay hides it.
  hoverTool(toolbar.snapButton(), false);
  // Nothing was entered after the last leave, so this time the job takes effect.
  fixture.jobs.runAll();
  EXPECT_FALSE(toolbar.activeToolGuide());
  EXPECT_FALSE(toolbar.isToolGuideDismissPending());
}

TEST(TimelineToolGuideCards, NoCardOverAnOpenPopupAndAddTrackHidesItAtOnce) {
  BarsFixture fixture(barsVideoTrack());
  TimelineToolbar& toolbar = *fixture.toolbar;
  hoverTool(toolbar.addTextButton(), true);
  ASSERT_EQ(toolbar.activeToolGuide(), TimelineToolGuide::addText);
  // The card disappears with the click itself; no delayed job is run here.
  BarsFixture::click(toolbar.addTrackButton());
  EXPECT_FALSE(toolbar.activeToolGuide());
  ASSERT_TRUE(fixture.view->isAddTrackPopupShown());
  // While the popup is open, hovering is ignored for every tool, not just for the one whose card
  // was closed.
  for (TimelineToolGuide guide : TimelineToolGuides::all()) {
    hoverTool(toolbar.toolButton(guide), true);
    EXPECT_FALSE(toolbar.activeToolGuide()) << TimelineToolGuides::rawValue(guide).toStdString();
  }
}

TEST(TimelineToolGuideCards, EachGuideHasItsIdentityAndContent) {
  const struct {
    TimelineToolGuide guide;
    const char* raw;
    const char* title;
    const char* symbol;
    const char* identifier;
    // Number of text lines in the guide, not their wrapped height.
    int lines;
  } cases[] = {
      {TimelineToolGuide::blade, "blade", "Blade Tool", "scissors", "timeline-blade-tool-guide", 3},
      {TimelineToolGuide::snap, "snap", "Snap Tool", "point.topleft.down.to.point.bottomright.curvepath",
       "timeline-snap-tool-guide", 2},
      {TimelineToolGuide::addText, "addText", "Add Text", "textformat", "timeline-add-text-tool-guide", 2},
      {TimelineToolGuide::recordVoiceOver, "recordVoiceOver", "Record Voice-Over", "mic",
       "timeline-record-voiceover-tool-guide", 2},
      {TimelineToolGuide::generateCaptions, "generateCaptions", "Generate Captions", "captions.bubble",
       "timeline-generate-captions-tool-guide", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(TimelineToolGuides::rawValue(c.guide), QLatin1String(c.raw));
    // The raw value has to lead back to the same guide.
    EXPECT_EQ(TimelineToolGuides::fromRawValue(QLatin1String(c.raw)), c.guide);
    EXPECT_EQ(TimelineToolGuides::title(c.guide), QLatin1String(c.title));
    EXPECT_EQ(TimelineToolGuides::systemImage(c.guide), QLatin1String(c.symbol));
    EXPECT_EQ(TimelineToolGuides::accessibilityIdentifier(c.guide), QLatin1String(c.identifier));
    EXPECT_EQ(TimelineToolGuides::lines(c.guide).size(), c.lines);
    // The popup is built without a toolbar, so its object name and accessible name come from the
    // guide alone.
    TimelineToolGuidePopup popup(c.guide);
    EXPECT_EQ(popup.objectName(), QLatin1String(c.identifier));
    EXPECT_EQ(popup.accessibleName(), QLatin1String(c.title));
  }
  EXPECT_EQ(TimelineToolGuides::lines(TimelineToolGuide::recordVoiceOver).front(),
            QStringLiteral("Records a take at the playhead onto a dedicated \"Voice Over\" track."));
  // The lookup is exact: "Blade" and "addtext" differ from real values only in case, and
  // "captions" is only part of "generateCaptions".
  for (const char* other : {"Blade", "", "addtext", "captions"})
    EXPECT_FALSE(TimelineToolGuides::fromRawValue(QLatin1String(other))) << other;
}

TEST(TimelineToolGuideCards, ANarrowCardWrapsItsLinesAndGrowsInsteadOfCutting) {
  BarsFixture fixture(barsVideoTrack(), {1288, 480});
  TimelineToolbar& toolbar = *fixture.toolbar;
  hoverTool(toolbar.snapButton(), true);
  ASSERT_TRUE(toolbar.toolGuideCard());
  // The height at the full width of 304, where the lines need the least wrapping, is the reference
  // for the narrow card.
  const int wideHeight = toolbar.toolGuideCard()->height();
  hoverTool(toolbar.snapButton(), false);
  // Runs the dismissal, so that the narrow card is built anew instead of the wide one staying up.
  fixture.jobs.runAll();

  fixture.toolbar->setToolGuideAnchor(TimelineToolGuide::snap, QRectF(20, 0, 36, 36));
  // The view must leave the layout first, or the layout could stretch it back to the window's
  // width.
  fixture.window->layout()->removeWidget(fixture.view);
  // A view 220 wide leaves 220 - 20 = 200 for the card.
  fixture.view->resize(220, fixture.view->height());
  fixture.toolbar->showToolGuide(TimelineToolGuide::snap);
  QWidget* card = toolbar.toolGuideCard();
  ASSERT_TRUE(card);
  // The labels get their final geometry from the layout, so pending events run before they are
  // measured.
  QApplication::processEvents();
  EXPECT_EQ(card->width(), 200);
  EXPECT_GT(card->height(), wideHeight);
  for (QLabel* line : card->findChildren<QLabel*>()) {
    // Labels without word wrap keep one line and have no height that depends on their width.
    if (!line->wordWrap()) continue;
    // A label lower than its height for the current width would cut off its last line.
    EXPECT_GE(line->height(), line->heightForWidth(line->width())) << line->text().toStdString();
  }
}

// ---- Caption generation ----

class TimelineCaptionGeneration : public ::testing::Test {
 protected:
  // Clears the remembered language, because a value left by an earlier test or run would defeat
  // the checks that nothing has been stored.
  void SetUp() override { QSettings().remove(TimelineToolbar::kCaptionLanguageKey); }
  // The same removal, so that no language stays behind in the settings.
  void TearDown() override { SetUp(); }
};

TEST_F(TimelineCaptionGeneration, TheToolIsEnabledByAnUnmutedVideoAudioOrMusicClipInTheSelection) {
  // The kind of the clip outweighs what it shows: a caption clip with a video card does not enable
  // the tool. Muting rules out a clip that would otherwise count.
  const struct {
    const char* what;
    Clip clip;
    bool enabled;
  } cases[] = {
      {"video", clipAt(0, 2).showing(CardKind::video), true},
      {"audio", clipAt(0, 2).showing(CardKind::audio), true},
      {"music", clipAt(0, 2).showing(CardKind::music), true},
      {"muted video", clipAt(0, 2).showing(CardKind::video).muted(), false},
      {"image", clipAt(0, 2).showing(CardKind::image), false},
      {"text", clipAt(0, 2).showing(std::nullopt).ofKind(ClipKind::text), false},
      {"caption", clipAt(0, 2).showing(CardKind::video).ofKind(ClipKind::caption), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An image is selected along with each case. It never enables the tool itself, so the enabled
    // cases show that one suitable clip in a mixed selection is enough.
    const Clip other = clipAt(5, 2).showing(CardKind::image);
    BarsFixture fixture({barTrack(Track::TrackType::video, QStringLiteral("V1"), {c.clip, other})}, {1288, 480}, false);
    EXPECT_FALSE(fixture.toolbar->captionsButton()->options().isEnabled) << "nothing selected";
    fixture.state->setSelectedClipIDs({other.id, c.clip.id});
    EXPECT_EQ(fixture.toolbar->captionsButton()->options().isEnabled, c.enabled);
  }
}

TEST_F(TimelineCaptionGeneration, ChoosingALanguageRemembersItAndShowsLoadingAtOnce) {
  BarsFixture fixture(barsVideoTrack());
  fixture.state->setSelectedClipIDs({fixture.state->timeline().tracks.front().clips.front().id});
  BarsFixture::click(fixture.toolbar->captionsButton());
  // The fake stores the chooser's callbacks when the popup is built, so they exist only after the
  // button has been clicked.
  ASSERT_TRUE(fixture.services.chooseLanguage);

  // Cancelling closes the popup without storing a language or starting a run.
  fixture.services.cancelChooser();
  EXPECT_FALSE(fixture.toolbar->isCaptionLanguagePopupShown());
  EXPECT_FALSE(QSettings().contains(TimelineToolbar::kCaptionLanguageKey));
  EXPECT_TRUE(fixture.services.captionLocales.empty());

  // Opening the popup again builds a new chooser and replaces both stored callbacks; the choice
  // below goes through the new one.
  BarsFixture::click(fixture.toolbar->captionsButton());
  fixture.services.chooseLanguage(QStringLiteral("de-DE"));
  EXPECT_FALSE(fixture.toolbar->isCaptionLanguagePopupShown());
  EXPECT_EQ(QSettings().value(TimelineToolbar::kCaptionLanguageKey).toString(), QStringLiteral("de-DE"));
  const VornFoundation::GlyphButtonOptions& options = fixture.toolbar->captionsButton()->options();
  EXPECT_TRUE(options.isLoading);
  // The button loads without a fraction until there is progress to show.
  EXPECT_FALSE(options.loadingFraction) << "before the command has registered its work";
  EXPECT_FALSE(options.isEnabled);
  // The run stays open from here on, because the test never calls its end callback.
  EXPECT_EQ(fixture.services.captionLocales, (std::vector<QString>{QStringLiteral("de-DE")}));

  // A second start while it runs changes nothing, not even the remembered language.
  fixture.toolbar->startCaptionGeneration(QStringLiteral("fr-FR"));
  // Still one request: the second language reached neither the services nor the settings.
  EXPECT_EQ(fixture.services.captionLocales.size(), 1);
  EXPECT_EQ(QSettings().value(TimelineToolbar::kCaptionLanguageKey).toString(), QStringLiteral("de-DE"));
}

TEST_F(TimelineCaptionGeneration, TheToolShowsTheProgressOfTheCaptionWorkOnly) {
  BarsFixture fixture(barsVideoTrack());
  fixture.state->setSelectedClipIDs({fixture.state->timeline().tracks.front().clips.front().id});
  fixture.toolbar->startCaptionGeneration(QStringLiteral("en-US"));
  // Unrelated work with progress of its own. If the tool took any running work, it would show 0.3.
  const auto other = fixture.services.work.begin(QStringLiteral("Rendering Preview"), 0.3);
  EXPECT_FALSE(fixture.toolbar->captionGenerationProgress());
  EXPECT_FALSE(fixture.toolbar->captionsButton()->options().loadingFraction);
  const auto captions = fixture.services.work.begin(QStringLiteral("Generating Captions"));
  // The caption work is told apart from the preview by its title, and its progress reaches the
  // button without any event processing.
  fixture.services.work.update(*captions, 0.5);
  EXPECT_EQ(fixture.toolbar->captionGenerationProgress(), 0.5);
  EXPECT_EQ(fixture.toolbar->captionsButton()->options().loadingFraction, 0.5);
}

TEST_F(TimelineCaptionGeneration, AnEndedGenerationEnablesTheToolAgainAndNeverTouchesAClosedPanel) {
  auto fixture = std::make_unique<BarsFixture>(barsVideoTrack());
  fixture->state->setSelectedClipIDs({fixture->state->timeline().tracks.front().clips.front().id});
  // Starts the run directly, without the language popup, which still remembers the language.
  fixture->toolbar->startCaptionGeneration(QStringLiteral("en-US"));
  ASSERT_EQ(fixture->services.captionEnds.size(), 1);
  // A failed run ends like any other.
  fixture->services.captionEnds.front()();
  EXPECT_FALSE(fixture->toolbar->isGeneratingCaptions());
  // The clip is still selected, so the end of the run is all it takes to enable the tool again.
  EXPECT_TRUE(fixture->toolbar->captionsButton()->options().isEnabled);
  EXPECT_FALSE(fixture->toolbar->captionsButton()->options().isLoading);
  EXPECT_EQ(QSettings().value(TimelineToolbar::kCaptionLanguageKey).toString(), QStringLiteral("en-US"));

  // The editor closes while a run goes on: its end comes to a panel that is gone.
  fixture->toolbar->startCaptionGeneration(QStringLiteral("en-GB"));
  ASSERT_EQ(fixture->services.captionEnds.size(), 2);
  // The test keeps its own copy of the callback, to call it after the window is gone.
  std::function<void()> lateEnd = fixture->services.captionEnds.back();
  // Destroys the view along with the window, while the services and the state live on. The
  // fixture's view pointer dangles from here, so nothing below may use it.
  fixture->window.reset();
  // There is nothing left to inspect; the test passes when this call returns without touching the
  // destroyed widgets.
  lateEnd();
  SUCCEED();
}

}  // namespace
}  // namespace vorn::test
