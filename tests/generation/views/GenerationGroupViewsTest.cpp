// The inspector's generation groups as a person sees them: what a running, failed or finished card shows and what
// its buttons do.

#include "generation/views/GenerationPropertyGroups.h"

#include "GenerationViewFixture.h"
#include "canvas/cards/ImageThumbnailCache.h"
#include "design/controls/ActionButton.h"
#include "design/controls/GlyphButton.h"
#include "design/foundation/ControlConventions.h"
#include "design/surfaces/MeterBar.h"
#include "generation/views/GenerationRecipeActionDock.h"
#include "generation/views/GenerationRecipeSections.h"
#include "generation/views/GenerationReferenceThumbnails.h"
#include "generation/views/GenerationStatusSections.h"
#include "generation/views/GenerationViewEnvironment.h"
#include "generation/views/GenerationViewPieces.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QFutureWatcher>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <atomic>

namespace vorn {
namespace {

using Phase = CanvasCardMetadata::GenerationPhase;
using V = GenerationPropertyValue;

// The tests build a card and a request with the static helpers, put the group into m_window with
// place(), and then find its widgets by object name or by type. Object names are therefore part of
// what is tested, and renaming one in a view breaks the lookups here. Values that a view takes
// from its surroundings are set on m_window, and a test that sets one removes it again at its end.
class GenerationGroupViewsTest : public GenerationViewFixture {
 protected:
  // Phase and request are both optional so that a test can leave either one out. The kind is
  // image, which the failed headline "No image was rendered" depends on; a test of shot actions
  // has to change it to video.
  static CanvasCard card(std::optional<Phase> phase, std::optional<GenerationRequest> request) {
    CanvasCard made;
    made.id = QUuid::createUuid();
    made.kind = CardKind::image;
    made.metadata.generationPhase = phase;
    made.metadata.pendingRequest = request;
    return made;
  }
  // The model id yields the fallback name Fast Draft. The system prompt has spaces and a line
  // break around it so that the copy test can tell trimmed text from raw text.
  static GenerationRequest request() {
    GenerationRequest made;
    made.model = QStringLiteral("vendor/fast-draft");
    made.prompt = QStringLiteral("A lighthouse at dusk");
    made.systemPrompt = QStringLiteral("  Keep it calm.\n");
    return made;
  }
  // Texts of hidden widgets are included, since findChildren does not look at visibility. A check
  // that a text is absent thus means that no label or elided text holds it, not merely that it is
  // out of sight.
  QStringList allTexts() const {
    QStringList texts;
    for (QLabel* label : m_window.findChildren<QLabel*>()) texts << label->text();
    for (auto* text : m_window.findChildren<GenerationViewPieces::ElidedText*>()) texts << text->text();
    return texts;
  }
  // A picture of one colour saved in `folder`; its path, or empty when it could not be written.
  static QString writePicture(const test::TempDir& folder, const QString& name, QSize size, QColor colour) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    const QString file = folder.path(name);
    // QImage picks the file format from the name's suffix, so the name must end in one it can
    // write, such as .png.
    return picture.save(file) ? file : QString();
  }
  // Returned as a full list so that a test can compare it exactly: a button too many fails the
  // check just as a missing one does.
  QStringList actionIdentifiers() const {
    QStringList names;
    for (auto* button : m_window.findChildren<VornFoundation::ActionButton*>()) names << button->objectName();
    return names;
  }
};

TEST_F(GenerationGroupViewsTest, ACardWithoutARecordedRequestDrawsNothing) {
  CanvasCard bare = card(Phase::complete(), std::nullopt);
  // Credits are set and inline actions asked for, so there would be something to draw if the group
  // did not insist on a recorded request.
  bare.metadata.settledGenerationCredits = 4;
  GenerationRecipePropertyGroupOptions options;
  options.card = bare;
  options.showsInlineActions = true;
  auto* recipe = place(new GenerationRecipePropertyGroup(options));
  EXPECT_TRUE(recipe->findChildren<QWidget*>().isEmpty());
  // Having no children is not enough: a height left over from margins would show as a gap in the
  // inspector.
  EXPECT_EQ(recipe->sizeHint().height(), 0);
  // The opposite case: the request and both actions are there, but the phase is missing, and that
  // alone keeps the status group empty.
  auto* status = place(new GenerationStatusPropertyGroup(card(std::nullopt, request()), {}, [] {}, [] {}));
  EXPECT_TRUE(status->findChildren<QWidget*>().isEmpty()) << "no phase: not even the inset";
}

TEST_F(GenerationGroupViewsTest, ARunningGenerationShowsAnIndeterminateMeterAndNoProgressNumber) {
  // A progress of 0.7 is recorded on purpose: the checks below make sure that it reaches neither
  // the meter, which stays indeterminate, nor any text as 70.
  place(new GenerationStatusPropertyGroup(card(Phase::generating(0.7), request()), {}, [] {}, {}));
  auto* meter = find<VornFoundation::Surface::MeterBar>("generation-running-meter");
  ASSERT_NE(meter, nullptr);
  EXPECT_TRUE(meter->options().indeterminate);
  EXPECT_EQ(meter->accessibilityValue(), "In progress");
  const QStringList texts = allTexts();
  EXPECT_TRUE(texts.contains("Generating"));
  // filter() matches parts of a text, so "70%" or "70 percent" would be caught as well.
  EXPECT_TRUE(texts.filter("70").isEmpty()) << texts.join(" | ").toStdString();
  EXPECT_TRUE(texts.contains("Fast Draft")) << texts.join(" | ").toStdString();
  // Regenerate is offered only disabled while the generation runs.
  auto* regenerate = find<VornFoundation::GlyphButton>("generation-prompt-regenerate");
  ASSERT_NE(regenerate, nullptr);
  EXPECT_FALSE(regenerate->isEnabled());
  EXPECT_EQ(regenerate->toolTip(), "Generation is already active.");
}

TEST_F(GenerationGroupViewsTest, CopyPutsExactlyTheTrimmedSystemPromptOnTheClipboard) {
  GenerationRecipePropertyGroupOptions options;
  options.card = card(Phase::complete(), request());
  place(new GenerationRecipePropertyGroup(options));
  // Known text is placed on the clipboard first, so content left there by something else can't
  // make the check pass when the click copies nothing.
  QApplication::clipboard()->setText(QStringLiteral("before"));
  auto* copy = find<QAbstractButton>("inspector-generation-copy-system-prompt");
  ASSERT_NE(copy, nullptr);
  clickCentre(copy);
  EXPECT_EQ(QApplication::clipboard()->text(), "Keep it calm.");
  ASSERT_NE(find("inspector-generation-copy-prompt"), nullptr);
  EXPECT_EQ(find("inspector-generation-actions"), nullptr) << "no inline dock unless asked";
}

TEST_F(GenerationGroupViewsTest, AFailedModelUnavailableCardOffersOnlyRefine) {
  CanvasCard failed = card(Phase::failed(QStringLiteral("The model is gone")), request());
  failed.metadata.generationFailureCode = QStringLiteral(" model-unavailable ");
  failed.metadata.estimatedGenerationCredits = 8;
  int retries = 0;
  int refines = 0;
  // Both actions are supplied, so the missing retry button follows from the failure code and not
  // from a missing callback.
  place(new GenerationStatusPropertyGroup(failed, {}, [&] { ++retries; }, [&] { ++refines; }));
  EXPECT_EQ(actionIdentifiers(), QStringList{"inspector-generation-refine"});
  EXPECT_EQ(find("generation-prompt-regenerate"), nullptr);
  const QStringList texts = allTexts();
  EXPECT_TRUE(texts.contains("None used"));
  EXPECT_TRUE(texts.contains("Nothing was charged"));
  EXPECT_TRUE(texts.contains("No image was rendered"));
  // The message stays on the card but is not shown. The text a person reads comes from the rules,
  // which here go by the code.
  EXPECT_FALSE(texts.contains("The model is gone")) << "the raw message only picks the explanation";
  clickCentre(find("inspector-generation-refine"));
  EXPECT_EQ(refines, 1);
  EXPECT_EQ(retries, 0);
}

TEST_F(GenerationGroupViewsTest, ARetryableFailureOffersRetryAndShowsTheSettledCredits) {
  // No failure code is set, so the failure counts as one that can be retried.
  CanvasCard failed = card(Phase::failed(QStringLiteral("network down")), request());
  failed.metadata.estimatedGenerationCredits = 8;
  failed.metadata.settledGenerationCredits = 3;
  // pendingRequest is an optional; it can be reached through here because card() was given a
  // request.
  failed.metadata.pendingRequest->skillConfig = {{"seed", V::integer(42)}, {"aspectRatio", V::string("16:9")}};
  int retries = 0;
  place(new GenerationStatusPropertyGroup(failed, {}, [&] { ++retries; }, [] {}));
  // A refine action is supplied too, but the status group offers a single button, the one that
  // suits the failure.
  EXPECT_EQ(actionIdentifiers(), QStringList{"inspector-generation-retry"});
  // The settled 3 is shown although the estimate says 8.
  EXPECT_TRUE(allTexts().contains("3 credits used"));
  ASSERT_NE(find("failed-generation-property-aspectRatio"), nullptr);
  clickCentre(find("inspector-generation-retry"));
  EXPECT_EQ(retries, 1);
}

TEST_F(GenerationGroupViewsTest, ExpandFlipsShowFullPromptToCollapsePrompt) {
  place(new GenerationStatusPropertyGroup(card(Phase::complete(), request()), {}, {}, {}));
  auto* expand = find<VornFoundation::GlyphButton>("vorn-foundation-glyph-show-full-prompt");
  ASSERT_NE(expand, nullptr);
  EXPECT_EQ(expand->options().systemImage, "chevron.down");
  clickCentre(expand);
  // The button's object name changes with its state, so the flipped button is looked up by its new
  // name. The change may come after the click has returned, which is why it is waited for. The
  // earlier pointer is not used again, as the group may have replaced that widget.
  ASSERT_TRUE(QTest::qWaitFor([&] { return find("vorn-foundation-glyph-collapse-prompt") != nullptr; },
                              test::kHangMilliseconds));
  auto* collapse = find<VornFoundation::GlyphButton>("vorn-foundation-glyph-collapse-prompt");
  EXPECT_EQ(collapse->options().systemImage, "chevron.up");
  EXPECT_EQ(collapse->toolTip(), "Collapse prompt");
  // The system prompt still offers to expand, so opening one block has not opened the other.
  EXPECT_NE(find("vorn-foundation-glyph-show-full-system-prompt"), nullptr) << "each block keeps its own state";
  EXPECT_EQ(find("generation-prompt-regenerate"), nullptr) << "no retry action, no regenerate button";
}

TEST_F(GenerationGroupViewsTest, SevenSettingsShowSixUntilShowMoreIsClicked) {
  GenerationRequest recorded = request();
  for (const char* key : {"aspectRatio", "resolution", "duration", "quality", "seed", "fps", "mode"}) {
    recorded.skillConfig.insert(QString::fromUtf8(key), V::string("x"));
  }
  GenerationRecipePropertyGroupOptions options;
  options.card = card(Phase::complete(), recorded);
  place(new GenerationRecipePropertyGroup(options));
  auto* block = m_window.findChild<GenerationRecipeConfigBlock*>();
  ASSERT_NE(block, nullptr);
  // Rows are counted by the start of their object names. The prefix ends in "setting-", which
  // keeps the show-more and toggle buttons, named "...-settings", out of the count.
  EXPECT_EQ(block->findChildren<QWidget*>(QRegularExpression("^inspector-generation-setting-")).size(), 6);
  auto* more = find<QPushButton>("inspector-generation-show-more-settings");
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(more->text(), "Show 1 more setting");
  EXPECT_EQ(find("inspector-generation-toggle-settings")->toolTip(), "Show all settings");
  // The button goes away once the list is expanded, so its pointer must not be used after this
  // click.
  clickCentre(more);
  ASSERT_TRUE(QTest::qWaitFor([&] { return block->isExpanded(); }, test::kHangMilliseconds));
  EXPECT_EQ(block->findChildren<QWidget*>(QRegularExpression("^inspector-generation-setting-")).size(), 7);
  EXPECT_EQ(find("inspector-generation-show-more-settings"), nullptr);
  EXPECT_EQ(find("inspector-generation-toggle-settings")->toolTip(), "Show fewer settings");
}

TEST_F(GenerationGroupViewsTest, TheModelNameFollowsTheResolverAroundTheGroup) {
  GenerationRecipePropertyGroupOptions options;
  options.card = card(Phase::complete(), request());
  auto* group = new GenerationRecipePropertyGroup(options);
  // Looks the chip up on every call, since the group may build a new one when its surroundings
  // change. Without a chip it returns an empty text, so the comparison fails instead of a null
  // pointer being read.
  const auto modelValue = [&] {
    auto* chip = group->findChild<QWidget*>("inspector-generation-provenance-chip-model");
    return chip ? chip->property("accessibilityValue").toString() : QString();
  };
  EXPECT_EQ(modelValue(), "Fast Draft") << "the name made from the id when no resolver is installed";
  // The resolver is set on the window while the group is still outside it. The group can pick it
  // up only on joining, so the next check shows that the name is worked out again at that moment.
  VornFoundation::ViewEnvironment::set(&m_window, GenerationViewEnvironment::modelDisplayNameResolver,
                                       ModelDisplayNameResolver([](const QString&) { return QStringLiteral("Lumen 2"); }));
  place(group);
  EXPECT_EQ(modelValue(), "Lumen 2");
  VornFoundation::ViewEnvironment::remove(&m_window, GenerationViewEnvironment::modelDisplayNameResolver);
}

TEST_F(GenerationGroupViewsTest, TheInlineDockCallsItsActions) {
  GenerationRecipePropertyGroupOptions options;
  CanvasCard failed = card(Phase::failed(QStringLiteral("timeout")), request());
  // Continuing a shot is offered for video, so with the helper's image kind there would be no such
  // button to check.
  failed.kind = CardKind::video;
  options.card = failed;
  int retries = 0;
  options.onRetry = [&] { ++retries; };
  options.onRefine = [] {};
  options.onContinueShot = [] {};
  options.showsInlineActions = true;
  place(new GenerationRecipePropertyGroup(options));
  auto* dock = find<GenerationRecipeActionDock>("inspector-generation-actions");
  ASSERT_NE(dock, nullptr);
  auto* retry = find<VornFoundation::ActionButton>("inspector-generation-retry");
  ASSERT_NE(retry, nullptr);
  // "timeout" comes without a failure code, so the failure can be retried and retry is the primary
  // button.
  EXPECT_EQ(retry->options().role, VornFoundation::ActionButtonRole::primary);
  auto* continueShot = find<VornFoundation::ActionButton>("inspector-generation-continue-shot");
  ASSERT_NE(continueShot, nullptr);
  // The action is set, yet the button is disabled: a failed shot has to be retried or refined
  // before it can be continued.
  EXPECT_FALSE(continueShot->isEnabled());
  clickCentre(retry);
  EXPECT_EQ(retries, 1);
}

// A reference thumbnail shows its asset's file, scaled, once the environment names the file; given another asset
// it drops the old picture at once and shows the new one's, or its placeholder when that has no file.
TEST_F(GenerationGroupViewsTest, AReferenceThumbnailShowsTheFileOfItsCurrentAsset) {
  test::TempDir folder;
  const QString file = writePicture(folder, QStringLiteral("reference.png"), {1600, 1200}, QColor(30, 90, 160));
  ASSERT_FALSE(file.isEmpty());
  const QUuid shown = QUuid::createUuid();
  const QUuid unsaved = QUuid::createUuid();
  // The resolver refers to the local file path and id, so it has to be removed from the window
  // before they go out of scope, as the last line of the test does.
  VornFoundation::ViewEnvironment::set(&m_window, GenerationViewEnvironment::assetURLResolver,
                                       GenerationAssetURLResolver([&](const QUuid& assetID) -> std::optional<QUrl> {
                                         if (assetID == shown) return QUrl::fromLocalFile(file);
                                         return std::nullopt;
                                       }));
  CanvasCard imageCard;
  imageCard.kind = CardKind::image;
  // The image card is part of the item because a thumbnail without a source card counts as missing
  // and loads nothing, as the last part of the test shows.
  auto* thumb = place(new GenerationAttachmentThumb({QStringLiteral("Start frame"), shown, imageCard}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return thumb->hasPicture(); }, test::kHangMilliseconds));
  // Once no decode of the thumbnail is left waiting for its answer, no picture can arrive any more.
  const auto settled = [thumb] { return thumb->findChildren<QFutureWatcherBase*>().isEmpty(); };
  thumb->setItem({QStringLiteral("Start frame"), unsaved, imageCard});
  // Checked before the event loop runs again, so the old picture must be dropped within setItem
  // itself.
  EXPECT_FALSE(thumb->hasPicture()) << "the old picture goes at once";
  ASSERT_TRUE(QTest::qWaitFor(settled, test::kHangMilliseconds));
  EXPECT_FALSE(thumb->hasPicture());
  // This asset does have a file, so the missing source card is the one thing that can keep the
  // picture away.
  thumb->setItem({QStringLiteral("Start frame"), shown, std::nullopt});
  ASSERT_TRUE(QTest::qWaitFor(settled, test::kHangMilliseconds));
  EXPECT_FALSE(thumb->hasPicture()) << "a missing source loads nothing";
  EXPECT_EQ(thumb->toolTip(), QStringLiteral("Missing reference ") + shown.toString(QUuid::WithoutBraces).toUpper().left(8));
  VornFoundation::ViewEnvironment::remove(&m_window, GenerationViewEnvironment::assetURLResolver);
}

