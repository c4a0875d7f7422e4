#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>

#include <utility>

namespace vorn {

// The application's fixed colours: a dark, warm neutral ramp for grounds and surfaces, four text levels, the
// accent, a few tints, the kind colours of canvas cards, two clip colour families and the status colours.
// Every view and control takes its colours from here (applying any extra opacity where it uses them) instead of
// writing components itself.
//
// Every member is an sRGB colour made once, on first use, and shared; any thread may read them. Opaque unless
// its comment gives an opacity. Some members are second names of another member (the comment says so): they
// return that member. A few carry equal components but are constants of their own (thumb, divider, ivory,
// success, the media and card kind colours defined by components).
namespace Palette {

// An sRGB colour from components between 0 and 1.
QColor srgb(double red, double green, double blue, double opacity = 1.0);

// `color` with its opacity multiplied by `opacity`: how a palette colour is taken "at" an opacity.
QColor withOpacity(const QColor& color, double opacity);

// The colour a hex text names: white space around it is ignored, one leading "#" is dropped, three digits are
// doubled ("fff" is "ffffff"); six hex digits (one leading "+" allowed, or a "-" before digits that are all
// zero) give an opaque sRGB colour. Any other text gives textTertiary(); the parser never fails.
QColor fromHex(QStringView text);

// Near-white; light washes on the audio, image and video card faces.
const QColor& paper();
// Neutral ramp, darkest step.
const QColor& backgroundDeep();
// Neutral ramp, step 2.
const QColor& background();
// Neutral ramp, step 3.
const QColor& surface();
// Neutral ramp, step 4.
const QColor& surfaceRaised();
// Neutral ramp, step 5.
const QColor& surfaceHighlight();
// Neutral ramp, step 6 (generation property tiles).
const QColor& surfaceStrong();
// The accent (raspberry).
const QColor& accent();
// Darker accent.
const QColor& accentDeep();
// The accent at opacity 0.12.
const QColor& accentWash();
// Blue tint.
const QColor& tintBlue();
// Darker blue.
const QColor& tintBlueDeep();
// Green tint (timeline).
const QColor& tintGreen();
// Purple tint.
const QColor& tintPurple();
// Violet tint (Text Studio, generation).
const QColor& tintViolet();
// Primary text.
const QColor& textPrimary();
// Secondary text.
const QColor& textSecondary();
// Tertiary text; also what an unreadable hex text gives.
const QColor& textTertiary();
// Faintest text.
const QColor& textQuaternary();
// Light washes on controls (over primary buttons, for one).
const QColor& highlight();
// Hairlines, dividers and outlines, mostly at a reduced opacity.
const QColor& border();
// Soft outline.
const QColor& borderSoft();
// Monitor-while-recording toggles.
const QColor& stone();
// Kind colour of video cards.
const QColor& cardKindVideo();
// Kind colour of image cards.
const QColor& cardKindImage();
// Kind colour of audio cards.
const QColor& cardKindAudio();
// Kind colour of music cards.
const QColor& cardKindMusic();
// Kind colour of text cards.
const QColor& cardKindText();
// Text card accent.
const QColor& textCardAccent();
// Blue clip family: dark fill.
const QColor& deepBlue();
// Blue clip family: edge.
const QColor& slateBlue();
// Blue clip family: light tone and label.
const QColor& paleBlue();
// Amber clip family: dark fill.
const QColor& deepBrown();
// Amber clip family: edge.
const QColor& umber();
// Amber clip family: light tone and label.
const QColor& paleAmber();
// Film grain, handheld and look strength controls.
const QColor& mediaVideo();
// Audio controls (environment, gain, volume, decay preview, track view).
const QColor& mediaAudio();
// Music media.
const QColor& mediaMusic();
// Colour adjustment panel.
const QColor& mediaImage();
// Deep teal.
const QColor& deepTeal();
// Deep raspberry.
const QColor& deepRaspberry();
// Timeline track view.
const QColor& warmGrey();
// Kind colour of sticky-note cards.
const QColor& cardKindStickyNote();
// Compact vertical fader.
const QColor& ivory();
// Success.
const QColor& success();
// Warning.
const QColor& warning();
// Danger (destructive actions).
const QColor& danger();
// Ground of timeline clips and tracks, playhead.
const QColor& timelineGround();
// Timeline view, track view and playhead.
const QColor& timelineSurface();
// Timeline view and track view.
const QColor& timelineBorder();
// Text card view and the editor canvas surface.
const QColor& cardRaised();
// Ground of the audio, image, text and video card views.
const QColor& cardGround();
// Card views, inspector pane, clips and playhead.
const QColor& selectionAccent();
// Playhead, clip views and the editor canvas.
const QColor& playheadBlue();
// Panels (a second name of background).
const QColor& panel();
// Control fills (a second name of surfaceRaised).
const QColor& controlFill();
// Raised surfaces (a second name of surfaceHighlight).
const QColor& elevated();
// Information (a second name of tintBlue).
const QColor& info();
// Muted information (a second name of tintBlueDeep).
const QColor& infoMuted();
// Deep information (a second name of deepBlue).
const QColor& infoDeep();
// Light information (a second name of paleBlue).
const QColor& infoLight();
// Faint text (a second name of textQuaternary).
const QColor& textFaint();
// Text and symbols on the accent (a second name of paper).
const QColor& onAccent();
// Orchid (a second name of tintViolet).
const QColor& orchid();
// Violet (a second name of tintPurple).
const QColor& violet();
// Orange (a second name of cardKindMusic).
const QColor& orange();
// Slider thumbs (its own constant, equal to textPrimary).
const QColor& thumb();
// Dividers (its own constant, equal to borderSoft).
const QColor& divider();
// Selection (a second name of playheadBlue).
const QColor& selection();
// Neutral switch tracks (a second name of stone).
const QColor& trackNeutral();

// Every named colour with its name, in declaration order (for the palette sheet and for tests).
const QList<std::pair<QString, QColor>>& namedColors();

}  // namespace Palette
}  // namespace vorn
