// The sticky-note, text and video card faces in their states.
#include "DesignGallery.h"
#include "canvas/cards/StickyNoteCardView.h"
#include "canvas/cards/TextCardView.h"
#include "canvas/cards/VideoCardView.h"
#include "editor/CanvasEnvironment.h"
#include "modifiers/ModifierRegistry.h"
#include "modifiers/text/TextStyleModifier.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

namespace vorn {
namespace {

// Used twice and meant to agree: the note and text builders multiply world sizes by it, and the
// environment reports it to the faces as their render scale. A 180 by 180 note becomes 270 by 270
// pixels.
constexpr double kNoteFaceScale = 1.5;
// Added on all four sides, so the 270-pixel note sits in a 310-pixel host.
constexpr int kNoteFaceMargin = 20;

// Some entries fill this by position, as in `{true, false, true}`, so reordering the members would
// silently change what those pictures show.
struct NoteFaceEnvironment {
  bool isPanning = false;
  bool suppressChrome = false;
  bool showCaptions = true;
};

// The frames call this in their constructors, before any face is created as their child, so a face
// can find the environment from the start.
void installNoteFaceEnvironment(QWidget* host, const NoteFaceEnvironment& setting) {
  CanvasEnvironment environment;
  environment.canvasCardRenderScale = kNoteFaceScale;
  environment.canvasIsPanning = setting.isPanning;
  environment.canvasSuppressSnapshotChrome = setting.suppressChrome;
  environment.canvasShowCaptions = setting.showCaptions;
  // Answers with the same asset whatever id is asked for, so cards built without an asset id get
  // one too. Its name serves the picture of a video card that has no label. Read as seconds, 754
  // is 12:34.
  environment.assetResolver = [](const QUuid&) {
    Asset asset;
    asset.name = QStringLiteral("harbour-timelapse.mov");
    asset.duration = 754;
    return std::optional<Asset>(asset);
  };
  CanvasEnvironment::install(host, environment);
}

// A host with room around a face for its shadows; the face paints through its own routine.
template <typename Face>
class NoteFaceFrame : public QWidget {
 public:
  // The size passed in is that of the face alone, in pixels and already scaled; the margins are
  // added here.
  NoteFaceFrame(const QString& name, QSize faceSize, const NoteFaceEnvironment& setting = {}) {
    setObjectName(name);
    m_size = faceSize + QSize(2 * kNoteFaceMargin, 2 * kNoteFaceMargin);
    resize(m_size);
    installNoteFaceEnvironment(this, setting);
  }
  // Empty while the frame is being constructed, because the face takes the frame as its parent and
  // can only be made afterwards. The builders fill it in, and as a child widget it is deleted with
  // the frame.
  Face* face = nullptr;
  QSize sizeHint() const override { return m_size; }

 protected:
  // The face widget is hidden, so it never paints by itself; this calls its drawing routine
  // directly with the area inside the margins. The area follows the current size: a 310-pixel
  // frame gives a 270-pixel face at (20, 20), and a resized frame gives a larger or smaller one.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (face) {
      face->paintFace(painter, QRectF(kNoteFaceMargin, kNoteFaceMargin, width() - 2 * kNoteFaceMargin,
                                      height() - 2 * kNoteFaceMargin));
    }
  }

 private:
  QSize m_size;
};

// The live sticky note itself (with its editor while editing), placed in a host with room for its shadows.
class NoteEditingFrame : public QWidget {
 public:
  // Takes the options by value and moves them into the note, which stays visible and works as a
  // real child widget, unlike the hidden faces in `NoteFaceFrame`.
  NoteEditingFrame(const QString& name, StickyNoteFaceOptions options, QSize faceSize) {
    setObjectName(name);
    m_size = faceSize + QSize(2 * kNoteFaceMargin, 2 * kNoteFaceMargin);
    resize(m_size);
    installNoteFaceEnvironment(this, {});
    auto* note = new StickyNoteCardView(std::move(options), this);
    // The geometry is fixed once here, so resizing the host later does not move or scale the note.
    note->setGeometry(QRect(QPoint(kNoteFaceMargin, kNoteFaceMargin), faceSize));
  }
  QSize sizeHint() const override { return m_size; }

 private:
  QSize m_size;
};

// `text` keeps apart a note with no text at all (nullopt) and one whose text is an empty string;
// the "placeholder" and "editing-empty" entries depend on that difference.
CanvasCard galleryNote(std::optional<QString> text) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.kind = CardKind::stickyNote;
  card.label = QStringLiteral("Note");
  card.worldSize = {180, 180};
  card.metadata.scriptText = std::move(text);
  return card;
}

