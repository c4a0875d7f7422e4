#pragma once

#include <QImage>

#include <optional>

class QIODevice;

namespace vorn {

// An HDR still picture (PQ or HLG signals, as phones and HDR exports write) taken to SDR by the mapping HDR video is
// shown with (VideoColorMapper), so that a phone's HDR photograph and its HDR clip look alike side by side; and the
// coding tags a PNG names its colours by (its cICP chunk), which Qt's PNG reader does not read. HeifPicture maps the
// stills its nclx colour box marks HDR here, PictureReader the PNGs their cICP chunk does.
namespace HdrStill {

// H.273's coding tags, as a cICP chunk or an nclx box names them.
struct CodingTags {
  int primaries = 2;
  int transfer = 2;
  // Narrow-range signals run from 16 to 235 (scaled to their depth) rather than over the whole range.
  bool fullRange = true;
  // The PNG's bits a sample, the depth the narrow range is scaled to.
  int bitsPerSample = 8;
  // The brightest light a PQ picture holds, in cd/m², as its content light level or mastering display says
  // (VideoColorMapper::contentPeakNits); 0 when the file says neither.
  double peakNits = 0;
};

// Whether the tags name PQ or HLG signals.
bool isHdr(const CodingTags& tags);

// `signals` tone-mapped to SDR in the working space: RGBA8888 tagged sRGB, alpha kept, a PQ picture's `peakNits`
// brought down to SDR white. The signals as the picture stores them, full range; null when the tags name no HDR
// transfer. A `peakNits` of 0, a picture that states none, is the peak its signals hold (signalPeakNits): a still
// holds all its pixels, so its highlights roll off from where they end, as a stated peak's do, rather than from the
// 1000 cd/m² a movie that states none is taken to reach.
QImage toneMapped(const QImage& signals, int primaries, int transfer, double peakNits = 0);
// The same for an SDR output of wider primaries than BT.709's (Display P3): RGBA32FPx4_Premultiplied, alpha kept, the
// values toneMapped() gives with the colours outside BT.709's gamut kept (VideoColorMapper::mapKeepingGamut). Tags
// of an SDR transfer in other primaries than BT.709's (an nclx colour box's Display P3) give the change of primaries
// alone, so kept; null for tags of neither.
QImage toneMappedKeepingGamut(const QImage& signals, int primaries, int transfer, double peakNits = 0);
// Whether a picture tagged with these H.273 primaries may hold colours outside BT.709's gamut.
bool primariesAreWide(int primaries);
// `signals` with their light kept, for an HDR output: RGBA32FPx4_Premultiplied tagged sRGB, opaque, in the working
// space's curve carried on past SDR white and below black, where the negative parts of colours outside BT.709's
// gamut lie (VideoColorMapper::mapKeepingLight); null when the tags name no HDR
// transfer. A PQ picture's `peakNits` (0 as for toneMapped) past `outputPeakNits`, the most an output shows (0 for no
// bound), rolls off within it.
QImage withLightKept(const QImage& signals, int primaries, int transfer, double peakNits = 0,
                     double outputPeakNits = 0);
// The brightest light a PQ picture's signals hold, in cd/m²: its pixels' brightest channel's, as a content light level
// counts it, past the brightest thousandth of its pixels, so that a hot pixel or a codec's overshoot sets nothing of
// the rest's light (read from a histogram of the levels, one pass). `signals` as the picture stores them, narrow-range
// ones as their reader widened them (`tags` say which). 0 for an HLG picture, whose peak is its display's.
double signalPeakNits(const QImage& signals, const CodingTags& tags);

// The tags of the PNG `device` holds, from its cICP chunk before its pixels, with the peak its cLLi (content light
// level) or mDCv (mastering display) chunk gives; none when it has no cICP chunk, or one that does not name RGB
// signals. As libpng does, a chunk whose checksum is wrong is ignored, and of two the first whole one stands. The
// device is left where it was.
std::optional<CodingTags> pngCodingTags(QIODevice& device);

// `picture`'s narrow-range signals of `bitsPerSample`, as its reader widened them to 16 bits, over the full range:
// RGBA64.
QImage fullRange(const QImage& picture, int bitsPerSample);

}  // namespace HdrStill

}  // namespace vorn
