/*
 * Builds the fixed colour values behind the palette and turns hex text into colours. Each base
 * colour is a function-local static filled through srgb() on its first call, so no colour depends
 * on the start-up order of other files, and a second name simply calls the function it stands for.
 * fromHex() tidies its text, hands six characters to the strict parser and falls back to
 * textTertiary() when they do not form a number. namedColors() gathers the results into one list,
 * copying each colour next to its name.
 */
#include "design/tokens/Palette.h"

#include <QString>

#include <optional>

namespace vorn::Palette {

// QColor keeps what it is given at 16 bits per component, so a value read back can differ from the
// argument in the last decimals. The casts narrow to the float parameters fromRgbF() takes in Qt
// 6.
QColor srgb(double red, double green, double blue, double opacity) {
  return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                          static_cast<float>(opacity));
}

// Works on a copy, which matters because the palette functions hand out references to shared
// constants.
QColor withOpacity(const QColor& color, double opacity) {
  QColor result = color;
  // Multiplying keeps the translucency a colour already has: borderSoft() at 0.5 ends up at 0.4 *
  // 0.5 = 0.2, not 0.5. The product has to stay between 0 and 1.
  result.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return result;
}

namespace {

// Value of one hex digit in either case, or -1 for anything else. Only the ASCII ranges count, so
// digits of other scripts are refused, which QChar's own digit test would accept.
int paletteHexDigit(QChar c) {
  if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
  if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
  return -1;
}

// Reads an unsigned base-16 number the way the stored tag colours were written: an optional "+", or a "-" that
// only a zero may follow, then at least one digit and nothing else.
std::optional<quint32> paletteParseHex(QStringView text) {
  // Remembered rather than acted on at once, because whether a minus is acceptable is known only
  // after the digits have been read.
  bool negative = false;
  if (text.startsWith(u'+') || text.startsWith(u'-')) {
    // The sign has to be read before the next line cuts it off the view.
    negative = text.front() == u'-';
    text = text.mid(1);
  }
  // Catches both an empty text and a lone sign, which would otherwise pass the loop untouched and
  // come out as 0.
  if (text.isEmpty()) return std::nullopt;
  quint64 value = 0;
  for (QChar c : text) {
    const int digit = paletteHexDigit(c);
    if (digit < 0) return std::nullopt;
    // The check below keeps the value within 32 bits before each round, so multiplying by 16 needs
    // at most 36 bits and cannot overflow the 64-bit accumulator.
    value = value * 16 + static_cast<quint64>(digit);
    // Tested after each digit rather than after the loop, so a very long text stops early instead
    // of wrapping round to a small number. Leading zeros do not count against the limit.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  // "-00000" passes as 0, while "-00001" is refused.
  if (negative && value != 0) return std::nullopt;
  return static_cast<quint32>(value);
}

}  // namespace

// Example: " #a33a52 " is trimmed and loses its "#", parses to 0xa33a52, and splits into 163, 58
// and 82, which divided by 255 give about 0.639, 0.227 and 0.322. The result is always opaque,
// since no form with alpha digits gets past the length check.
QColor fromHex(QStringView text) {
  // An owned copy is needed because the steps below change the text, while the view only points at
  // the caller's characters.
  QString hex = text.trimmed().toString();
  // Only one mark goes: "##fff" becomes "#fff", which has four characters and so ends in the
  // fallback.
  if (hex.startsWith(u'#')) hex.remove(0, 1);
  // The length is tested after the "#" is gone. Doubling works on characters, not digits, so a
  // sign in a three-character text is doubled as well: "+ab" turns into "++aabb", whose second
  // plus the parser refuses.
  if (hex.size() == 3) {
    // The array lives only in this block; the QString built from it takes its own copy of the six
    // characters.
    const QChar doubled[] = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
    hex = QString(doubled, 6);
  }
  // The count includes a sign, so "+12345" is let through with five digits and reads as 0x012345.
  if (hex.size() != 6) return textTertiary();
  const std::optional<quint32> value = paletteParseHex(hex);
  if (!value) return textTertiary();
  // Six characters hold at most 0xFFFFFF, so the top byte of the 32-bit value is zero and masking
  // three bytes loses nothing. Dividing by 255.0 maps 0 to 0 and 255 to exactly 1.
  return srgb(((*value >> 16) & 0xFF) / 255.0, ((*value >> 8) & 0xFF) / 255.0, (*value & 0xFF) / 255.0);
}

// The pattern for the base colours below: the static is initialised once even if several threads
// make the first call together, and callers share a reference to a const object.
const QColor& paper() {
  static const QColor color = srgb(0.969, 0.961, 0.949, 1);
  return color;
}

const QColor& backgroundDeep() {
  static const QColor color = srgb(0.094, 0.09, 0.086, 1);
  return color;
}

const QColor& background() {
  static const QColor color = srgb(0.118, 0.114, 0.11, 1);
  return color;
}

const QColor& surface() {
  static const QColor color = srgb(0.145, 0.141, 0.137, 1);
  return color;
}

const QColor& surfaceRaised() {
  static const QColor color = srgb(0.176, 0.169, 0.161, 1);
  return color;
}

const QColor& surfaceHighlight() {
  static const QColor color = srgb(0.231, 0.22, 0.208, 1);
  return color;
}

const QColor& surfaceStrong() {
  static const QColor color = srgb(0.29, 0.275, 0.259, 1);
  return color;
}

const QColor& accent() {
  static const QColor color = srgb(0.639, 0.227, 0.322, 1);
  return color;
}

const QColor& accentDeep() {
  static const QColor color = srgb(0.478, 0.169, 0.239, 1);
  return color;
}

// Repeats the components of accent() instead of deriving from it, so a change to the accent has to
// be made here too.
const QColor& accentWash() {
  static const QColor color = srgb(0.639, 0.227, 0.322, 0.12);
  return color;
}

const QColor& tintBlue() {
  static const QColor color = srgb(0.353, 0.541, 0.71, 1);
  return color;
}

const QColor& tintBlueDeep() {
  static const QColor color = srgb(0.239, 0.416, 0.561, 1);
  return color;
}

// cardKindImage() and success() hold the same three components in constants of their own; changing
// this one leaves them as they are.
const QColor& tintGreen() {
  static const QColor color = srgb(0.365, 0.678, 0.459, 1);
  return color;
}

const QColor& tintPurple() {
  static const QColor color = srgb(0.541, 0.471, 0.722, 1);
  return color;
}

const QColor& tintViolet() {
  static const QColor color = srgb(0.706, 0.416, 0.796, 1);
  return color;
}

const QColor& textPrimary() {
  static const QColor color = srgb(0.929, 0.91, 0.878, 1);
  return color;
}

const QColor& textSecondary() {
  static const QColor color = srgb(0.725, 0.694, 0.655, 1);
  return color;
}

// Also the fallback of fromHex(), so a new value here changes how unreadable colour texts are
// drawn.
const QColor& textTertiary() {
  static const QColor color = srgb(0.51, 0.478, 0.447, 1);
  return color;
}

const QColor& textQuaternary() {
  static const QColor color = srgb(0.353, 0.329, 0.31, 1);
  return color;
}

const QColor& highlight() { return paper(); }

const QColor& border() {
  static const QColor color = srgb(0.275, 0.255, 0.239, 1);
  return color;
}

// Same components as border() at opacity 0.4, written out separately, so the two must be kept in
// step by hand.
const QColor& borderSoft() {
  static const QColor color = srgb(0.275, 0.255, 0.239, 0.4);
  return color;
}

const QColor& stone() {
  static const QColor color = srgb(0.431, 0.396, 0.357, 1);
  return color;
}

const QColor& cardKindVideo() {
  static const QColor color = srgb(0.541, 0.471, 0.722, 1);
  return color;
}

const QColor& cardKindImage() {
  static const QColor color = srgb(0.365, 0.678, 0.459, 1);
  return color;
}

// Shares its constant with info() and, through mediaAudio(), with the audio controls: a new
// tintBlue() moves all of them.
const QColor& cardKindAudio() { return tintBlue(); }

const QColor& cardKindMusic() {
  static const QColor color = srgb(0.831, 0.529, 0.227, 1);
  return color;
}

// Follows the primary text colour, so a change to textPrimary() recolours text cards as well.
const QColor& cardKindText() { return textPrimary(); }

const QColor& textCardAccent() {
  static const QColor color = srgb(0.706, 0.416, 0.796, 1);
  return color;
}

const QColor& deepBlue() {
  static const QColor color = srgb(0.125, 0.22, 0.294, 1);
  return color;
}

const QColor& slateBlue() {
  static const QColor color = srgb(0.157, 0.278, 0.38, 1);
  return color;
}

const QColor& paleBlue() {
  static const QColor color = srgb(0.616, 0.776, 0.906, 1);
  return color;
}

const QColor& deepBrown() {
  static const QColor color = srgb(0.29, 0.173, 0.09, 1);
  return color;
}

const QColor& umber() {
  static const QColor color = srgb(0.353, 0.208, 0.106, 1);
  return color;
}

const QColor& paleAmber() {
  static const QColor color = srgb(0.937, 0.722, 0.443, 1);
  return color;
}

// Goes by way of the card kind colour rather than tintPurple(), which has equal components now but
// is a separate constant.
const QColor& mediaVideo() { return cardKindVideo(); }

const QColor& mediaAudio() { return cardKindAudio(); }

const QColor& mediaMusic() { return cardKindMusic(); }

const QColor& mediaImage() { return cardKindImage(); }

const QColor& deepTeal() {
  static const QColor color = srgb(0.114, 0.322, 0.282, 1);
  return color;
}

const QColor& deepRaspberry() {
  static const QColor color = srgb(0.439, 0.133, 0.231, 1);
  return color;
}

const QColor& warmGrey() {
  static const QColor color = srgb(0.435, 0.431, 0.408, 1);
  return color;
}

const QColor& cardKindStickyNote() {
  static const QColor color = srgb(0.961, 0.812, 0.267, 1);
  return color;
}

const QColor& ivory() {
  static const QColor color = srgb(0.929, 0.91, 0.878, 1);
  return color;
}

const QColor& success() {
  static const QColor color = srgb(0.365, 0.678, 0.459, 1);
  return color;
}

const QColor& warning() {
  static const QColor color = srgb(0.82, 0.62, 0.28, 1);
  return color;
}

const QColor& danger() {
  static const QColor color = srgb(0.843, 0.345, 0.31, 1);
  return color;
}

const QColor& timelineGround() { return backgroundDeep(); }

const QColor& timelineSurface() { return surface(); }

const QColor& timelineBorder() { return border(); }

const QColor& cardRaised() { return surfaceRaised(); }

const QColor& cardGround() { return backgroundDeep(); }

// Not to be confused with selection() further down: this one is the accent, that one is
// playheadBlue().
const QColor& selectionAccent() { return accent(); }

// Written as 8-bit steps over 255, so it equals fromHex() of "4d9dff": 77 is 0x4d and 157 is 0x9d.
const QColor& playheadBlue() {
  static const QColor color = srgb(77.0 / 255.0, 157.0 / 255.0, 1, 1);
  return color;
}

const QColor& panel() { return background(); }

const QColor& controlFill() { return surfaceRaised(); }

const QColor& elevated() { return surfaceHighlight(); }

const QColor& info() { return tintBlue(); }

const QColor& infoMuted() { return tintBlueDeep(); }

const QColor& infoDeep() { return deepBlue(); }

const QColor& infoLight() { return paleBlue(); }

const QColor& textFaint() { return textQuaternary(); }

const QColor& onAccent() { return paper(); }

const QColor& orchid() { return tintViolet(); }

const QColor& violet() { return tintPurple(); }

// Tied to the music card colour, so the two cannot be changed apart without giving this one its
// own constant.
const QColor& orange() { return cardKindMusic(); }

const QColor& thumb() {
  static const QColor color = srgb(0.929, 0.91, 0.878, 1);
  return color;
}

const QColor& divider() {
  static const QColor color = srgb(0.275, 0.255, 0.239, 0.4);
  return color;
}

const QColor& selection() { return playheadBlue(); }

const QColor& trackNeutral() { return stone(); }

// Nothing links this list to the functions above, so a new colour has to be added here by hand.
// Second names have entries of their own, which means equal colours occur more than once and a
// lookup by colour would not be unique.
const QList<std::pair<QString, QColor>>& namedColors() {
  // Built on the first call, which also creates the listed colours that nobody has asked for yet.
  // The entries are copies, not references to the shared constants.
  static const QList<std::pair<QString, QColor>> colors = {
      {QStringLiteral("paper"), paper()},
      {QStringLiteral("backgroundDeep"), backgroundDeep()},
      {QStringLiteral("background"), background()},
      {QStringLiteral("surface"), surface()},
      {QStringLiteral("surfaceRaised"), surfaceRaised()},
      {QStringLiteral("surfaceHighlight"), surfaceHighlight()},
      {QStringLiteral("surfaceStrong"), surfaceStrong()},
      {QStringLiteral("accent"), accent()},
      {QStringLiteral("accentDeep"), accentDeep()},
      {QStringLiteral("accentWash"), accentWash()},
      {QStringLiteral("tintBlue"), tintBlue()},
      {QStringLiteral("tintBlueDeep"), tintBlueDeep()},
      {QStringLiteral("tintGreen"), tintGreen()},
      {QStringLiteral("tintPurple"), tintPurple()},
      {QStringLiteral("tintViolet"), tintViolet()},
      {QStringLiteral("textPrimary"), textPrimary()},
      {QStringLiteral("textSecondary"), textSecondary()},
      {QStringLiteral("textTertiary"), textTertiary()},
      {QStringLiteral("textQuaternary"), textQuaternary()},
      {QStringLiteral("highlight"), highlight()},
      {QStringLiteral("border"), border()},
      {QStringLiteral("borderSoft"), borderSoft()},
      {QStringLiteral("stone"), stone()},
      {QStringLiteral("cardKindVideo"), cardKindVideo()},
      {QStringLiteral("cardKindImage"), cardKindImage()},
      {QStringLiteral("cardKindAudio"), cardKindAudio()},
      {QStringLiteral("cardKindMusic"), cardKindMusic()},
      {QStringLiteral("cardKindText"), cardKindText()},
      {QStringLiteral("textCardAccent"), textCardAccent()},
      {QStringLiteral("deepBlue"), deepBlue()},
      {QStringLiteral("slateBlue"), slateBlue()},
      {QStringLiteral("paleBlue"), paleBlue()},
      {QStringLiteral("deepBrown"), deepBrown()},
      {QStringLiteral("umber"), umber()},
      {QStringLiteral("paleAmber"), paleAmber()},
      {QStringLiteral("mediaVideo"), mediaVideo()},
      {QStringLiteral("mediaAudio"), mediaAudio()},
      {QStringLiteral("mediaMusic"), mediaMusic()},
      {QStringLiteral("mediaImage"), mediaImage()},
      {QStringLiteral("deepTeal"), deepTeal()},
      {QStringLiteral("deepRaspberry"), deepRaspberry()},
      {QStringLiteral("warmGrey"), warmGrey()},
      {QStringLiteral("cardKindStickyNote"), cardKindStickyNote()},
      {QStringLiteral("ivory"), ivory()},
      {QStringLiteral("success"), success()},
      {QStringLiteral("warning"), warning()},
      {QStringLiteral("danger"), danger()},
      {QStringLiteral("timelineGround"), timelineGround()},
      {QStringLiteral("timelineSurface"), timelineSurface()},
      {QStringLiteral("timelineBorder"), timelineBorder()},
      {QStringLiteral("cardRaised"), cardRaised()},
      {QStringLiteral("cardGround"), cardGround()},
      {QStringLiteral("selectionAccent"), selectionAccent()},
      {QStringLiteral("playheadBlue"), playheadBlue()},
      {QStringLiteral("panel"), panel()},
      {QStringLiteral("controlFill"), controlFill()},
      {QStringLiteral("elevated"), elevated()},
      {QStringLiteral("info"), info()},
      {QStringLiteral("infoMuted"), infoMuted()},
      {QStringLiteral("infoDeep"), infoDeep()},
      {QStringLiteral("infoLight"), infoLight()},
      {QStringLiteral("textFaint"), textFaint()},
      {QStringLiteral("onAccent"), onAccent()},
      {QStringLiteral("orchid"), orchid()},
      {QStringLiteral("violet"), violet()},
      {QStringLiteral("orange"), orange()},
      {QStringLiteral("thumb"), thumb()},
      {QStringLiteral("divider"), divider()},
      {QStringLiteral("selection"), selection()},
      {QStringLiteral("trackNeutral"), trackNeutral()},
  };
  return colors;
}

}  // namespace vorn::Palette