QWidget* buildNote(const QString& name, std::optional<QString> text, bool selected, bool hovered,
                   NoteFaceEnvironment setting = {}, bool rightAligned = false) {
  StickyNoteFaceOptions options;
  options.card = galleryNote(std::move(text));
  if (rightAligned) {
    // The built-in kinds are registered before the style modifier is made, so the kind is known by
    // the time the face looks at the card's modifiers. This runs for each styled note that is
    // built.
    ModifierRegistry::registerBuiltIns();
    Modifier style = TextStyleModifier::shared().makeModifier();
    style.parameters.setValue(QStringLiteral("alignment"), ModifierValue::makeString(QStringLiteral("Right")));
    style.parameters.setValue(QStringLiteral("bold"), ModifierValue::makeBool(true));
    // Replaces the card's whole modifier list, leaving the text style as its only modifier.
    options.card.modifiers = {style};
  }
  options.isSelected = selected;
  options.isHovered = hovered;
  // Has to be worked out before `options` is moved into the view below. The cast drops any
  // fraction, which changes nothing for 180 * 1.5 = 270.
  const QSize size(static_cast<int>(options.card.worldSize.width * kNoteFaceScale),
                   static_cast<int>(options.card.worldSize.height * kNoteFaceScale));
  auto* frame = new NoteFaceFrame<StickyNoteCardView>(name, size, setting);
  frame->face = new StickyNoteCardView(std::move(options), frame);
  // Hidden so that the note is drawn once, by the frame, and not a second time as a child widget
  // on top.
  frame->face->hide();
  return frame;
}

QWidget* buildEditingNote(const QString& name, std::optional<QString> text) {
  StickyNoteFaceOptions options;
  options.card = galleryNote(std::move(text));
  // Editing is always paired with selection here, so these pictures show both looks together.
  options.isEditing = true;
  options.isSelected = true;
  const QSize size(static_cast<int>(options.card.worldSize.width * kNoteFaceScale),
                   static_cast<int>(options.card.worldSize.height * kNoteFaceScale));
  return new NoteEditingFrame(name, std::move(options), size);
}

QWidget* buildTextFace(const QString& name, std::optional<QString> text, bool selected, bool hovered, int versions = 0,
                       QSizeF worldSize = {300, 220}, bool suppressChrome = false) {
  TextCardFaceOptions options;
  options.card.id = QUuid::createUuid();
  options.card.kind = CardKind::text;
  options.card.label = QStringLiteral("Scene 4 — voice-over draft");
  options.card.worldSize = {worldSize.width(), worldSize.height()};
  options.card.metadata.scriptText = std::move(text);
  // Makes that many default-constructed versions: only their number matters to the picture, not
  // what they hold. With 0 the list is left as the card has it.
  if (versions > 0) options.card.metadata.textVersions = QList<TextCardVersion>(versions);
  options.isSelected = selected;
  options.isHovered = hovered;
  // The default 300 by 220 becomes 450 by 330 pixels, and the small card of 180 by 70 becomes 270
  // by 105.
  const QSize size(static_cast<int>(worldSize.width() * kNoteFaceScale),
                   static_cast<int>(worldSize.height() * kNoteFaceScale));
  // Only the chrome setting can be changed from outside; panning stays off and captions stay on.
  NoteFaceEnvironment setting;
  setting.suppressChrome = suppressChrome;
  auto* frame = new NoteFaceFrame<TextCardView>(name, size, setting);
  frame->face = new TextCardView(std::move(options), frame);
  frame->face->hide();
  return frame;
}