TEST_F(GenerationGroupViewsTest, ARecipeReferenceMadeBeforeItJoinsTheEditorsWindowDecodesThroughTheWindowsCache) {
  test::TempDir folder;
  const QString file = writePicture(folder, QStringLiteral("recipe-reference.png"), {640, 480}, QColor(160, 90, 30));
  ASSERT_FALSE(file.isEmpty());
  // The editor's own cache, which its window names; the process's cache must not be the one asked.
  std::atomic<int> decodes = 0;
  ImageThumbnailCache::Options options;
  // Counts the call and then decodes as usual, so the thumbnail gets a real picture and the test
  // can tell that it came through this cache.
  options.decoder = [&decodes](const QString& path, int maxPixels) {
    ++decodes;
    return ImageThumbnailCache::decodeThumbnail(path, maxPixels);
  };
  const std::shared_ptr<ImageThumbnailCache> editorCache = ImageThumbnailCache::create(std::move(options));
  // The window is given a plain pointer and does not own the cache. editorCache must stay alive
  // until the entry is removed at the end of the test.
  VornFoundation::ViewEnvironment::set(&m_window, GenerationViewEnvironment::imageThumbnails, editorCache.get());
  Asset asset;
  asset.id = QUuid::createUuid();
  asset.type = Asset::AssetType::image;
  asset.url = QUrl::fromLocalFile(file);
  GenerationRecipeReferenceItem item;
  item.role = QStringLiteral("Reference 1");
  item.assetID = asset.id;
  item.asset = asset;
  // As the inputs strip makes them: without a parent, then moved into the window.
  auto* thumb = place(new GenerationRecipeReferenceThumb(item));
  // Waits for the count as well as the picture: a picture from another cache would leave the count
  // at zero, and the wait would fail.
  ASSERT_TRUE(QTest::qWaitFor([&] { return thumb->hasPicture() && decodes.load() > 0; }, test::kHangMilliseconds));
  // One decode means that being built first and moved into the window afterwards does not make
  // this cache decode the file twice.
  EXPECT_EQ(decodes.load(), 1);
  EXPECT_TRUE(editorCache->contains(asset.id, std::nullopt, kReferenceThumbnailMaxPixels));
  VornFoundation::ViewEnvironment::remove(&m_window, GenerationViewEnvironment::imageThumbnails);
}

}  // namespace
}  // namespace vorn