QImage galleryPoster() {
  // A new QImage starts with undefined pixels, so the gradient below has to cover the whole
  // rectangle before anything else is painted.
  QImage image(854, 480, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient water(0, 0, 0, 480);
  water.setColorAt(0, QColor(40, 90, 150));
  water.setColorAt(0.55, QColor(240, 190, 120));
  water.setColorAt(1, QColor(20, 40, 70));
  painter.fillRect(image.rect(), water);
  // The dark band runs from y = 330 to the bottom edge at 480. The light tower starts at 220 and
  // is 110 high, so its foot meets the band exactly at 330.
  painter.fillRect(QRect(0, 330, 854, 150), QColor(25, 35, 60));
  painter.fillRect(QRect(520, 220, 40, 110), QColor(230, 230, 220));
  return image;
}

// An empty `label` is meaningful: it leaves the card without a title of its own. Without a poster
// the snapshot stays unset, which gives the placeholder picture.
QWidget* buildVideoFace(const QString& name, bool withPoster, bool selected, bool hovered, QString label,
                        NoteFaceEnvironment setting = {}) {
  VideoCardFaceOptions options;
  options.card.id = QUuid::createUuid();
  options.card.kind = CardKind::video;
  options.card.label = std::move(label);
  options.isSelected = selected;
  options.isHovered = hovered;
  if (withPoster) options.snapshotThumbnail = galleryPoster();
  // This size is in final pixels and is not multiplied by the face scale, unlike the note and text
  // sizes, so the frame comes to 400 by 300.
  auto* frame = new NoteFaceFrame<VideoCardView>(name, QSize(360, 260), setting);
  frame->face = new VideoCardView(std::move(options), frame);
  frame->face->hide();
  return frame;
}

// The factories run after this function has returned, so they capture the names and texts by
// value; capturing by reference would leave them pointing at dead locals.
void addNoteTextVideoFaces(QList<DesignGallery::Entry>& entries) {
  const QString shotList = QStringLiteral("Shot list:\nharbour at dawn, gulls, the ferry leaving");
  const QString sticky = QStringLiteral("sticky-note-card");
  entries.append({sticky, QStringLiteral("idle"), [=] { return buildNote(sticky, shotList, false, false); }, {}});
  entries.append(
      {sticky, QStringLiteral("placeholder"), [=] { return buildNote(sticky, std::nullopt, false, false); }, {}});
  entries.append({sticky,
                  QStringLiteral("hovered"),
                  [=] { return buildNote(sticky, QStringLiteral("Call Ana"), false, true); },
                  {}});
  entries.append({sticky, QStringLiteral("selected"), [=] { return buildNote(sticky, shotList, true, false); }, {}});
  entries.append({sticky,
                  QStringLiteral("selected-while-panning"),
                  [=] {
                    // Differs from the "selected" entry in the panning flag alone, so any
                    // difference between the two pictures comes from panning.
                    return buildNote(sticky, shotList, true, false, NoteFaceEnvironment{true, false, true});
                  },
                  {}});
  entries.append({sticky,
                  QStringLiteral("snapshot-chrome-suppressed"),
                  [=] {
                    return buildNote(sticky, shotList, true, false, NoteFaceEnvironment{false, true, true});
                  },
                  {}});
  entries.append({sticky,
                  QStringLiteral("right-aligned-bold-style"),
                  [=] { return buildNote(sticky, QStringLiteral("Ends on a wide shot"), false, false, {}, true); },
                  {}});
  entries.append({sticky, QStringLiteral("editing"), [=] { return buildEditingNote(sticky, shotList); }, {}});
  // `QString()` here becomes a present but empty text, not a missing one, so the editor opens on
  // an empty string.
  entries.append({sticky, QStringLiteral("editing-empty"), [=] { return buildEditingNote(sticky, QString()); }, {}});

  const QString text = QStringLiteral("text-card");
  const QString draft = QStringLiteral(
      "# Opening\n\nThe harbour wakes before the town does. **Gulls** first, then the ferry's horn.\n\n- wide shot\n- "
      "close on the ropes");
  entries.append(
      {text, QStringLiteral("idle-two-versions"), [=] { return buildTextFace(text, draft, false, false, 2); }, {}});
  entries.append({text, QStringLiteral("selected"), [=] { return buildTextFace(text, draft, true, false); }, {}});
  entries.append({text, QStringLiteral("hovered"), [=] { return buildTextFace(text, draft, false, true); }, {}});
  entries.append(
      {text, QStringLiteral("empty-placeholder"), [=] { return buildTextFace(text, QString(), false, false); }, {}});
  entries.append({text,
                  QStringLiteral("too-small-for-raster"),
                  [=] {
                    // The version count is written out as 0 only to reach the size argument after
                    // it.
                    return buildTextFace(text, draft, false, false, 0, {180, 70});
                  },
                  {}});
  entries.append({text,
                  QStringLiteral("snapshot-chrome-suppressed"),
                  [=] {
                    // Repeats the default count and size to reach the last argument. The card is
                    // selected so that there is chrome for the setting to suppress.
                    return buildTextFace(text, draft, true, false, 0, {300, 220}, true);
                  },
                  {}});

  const QString video = QStringLiteral("video-card");
  const QString title = QStringLiteral("Harbour timelapse, morning");
  entries.append(
      {video, QStringLiteral("poster"), [=] { return buildVideoFace(video, true, false, false, title); }, {}});
  entries.append(
      {video, QStringLiteral("selected"), [=] { return buildVideoFace(video, true, true, false, title); }, {}});
  entries.append({video,
                  QStringLiteral("hovered-placeholder"),
                  [=] { return buildVideoFace(video, false, false, true, title); },
                  {}});
  // With no label on the card, the only name left to show is the one from the environment's asset
  // resolver.
  entries.append({video,
                  QStringLiteral("asset-name-title"),
                  [=] { return buildVideoFace(video, true, false, false, QString()); },
                  {}});
  entries.append({video,
                  QStringLiteral("long-title-captions-off"),
                  [=] {
                    // Combines two conditions in one picture: a title too long for the 360-pixel
                    // face and captions switched off, with panning and chrome suppression left at
                    // their defaults.
                    return buildVideoFace(video, true, false, false,
                                          QStringLiteral("A very long title for the harbour timelapse shot at dawn"),
                                          NoteFaceEnvironment{false, false, false});
                  },
                  {}});
}

// Registration happens as this constant is initialised, so the builder above needs no other
// caller.
const bool noteTextVideoFacesRegistered =
    DesignGallery::addSection(QStringLiteral("61-note-text-video-faces"), &addNoteTextVideoFaces);

}  // namespace
}  // namespace vorn
