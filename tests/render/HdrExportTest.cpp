// An HDR export of HDR sources holds their light: what a PQ or HLG export writes, read back through the standards'
// curves, against the cd/m² of the pictures and movies it was made from.

#include "ExportTestSupport.h"
#include "TimelineFixtures.h"
#include "mediasupport/HdrReference.h"
#include "mediasupport/TestClip.h"
#include "mediasupport/TestDng.h"
#include "mediasupport/TestPicture.h"
#include "mediasupport/TestProfile.h"
#include "render/export/ExportEngine.h"
#include "render/export/TimelineExport.h"
#include "render/frame/StillPictureCache.h"
#include "support/TempDir.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPoint>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;
using test::makeTimeline;
using test::makeTrack;

constexpr QSize kBandSize(128, 32);
constexpr int kBlock = 16;
// The band's blocks, left to right: HDR reference white and highlights above it, to near the 1000 cd/m² the HLG
// display peaks at.
constexpr std::array<double, 8> kBandNits{203, 300, 400, 500, 600, 700, 800, 920};
constexpr int kBt2020Primaries = 9, kPqTransfer = 16;
// The PQ movies' frames, a second of them.
constexpr int kMovieFrames = 12;

// A ramp of highlights past what an HLG display shows, up to 4000 cd/m², as grading monitors reach.
constexpr std::array<double, 8> kRampNits{500, 1000, 1500, 2000, 2500, 3000, 3500, 4000};
// Levels below SDR white, a shadow's to a lamp-lit wall's, then white and a highlight.
constexpr std::array<double, 8> kDimNits{5, 25, 44, 84, 120, 160, 203, 400};

double blockNitsAt(const std::array<double, 8>& blocks, int x) {
  return blocks[std::size_t(std::min(x / kBlock, int(blocks.size()) - 1))];
}
double meanOf(const std::array<double, 8>& blocks) {
  double sum = 0;
  for (const double nits : blocks) sum += nits;
  return sum / double(blocks.size());
}

// The light a 10-bit narrow-range luma code of a grey shows, by the export's transfer: ST 2084's EOTF, or HLG's
// inverse OETF and its OOTF on a 1000 cd/m² display (a grey's luminance is its channels').
double nitsOfLuma(int luma, ExportColorSpace space) {
  const double signal = std::clamp((luma - 64) / 876.0, 0.0, 1.0);
  if (space == ExportColorSpace::rec2020PQ) return test::pqEotf(signal);
  return 1000.0 * std::pow(test::hlgInverseOetf(signal), 1.2);
}

class HdrExportTest : public ::testing::Test {
 protected:
  // The band as a 16-bit PQ PNG, its cICP chunk naming BT.2020 and PQ.
  QString pqStill() { return pqBlocks(kBandNits, 0, QStringLiteral("band-pq.png")); }
  // The levels below white so; its peak, 400 cd/m², stated.
  QString pqDim() { return pqBlocks(kDimNits, 400, QStringLiteral("dim-pq.png")); }
  // The ramp to 4000 cd/m² so, its cLLi chunk naming its peak.
  QString pqRamp() { return pqBlocks(kRampNits, 4000, QStringLiteral("ramp-pq.png")); }
  // The same ramp stating no peak.
  QString pqRampStatingNoPeak() { return pqBlocks(kRampNits, 0, QStringLiteral("ramp-pq-unstated.png")); }

  // The band so with one pixel at PQ's 10,000 cd/m² in its first block, as a camera's hot pixel or a stray sample.
  QString pqStillWithAHotPixel() {
    return pqBlocks(kBandNits, 0, QStringLiteral("band-pq-hot.png"), QPoint(kBlock / 2, kBandSize.height() / 4));
  }

  // The band as a 10-bit HEIC whose PQ and BT.2020 tags are in its coded HEVC stream alone, without a colour box, as
  // libheif writes one by default and some phones write their HDR pictures.
  QString pqStreamTaggedHeic() {
    return pqBlocks(kBandNits, 0, QStringLiteral("band-pq.heic"), std::nullopt, test::TestPictureFormat::heic10, true);
  }

  QString pqBlocks(const std::array<double, 8>& blocks, int contentLightLevel, const QString& name,
                   std::optional<QPoint> hotPixel = std::nullopt,
                   test::TestPictureFormat format = test::TestPictureFormat::png16, bool tagsInStreamOnly = false) {
    QImage band(kBandSize, QImage::Format_RGBX64);
    for (int y = 0; y < kBandSize.height(); ++y) {
      auto* row = reinterpret_cast<std::uint16_t*>(band.scanLine(y));
      for (int x = 0; x < kBandSize.width(); ++x) {
        const auto code = std::uint16_t(std::lround(test::pqInverseEotf(blockNitsAt(blocks, x)) * 65535.0));
        row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = code;
        row[x * 4 + 3] = 0xFFFF;
      }
    }
    if (hotPixel) {
      auto* hot = reinterpret_cast<std::uint16_t*>(band.scanLine(hotPixel->y())) + hotPixel->x() * 4;
      hot[0] = hot[1] = hot[2] = 0xFFFF;
    }
    const QString path = m_dir.path(name);
    EXPECT_EQ(test::writeTestPicture(path, band, format, 1,
                                     {{}, kBt2020Primaries, kPqTransfer, false, contentLightLevel, tagsInStreamOnly}),
              QString());
    return path;
  }

  // The band as a 10-bit PQ HEVC movie; empty when this FFmpeg has no HEVC encoder.
  QString pqMovie() { return pqBlocksMovie(kBandNits, 0, QStringLiteral("band-pq.mov")); }
  QString pqDimMovie() { return pqBlocksMovie(kDimNits, 400, QStringLiteral("dim-pq.mov")); }
  // The ramp to 4000 cd/m² so, its static metadata naming its peak.
  QString pqRampMovie() { return pqBlocksMovie(kRampNits, 4000, QStringLiteral("ramp-pq.mov")); }

  QString pqBlocksMovie(const std::array<double, 8>& blocks, int contentLightLevel, const QString& name) {
    test::TestClipRecipe desc;
    desc.codec = QStringLiteral("libx265");
    if (!test::hasEncoder(desc.codec)) return {};
    desc.size = kBandSize;
    desc.frameCount = kMovieFrames;
    desc.framesPerSecond = kMovieFrames;
    // Without reordered frames: x265 then hands the muxer every packet with its time.
    desc.bFrames = 0;
    desc.bitDepth = 10;
    desc.transfer = test::TestClipRecipe::Transfer::pq;
    desc.contentLightLevel = contentLightLevel;
    desc.pixelCodes = [blocks](int, int x, int) {
      return std::array<int, 3>{int(std::lround(64 + 876 * test::pqInverseEotf(blockNitsAt(blocks, x)))), 512, 512};
    };
    const QString path = m_dir.path(name);
    EXPECT_EQ(test::writeTestClip(path, desc), QString());
    return path;
  }

  // An SDR picture of white, which an HDR export places at HDR reference white.
  QString sdrWhite() {
    QImage white(kBandSize, QImage::Format_RGB32);
    white.fill(Qt::white);
    const QString path = m_dir.path(QStringLiteral("white.png"));
    EXPECT_TRUE(white.save(path));
    return path;
  }

  // An SDR picture of greys (16-bit sRGB, untagged), each block the light of `blocks` with SDR white at HDR reference
  // white, none brighter than white.
  QString sdrGreys(const std::array<double, 8>& blocks) {
    QImage greys(kBandSize, QImage::Format_RGBX64);
    for (int y = 0; y < kBandSize.height(); ++y) {
      auto* row = reinterpret_cast<std::uint16_t*>(greys.scanLine(y));
      for (int x = 0; x < kBandSize.width(); ++x) {
        const double light = std::min(blockNitsAt(blocks, x) / test::kReferenceWhiteNits, 1.0);
        const double code = light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
        row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = std::uint16_t(std::lround(code * 65535.0));
        row[x * 4 + 3] = 0xFFFF;
      }
    }
    const QString path = m_dir.path(QStringLiteral("greys.png"));
    EXPECT_TRUE(greys.save(path));
    return path;
  }

  // The light of the file's band, block by block (HLG's on its reference display), against `wanted`: within
  // `tolerance` of each; what was read.
  static QString expectBand(const QString& path, ExportColorSpace space, const std::array<double, 8>& wanted,
                            double tolerance) {
    QStringList band;
    for (int block = 0; block < int(wanted.size()); ++block) {
      const int luma = test::firstFrameLuma(path, block * kBlock + kBlock / 2, kBandSize.height() / 2);
      EXPECT_GE(luma, 0);
      const double nits = nitsOfLuma(luma, space);
      band << QString::number(nits, 'f', 1);
      EXPECT_NEAR(nits / wanted[std::size_t(block)], 1.0, tolerance)
          << "block " << block << ": " << nits << " cd/m² for " << wanted[std::size_t(block)];
    }
    return band.join(QStringLiteral(", "));
  }

  // Exports a second of `source` (a picture or a movie) in `space` as 10-bit HEVC; the written file.
  // The clip graded with `modifiers`.
  QString exported(const QString& source, bool picture, ExportColorSpace space, QSize frame = kBandSize,
                   const QList<Modifier>& modifiers = {}) {
    m_paths.insert(fixedId(1001), source);
    const Timeline timeline = [&] {
      Timeline made =
          makeTimeline({makeTrack(1, Track::TrackType::video,
                                  {makeClip(1, 0, 1, ClipKind::media, picture ? CardKind::image : CardKind::video)})});
      made.settings.resolution = {frame.width(), frame.height()};
      made.tracks[0].clips[0].modifiers = modifiers;
      return made;
    }();
    ExportOptions options;
    options.useNativeAssetSize = true;
    options.nativeAssetSize = QSizeF(frame);
    options.encoding = ExportEncoding::hevc;
    options.container = ExportContainer::mov;
    options.colorSpace = space;
    options.writeHDRMetadata = isHDR(space);
    options.bitDepth = ExportBitDepth::ten;
    TimelineExport movie(timeline, options, [paths = m_paths](const QUuid& id) -> std::optional<QUrl> {
      if (!paths.contains(id)) return std::nullopt;
      return QUrl::fromLocalFile(paths.value(id));
    });
    const QString path = m_dir.path(QStringLiteral("out-%1.mov").arg(m_made++));
    ExportEngine::run(movie.request(path));
    return path;
  }

  // Exports `source` (a picture or a movie) as a still at its first frame: `format` with the colour `profile`; the
  // written file.
  QString exportedStill(const QString& source, bool picture, ExportImageFormat format,
                        ExportImageColorProfile profile) {
    m_paths.insert(fixedId(1001), source);
    Timeline timeline =
        makeTimeline({makeTrack(1, Track::TrackType::video,
                                {makeClip(1, 0, 1, ClipKind::media, picture ? CardKind::image : CardKind::video)})});
    timeline.settings.resolution = {kBandSize.width(), kBandSize.height()};
    ExportOptions options;
    options.outputType = ExportOutputType::image;
    options.useNativeAssetSize = true;
    options.nativeAssetSize = QSizeF(kBandSize);
    options.playheadTime = 0.0;
    options.image = {format, profile, false};
    TimelineExport still(timeline, options, [paths = m_paths](const QUuid& id) -> std::optional<QUrl> {
      if (!paths.contains(id)) return std::nullopt;
      return QUrl::fromLocalFile(paths.value(id));
    });
    const QString path =
        m_dir.path(QStringLiteral("still-%1.%2")
                       .arg(m_made++)
                       .arg(format == ExportImageFormat::tiff16 ? QStringLiteral("tif") : QStringLiteral("png")));
    ExportEngine::run(still.request(path));
    return path;
  }

  test::TempDir m_dir;
  QHash<QUuid, QString> m_paths;
  int m_made = 0;
};

// A PQ still and a PQ movie of a band from 203 to 920 cd/m², exported as Rec. 2020 PQ or HLG, 10-bit HEVC: the file's
// band shows the source's cd/m² within a few percent, as the standards' curves read it back, and an SDR picture's
// white is HDR reference white, 203 cd/m². Tone-mapped to SDR as it was read, the band was flat near 203 cd/m².
TEST_F(HdrExportTest, AnHdrExportKeepsTheLightOfItsHdrSources) {
  struct Source {
    const char* name;
    QString path;
    bool picture;
    bool sdr;
  };
  std::vector<Source> sources = {
      {"a PQ PNG", pqStill(), true, false},
      {"a PQ HEIC whose transfer only its HEVC stream names", pqStreamTaggedHeic(), true, false},
      {"an SDR PNG of white", sdrWhite(), true, true}};
  if (const QString movie = pqMovie(); !movie.isEmpty()) sources.push_back({"a PQ HEVC movie", movie, false, false});
  for (const ExportColorSpace space : {ExportColorSpace::rec2020PQ, ExportColorSpace::rec2020HLG}) {
    for (const Source& source : sources) {
      SCOPED_TRACE(testing::Message() << source.name << (space == ExportColorSpace::rec2020PQ ? " to PQ" : " to HLG"));
      const QString path = exported(source.path, source.picture, space);
      std::array<double, 8> wanted = kBandNits;
      if (source.sdr) wanted.fill(test::kReferenceWhiteNits);
      RecordProperty(std::string("band ") + source.name + (space == ExportColorSpace::rec2020PQ ? " PQ" : " HLG"),
                     expectBand(path, space, wanted, 0.04).toStdString());
    }
  }
}

// An HDR export shows every level below SDR white at the light it had, in HLG as in PQ: a PQ still, a PQ movie and an
// SDR picture of greys from 5 cd/m² to white (and a highlight above it), read back through the standards' curves,
// HLG's on its 1000 cd/m² reference display. HLG took the light for scene light, whose display lowers what lies below
// white the more the darker it is: 5, 25, 44 and 84 cd/m² were shown at 2.4, 16.3, 33.1 and 70.4.
TEST_F(HdrExportTest, AnHdrExportShowsEveryLevelBelowWhiteAtTheLightItHad) {
  struct Source {
    const char* name;
    QString path;
    bool picture;
    bool sdr;
  };
  std::vector<Source> sources = {{"a PQ PNG", pqDim(), true, false}, {"an SDR PNG", sdrGreys(kDimNits), true, true}};
  if (const QString movie = pqDimMovie(); !movie.isEmpty()) sources.push_back({"a PQ HEVC movie", movie, false, false});
  for (const ExportColorSpace space : {ExportColorSpace::rec2020PQ, ExportColorSpace::rec2020HLG}) {
    for (const Source& source : sources) {
      SCOPED_TRACE(testing::Message() << source.name << (space == ExportColorSpace::rec2020PQ ? " to PQ" : " to HLG"));
      std::array<double, 8> wanted = kDimNits;
      if (source.sdr) {
        for (double& nits : wanted) nits = std::min(nits, test::kReferenceWhiteNits);
      }
      // A 10-bit code is some 1.5 % of the light of the darkest block.
      RecordProperty(std::string("levels ") + source.name + (space == ExportColorSpace::rec2020PQ ? " PQ" : " HLG"),
                     expectBand(exported(source.path, source.picture, space), space, wanted, 0.05).toStdString());
    }
  }
}

// A PQ export writes SDR white at HDR reference white, 203 cd/m², to within half a percent, and an HDR10 movie of
// greys from 5 to 400 cd/m² comes back from a PQ export at the light its own codes show, within 1 %. SDR white read
// back as 208.2 cd/m²: the export wrote deep pictures' levels 257/256 as far from black as they are, and the movie's
// round trip held only because its decode lost as much.
TEST_F(HdrExportTest, APqExportHoldsSdrWhiteAndTheGreysOfAnHdr10Movie) {
  const QString white = exported(sdrWhite(), true, ExportColorSpace::rec2020PQ);
  for (int block = 0; block < kBandSize.width() / kBlock; ++block) {
    const int luma = test::firstFrameLuma(white, block * kBlock + kBlock / 2, kBandSize.height() / 2);
    EXPECT_NEAR(nitsOfLuma(luma, ExportColorSpace::rec2020PQ) / test::kReferenceWhiteNits, 1.0, 0.005)
        << "block " << block << ": code " << luma;
  }
  const QString movie = pqDimMovie();
  if (movie.isEmpty()) return;
  const QString path = exported(movie, false, ExportColorSpace::rec2020PQ);
  QStringList read;
  for (int block = 0; block < int(kDimNits.size()); ++block) {
    const int x = block * kBlock + kBlock / 2, y = kBandSize.height() / 2;
    const double source = nitsOfLuma(test::firstFrameLuma(movie, x, y), ExportColorSpace::rec2020PQ);
    const double written = nitsOfLuma(test::firstFrameLuma(path, x, y), ExportColorSpace::rec2020PQ);
    read << QStringLiteral("%1 for %2").arg(written, 0, 'f', 1).arg(source, 0, 'f', 1);
    EXPECT_NEAR(written / source, 1.0, 0.01) << "block " << block << ": " << written << " cd/m² for " << source;
  }
  RecordProperty("greys of an HDR10 movie through a PQ export", read.join(QStringLiteral(", ")).toStdString());
}

// An HDR export decodes each still once, with its light kept, for its check of the media and its frames alike, as an
// SDR export decodes it once tone-mapped and a Display P3 one with its wide colours kept: the check decoded every HDR
// still a second time, as SDR, for nothing.
TEST_F(HdrExportTest, AnExportDecodesEachStillOnceForItsCheckAndItsFrames) {
  const QString pq = pqStill();
  const QString white = sdrWhite();
  for (const ExportColorSpace space : {ExportColorSpace::rec2020PQ, ExportColorSpace::rec2020HLG,
                                       ExportColorSpace::displayP3, ExportColorSpace::rec709}) {
    for (const QString& still : {pq, white}) {
      SCOPED_TRACE(testing::Message() << still.toStdString() << " in colour space " << int(space));
      StillPictureCache::shared().removeAll();
      const QString path = exported(still, true, space);
      EXPECT_GE(test::firstFrameLuma(path, kBlock / 2, kBandSize.height() / 2), 0);
      EXPECT_EQ(StillPictureCache::shared().counters().decodes, 1);
    }
  }
}

// The brightest channel of any pixel of any frame of a PQ movie of the band, in cd/m², as the standards read its
// codes.
double brightestChannelOf(const QString& movie) {
  double most = 0;
  for (int frame = 0; frame < kMovieFrames; ++frame) {
    for (int y = 0; y < kBandSize.height(); ++y) {
      for (const std::array<int, 3>& codes : test::codesRow(movie, double(frame) / kMovieFrames, y)) {
        const test::Light light = test::shownLight(codes, test::kBt2020PqCoding);
        most = std::max({most, light[0], light[1], light[2]});
      }
    }
  }
  return most;
}

// A Rec. 2020 PQ export is labelled with the light it holds (HDR10's content light levels, the mastering display's
// peak), as the file's track gives them to a player: a ramp to 4000 cd/m² says 4000, a band to 920 says 920 (a movie
// of it what its frames hold, its encoder's overshoot and all), an SDR picture of white says HDR reference white,
// each MaxFALL its frame's mean; and the stream's own messages claim no level it could not know when its first frame
// was written. Every export said MaxCLL 1000, MaxFALL 400 and a 1000 cd/m² display, so a display trusting it clipped
// the ramp from 1000 up; and the movie, decoded 256/257 of its signal, was labelled 919 for the 943 it holds.
TEST_F(HdrExportTest, APqExportIsLabelledWithTheLightItHolds) {
  struct Source {
    const char* name;
    QString path;
    bool picture;
    double peakNits;
    double meanNits;
  };
  std::vector<Source> sources = {
      {"a PQ ramp to 4000 cd/m²", pqRamp(), true, 4000, meanOf(kRampNits)},
      {"a PQ band to 920 cd/m²", pqStill(), true, 920, meanOf(kBandNits)},
      {"an SDR PNG of white", sdrWhite(), true, test::kReferenceWhiteNits, test::kReferenceWhiteNits}};
  if (const QString movie = pqMovie(); !movie.isEmpty())
    sources.push_back({"a PQ HEVC movie of the band", movie, false, brightestChannelOf(movie), meanOf(kBandNits)});
  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    const QString path = exported(source.path, source.picture, ExportColorSpace::rec2020PQ);
    const test::LightLabel label = test::lightLabelOf(path);
    RecordProperty(std::string("label of ") + source.name, QStringLiteral("MaxCLL %1, MaxFALL %2, mastering peak %3")
                                                               .arg(label.maxCll)
                                                               .arg(label.maxFall)
                                                               .arg(label.masteringPeak)
                                                               .toStdString());
    EXPECT_NEAR(label.maxCll / source.peakNits, 1.0, 0.015) << "MaxCLL " << label.maxCll;
    EXPECT_NEAR(label.maxFall / source.meanNits, 1.0, 0.05) << "MaxFALL " << label.maxFall;
    EXPECT_EQ(label.masteringPeak, label.maxCll);
    EXPECT_FALSE(label.inFrames);
  }
}

// In an HLG export light brighter than its 1000 cd/m² display shows rolls off as it does on the way to SDR (the same
// shoulder, from the source's peak to the HLG display's): a PQ picture and a PQ movie of a ramp to 4000 cd/m² rise
// block by block to their end, the top near the display's peak. They were clipped flat at the signal's end from the
// 1000 cd/m² block on.
TEST_F(HdrExportTest, AnHlgExportRollsOffLightItCannotHold) {
  struct Source {
    const char* name;
    QString path;
    bool picture;
  };
  std::vector<Source> sources = {{"a PQ PNG", pqRamp(), true}};
  if (const QString movie = pqRampMovie(); !movie.isEmpty()) sources.push_back({"a PQ HEVC movie", movie, false});
  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    const QString path = exported(source.path, source.picture, ExportColorSpace::rec2020HLG);
    QStringList shown;
    int previous = -1;
    double top = 0;
    for (int block = 0; block < int(kRampNits.size()); ++block) {
      const int luma = test::firstFrameLuma(path, block * kBlock + kBlock / 2, kBandSize.height() / 2);
      ASSERT_GE(luma, 0);
      top = nitsOfLuma(luma, ExportColorSpace::rec2020HLG);
      shown << QStringLiteral("%1 (%2)").arg(std::lround(top)).arg(luma);
      EXPECT_GT(luma, previous) << "block " << block << " (" << kRampNits[std::size_t(block)]
                                << " cd/m²) is no brighter";
      previous = luma;
    }
    RecordProperty(std::string("ramp in HLG from ") + source.name, shown.join(QStringLiteral(", ")).toStdString());
    EXPECT_GT(top, 900.0) << shown.join(QStringLiteral(", ")).toStdString();
  }
}

// A PQ still that states no peak holds all its pixels: it rolls off from the brightest of them, as the same picture
// stating that peak does, in an HLG export and an SDR one alike. A ramp to 4000 cd/m² without a cLLi chunk was taken to
// end at 1000 cd/m², as a movie stating none is: flat at the top code from its 1500 cd/m² block on in HLG, and from
// 1000 in SDR.
TEST_F(HdrExportTest, APqStillThatStatesNoPeakRollsOffAsOneStatingItsPeak) {
  const QString stated = pqRamp();
  const QString unstated = pqRampStatingNoPeak();
  for (const ExportColorSpace space : {ExportColorSpace::rec2020HLG, ExportColorSpace::rec709}) {
    SCOPED_TRACE(space == ExportColorSpace::rec2020HLG ? "HLG" : "SDR");
    const QString statedPath = exported(stated, true, space);
    const QString unstatedPath = exported(unstated, true, space);
    QStringList shown;
    int previous = -1;
    for (int block = 0; block < int(kRampNits.size()); ++block) {
      const int x = block * kBlock + kBlock / 2, y = kBandSize.height() / 2;
      const int luma = test::firstFrameLuma(unstatedPath, x, y);
      const int statedLuma = test::firstFrameLuma(statedPath, x, y);
      ASSERT_GE(luma, 0);
      shown << QString::number(luma);
      EXPECT_NEAR(luma, statedLuma, 2) << "block " << block << " (" << kRampNits[std::size_t(block)] << " cd/m²)";
      EXPECT_GT(luma, previous) << "block " << block << " (" << kRampNits[std::size_t(block)]
                                << " cd/m²) is no brighter";
      previous = luma;
    }
    RecordProperty(std::string("unstated ramp in ") + (space == ExportColorSpace::rec2020HLG ? "HLG" : "SDR"),
                   shown.join(QStringLiteral(", ")).toStdString());
  }
}

// One hot pixel of a PQ still that states no peak (a pixel at 10,000 cd/m² among 4,096 of a band from 203 to 920) sets
// nothing of the light of the others: in an HLG export and an SDR one alike every block shows as it does without it.
// The peak was the brightest sample: in HLG the band then rolled off from 10,000 cd/m² (its 920 cd/m² block at some
// 620), and in SDR its reference white came out darker.
TEST_F(HdrExportTest, OneHotPixelOfAStillStatingNoPeakSetsNoOtherPixelsLight) {
  const QString clean = pqStill();
  const QString hot = pqStillWithAHotPixel();
  for (const ExportColorSpace space : {ExportColorSpace::rec2020HLG, ExportColorSpace::rec709}) {
    const bool hlg = space == ExportColorSpace::rec2020HLG;
    SCOPED_TRACE(hlg ? "HLG" : "SDR");
    const QString cleanPath = exported(clean, true, space);
    const QString hotPath = exported(hot, true, space);
    QStringList shown;
    for (int block = 0; block < int(kBandNits.size()); ++block) {
      // Below the hot pixel's row, where only the band's own light is.
      const int x = block * kBlock + kBlock / 2, y = kBandSize.height() * 3 / 4;
      const int luma = test::firstFrameLuma(hotPath, x, y);
      const int cleanLuma = test::firstFrameLuma(cleanPath, x, y);
      ASSERT_GE(luma, 0);
      ASSERT_GE(cleanLuma, 0);
      if (hlg) {
        const double nits = nitsOfLuma(luma, space), cleanNits = nitsOfLuma(cleanLuma, space);
        shown << QStringLiteral("%1 for %2").arg(nits, 0, 'f', 1).arg(cleanNits, 0, 'f', 1);
        EXPECT_NEAR(nits / cleanNits, 1.0, 0.005) << "block " << block << " (" << kBandNits[std::size_t(block)]
                                                  << " cd/m²): " << nits << " cd/m² for " << cleanNits;
      } else {
        shown << QStringLiteral("%1 for %2").arg(luma).arg(cleanLuma);
        EXPECT_NEAR(luma, cleanLuma, 1) << "block " << block << " (" << kBandNits[std::size_t(block)] << " cd/m²)";
      }
    }
    RecordProperty(std::string("band with a hot pixel in ") + (hlg ? "HLG" : "SDR"),
                   shown.join(QStringLiteral(", ")).toStdString());
  }
}

// Eight flat patches of a wide-gamut picture, as numbers in its primaries and the sRGB curve (multiples of 1/255, which
// 8 and 16 bits alike hold): white, grey, a colour sRGB holds too, then red, green, blue, yellow and cyan at the edge
// of the picture's gamut.
constexpr std::array<std::array<int, 3>, 8> kWideCodes{{{255, 255, 255},
                                                        {128, 128, 128},
                                                        {153, 115, 89},
                                                        {255, 0, 0},
                                                        {0, 255, 0},
                                                        {0, 0, 255},
                                                        {255, 255, 0},
                                                        {0, 255, 255}}};
// The same patches as an HDR picture's light, in cd/m² a channel in its own primaries.
constexpr std::array<test::Light, 8> kWideNits{{{203, 203, 203},
                                                {50, 50, 50},
                                                {120, 80, 60},
                                                {203, 0, 0},
                                                {0, 203, 0},
                                                {0, 0, 203},
                                                {203, 203, 0},
                                                {0, 100, 100}}};

// A source of the patches: a still or a movie, in its primaries, SDR numbers (kWideCodes) or PQ or HLG light
// (kWideNits). A movie's patches are what a player shows of it (`coding`), its encoder's loss and all.
struct WideSource {
  const char* name;
  QString path;
  bool picture;
  test::Primaries primaries;
  bool hdr;
  std::optional<test::VideoCoding> coding = std::nullopt;
  // An HDR source's peak, which SDR shows at its white: a PQ one's as it states it, an HLG one's its display's.
  double peakNits = 203.0;
};

// The light a source's patch holds, in cd/m² in its primaries, SDR white at HDR reference white.
test::Light patchLight(const WideSource& source, int block) {
  if (source.coding) {
    const std::vector<std::array<int, 3>> codes = test::codesRow(source.path, 0, kBandSize.height() / 2);
    if (int(codes.size()) != kBandSize.width()) return {};
    return test::shownLight(codes[std::size_t(block * kBlock + kBlock / 2)], *source.coding);
  }
  if (source.hdr) return kWideNits[std::size_t(block)];
  test::Light light{};
  for (int c = 0; c < 3; ++c)
    light[std::size_t(c)] = test::srgbToLinear(kWideCodes[std::size_t(block)][std::size_t(c)] / 255.0) * 203.0;
  return light;
}

// What an export in `space` shows of a source's patch, in cd/m² in the export's primaries (an SDR export's white at
// HDR reference white), as the standards compute it: an HDR export shows the light itself in BT.2020, a Display P3 one
// its colour in P3 (an HDR source's light as SDR shows it), each cut only to the export's own gamut; an sRGB export
// cuts it to sRGB's. An HDR source is shown as SDR through the shoulder from its peak (203 cd/m² for a PQ one here,
// which leaves it as it is; an HLG one's display's, 1000) and BT.1886's gamma, the signal an sRGB export writes.
test::Light shownPatch(const WideSource& source, int block, ExportColorSpace space) {
  const test::Light light = patchLight(source, block);
  if (isHDR(space)) return test::inPrimaries(light, source.primaries, test::kBt2020Primaries);
  const bool p3 = space == ExportColorSpace::displayP3;
  const auto cut = [](test::Light l) {
    for (double& channel : l) channel = std::clamp(channel, 0.0, 203.0);
    return l;
  };
  if (!source.hdr)
    return cut(test::inPrimaries(light, source.primaries, p3 ? test::kDisplayP3Primaries : test::kBt709Primaries));
  test::Light sdr = test::inPrimaries(light, source.primaries, test::kBt709Primaries);
  for (double& channel : sdr) channel = (p3 ? channel : std::max(channel, 0.0)) / 203.0;
  const double peak = std::max({sdr[0], sdr[1], sdr[2]});
  const double scale = peak > 0 ? test::sdrShoulder(peak, source.peakNits) / peak : 1.0;
  for (double& channel : sdr) {
    const double signal = std::copysign(std::min(std::pow(std::abs(channel * scale), 1 / 2.4), 1.0), channel);
    channel = test::srgbToLinear(signal) * 203.0;
  }
  return cut(p3 ? test::inPrimaries(sdr, test::kBt709Primaries, test::kDisplayP3Primaries) : sdr);
}

// A wide-gamut export of a wide-gamut source keeps its colours: Display P3 TIFFs of 16 and 8 bits and a P3 PNG (each
// with its ICC profile), PQ PNGs in Display P3's and BT.2020's primaries (cICP 12 and 9), a PQ and an HLG movie in
// BT.2020's, a wide-gamut camera's Display P3 movie and 10-bit SDR movies in Display P3's and BT.2020's primaries,
// exported as Rec. 2020 PQ and HLG and as Display P3: each patch read back from the file, its light in cd/m² in the
// export's primaries, is the source's within 3 % of white; an sRGB export cuts their colours into its gamut as before.
// The stills' colours were cut to BT.709's gamut as they were read, and the movies' as they were mapped, before the
// export changed primaries (the HDR movies' only for Display P3, the SDR movies' for every export): P3 red came out as
// sRGB red (126, 14, 3 cd/m² for 153, 9, 0 in BT.2020; 167, 7, 4 for 203, 0, 0 in Display P3), BT.2020 green as
// (75, 211, 20) for (0, 203, 0).
TEST_F(HdrExportTest, AWideExportKeepsTheColoursOfItsWideSources) {
  QImage numbers(kBandSize, QImage::Format_RGBX64);
  for (int y = 0; y < kBandSize.height(); ++y) {
    auto* row = reinterpret_cast<std::uint16_t*>(numbers.scanLine(y));
    for (int x = 0; x < kBandSize.width(); ++x) {
      const std::array<int, 3>& codes = kWideCodes[std::size_t(std::min(x / kBlock, 7))];
      for (int c = 0; c < 3; ++c) row[x * 4 + c] = std::uint16_t(codes[std::size_t(c)] * 257);
      row[x * 4 + 3] = 0xFFFF;
    }
  }
  const QImage pqNumbers = [] {
    QImage codes(kBandSize, QImage::Format_RGBX64);
    for (int y = 0; y < kBandSize.height(); ++y) {
      auto* row = reinterpret_cast<std::uint16_t*>(codes.scanLine(y));
      for (int x = 0; x < kBandSize.width(); ++x) {
        const test::Light& nits = kWideNits[std::size_t(std::min(x / kBlock, 7))];
        for (int c = 0; c < 3; ++c)
          row[x * 4 + c] = std::uint16_t(std::lround(test::pqInverseEotf(nits[std::size_t(c)]) * 65535.0));
        row[x * 4 + 3] = 0xFFFF;
      }
    }
    return codes;
  }();
  const QColorSpace p3(QColorSpace::DisplayP3);
  constexpr int kP3Primaries = 12;
  std::vector<WideSource> sources;
  const auto still = [&](const char* name, const QImage& picture, test::TestPictureFormat format,
                         const test::TestPictureColour& colour, test::Primaries primaries, bool hdr) {
    const QString path =
        m_dir.path(QStringLiteral("wide-%1.%2").arg(sources.size()).arg(test::testPictureSuffix(format)));
    ASSERT_EQ(test::writeTestPicture(path, picture, format, 1, colour), QString());
    sources.push_back({name, path, true, primaries, hdr});
  };
  still("a 16-bit Display P3 TIFF", numbers, test::TestPictureFormat::tiff16, {p3}, test::kDisplayP3Primaries, false);
  still("an 8-bit Display P3 TIFF", numbers, test::TestPictureFormat::tiff8, {p3}, test::kDisplayP3Primaries, false);
  still("a Display P3 PNG", numbers, test::TestPictureFormat::png8, {p3}, test::kDisplayP3Primaries, false);
  still("a PQ PNG in Display P3", pqNumbers, test::TestPictureFormat::png16, {{}, kP3Primaries, kPqTransfer},
        test::kDisplayP3Primaries, true);
  still("a PQ PNG in BT.2020", pqNumbers, test::TestPictureFormat::png16, {{}, kBt2020Primaries, kPqTransfer},
        test::kBt2020Primaries, true);
  constexpr int kSrgbTransfer = 13;
  still("a Display P3 HEIF naming its colours by an nclx box alone", numbers, test::TestPictureFormat::heic10,
        {{}, kP3Primaries, kSrgbTransfer}, test::kDisplayP3Primaries, false);
  still("a PQ HEIF in BT.2020 whose tags only its HEVC stream names", pqNumbers, test::TestPictureFormat::heic10,
        {{}, kBt2020Primaries, kPqTransfer, false, 0, true}, test::kBt2020Primaries, true);
  {
    // A wide-gamut camera's raw file of the patches, its colours Display P3's.
    const QString path = m_dir.path(QStringLiteral("wide.dng"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::testDng(numbers, 1, {}, true));
    file.close();
    sources.push_back({"a wide-gamut camera's raw file", path, true, test::kDisplayP3Primaries, false});
  }
  if (test::hasEncoder(QStringLiteral("libx265"))) {
    for (const bool hlg : {false, true}) {
      test::TestClipRecipe desc;
      desc.codec = QStringLiteral("libx265");
      desc.size = kBandSize;
      desc.frameCount = 12;
      desc.bFrames = 0;
      desc.bitDepth = 10;
      desc.transfer = hlg ? test::TestClipRecipe::Transfer::hlg : test::TestClipRecipe::Transfer::pq;
      // Its peak stated, as the PQ stills' is their brightest patch.
      if (!hlg) desc.contentLightLevel = 203;
      desc.pixelCodes = [hlg](int, int x, int) {
        const test::Light& nits = kWideNits[std::size_t(std::min(x / kBlock, 7))];
        // HLG codes the scene light its reference display shows as this light (BT.2100's inverse OOTF).
        const double shown = 0.2627 * nits[0] + 0.6780 * nits[1] + 0.0593 * nits[2];
        test::Light rgb{};
        for (int c = 0; c < 3; ++c) {
          const double light = nits[std::size_t(c)];
          rgb[std::size_t(c)] =
              hlg ? test::hlgOetf(shown > 0 ? light / 1000.0 * std::pow(shown / 1000.0, -1 / 6.0) : 0.0)
                  : test::pqInverseEotf(light);
        }
        return test::codesOf(rgb, hlg ? test::kBt2020HlgCoding : test::kBt2020PqCoding);
      };
      const QString path = m_dir.path(hlg ? QStringLiteral("wide-hlg.mov") : QStringLiteral("wide-pq.mov"));
      ASSERT_EQ(test::writeTestClip(path, desc), QString());
      sources.push_back({hlg ? "an HLG HEVC movie" : "a PQ HEVC movie", path, false, test::kBt2020Primaries, true,
                         hlg ? test::kBt2020HlgCoding : test::kBt2020PqCoding, hlg ? 1000.0 : 203.0});
    }
  }
  // SDR movies in wide primaries: a wide-gamut camera's Display P3 movie (8 bits, BT.709's matrix and curve,
  // lossless), and 10-bit ones in Display P3's and BT.2020's primaries.
  {
    const QString path = m_dir.path(QStringLiteral("wide-p3.mkv"));
    ASSERT_EQ(test::writeTestClip(path, test::displayP3ClipOf(numbers, 12, 12)), QString());
    sources.push_back({"a Display P3 movie", path, false, test::kDisplayP3Primaries, false,
                       test::VideoCoding{0.2126, 0.0722, test::VideoCoding::Transfer::srgb, 8}});
  }
  for (const bool bt2020 : {false, true}) {
    constexpr test::VideoCoding kTenBits{0.2126, 0.0722, test::VideoCoding::Transfer::srgb, 10};
    test::TestClipRecipe desc;
    desc.codec = QStringLiteral("ffv1");
    desc.size = kBandSize;
    desc.frameCount = 12;
    desc.bitDepth = 10;
    desc.fullChroma = true;
    desc.matrix = test::TestClipRecipe::Matrix::bt709;
    desc.primaries = bt2020 ? kBt2020Primaries : kP3Primaries;
    desc.sdrTransfer = 1;
    desc.pixelCodes = [kTenBits](int, int x, int) {
      const std::array<int, 3>& codes = kWideCodes[std::size_t(std::min(x / kBlock, 7))];
      return test::codesOf({codes[0] / 255.0, codes[1] / 255.0, codes[2] / 255.0}, kTenBits);
    };
    const QString path = m_dir.path(bt2020 ? QStringLiteral("wide-2020-10.mkv") : QStringLiteral("wide-p3-10.mkv"));
    ASSERT_EQ(test::writeTestClip(path, desc), QString());
    sources.push_back({bt2020 ? "a 10-bit SDR movie in BT.2020" : "a 10-bit SDR movie in Display P3", path, false,
                       bt2020 ? test::kBt2020Primaries : test::kDisplayP3Primaries, false, kTenBits});
  }
  const struct {
    ExportColorSpace space;
    const char* name;
    test::VideoCoding coding;
  } exports[] = {{ExportColorSpace::rec2020PQ, "Rec. 2020 PQ", test::kBt2020PqCoding},
                 {ExportColorSpace::rec2020HLG, "Rec. 2020 HLG", test::kBt2020HlgCoding},
                 {ExportColorSpace::displayP3, "Display P3", {}},
                 {ExportColorSpace::sRGB, "sRGB", {}}};
  for (const auto& output : exports) {
    for (const WideSource& source : sources) {
      SCOPED_TRACE(testing::Message() << source.name << " as " << output.name);
      const std::vector<std::array<int, 3>> codes =
          test::codesRow(exported(source.path, source.picture, output.space), 0, kBandSize.height() / 2);
      ASSERT_EQ(int(codes.size()), kBandSize.width());
      QStringList read;
      for (int block = 0; block < 8; ++block) {
        const test::Light shown = test::shownLight(codes[std::size_t(block * kBlock + kBlock / 2)], output.coding);
        const test::Light wanted = shownPatch(source, block, output.space);
        read << QStringLiteral("(%1, %2, %3)")
                    .arg(shown[0], 0, 'f', 1)
                    .arg(shown[1], 0, 'f', 1)
                    .arg(shown[2], 0, 'f', 1);
        for (int c = 0; c < 3; ++c) {
          EXPECT_NEAR(shown[std::size_t(c)], wanted[std::size_t(c)], 0.03 * test::kReferenceWhiteNits)
              << "block " << block << " channel " << c << ": " << shown[std::size_t(c)] << " cd/m² for "
              << wanted[std::size_t(c)];
        }
      }
      RecordProperty(std::string(source.name) + " as " + output.name, read.join(QStringLiteral(" ")).toStdString());
    }
  }
}

// A still export with a wide profile keeps the colours of its wide sources: a Display P3 PNG and a 10-bit SDR movie in
// BT.2020's primaries, written as an 8-bit PNG in Display P3 and as a 16-bit TIFF and an 8-bit PNG in Rec. 2020, each
// file tagged with its profile: each patch read back, its light in cd/m² in the profile's primaries, is the source's
// within 3 % of white, cut only to the profile's own gamut. The still was drawn in sRGB and converted to its profile,
// which then labelled sRGB's colours: P3 red came out in a Display P3 PNG as sRGB red (167, 7, 4 cd/m² for 203, 0, 0).
TEST_F(HdrExportTest, AStillExportWithAWideProfileKeepsTheColoursOfItsWideSources) {
  QImage numbers(kBandSize, QImage::Format_RGBX64);
  for (int y = 0; y < kBandSize.height(); ++y) {
    auto* row = reinterpret_cast<std::uint16_t*>(numbers.scanLine(y));
    for (int x = 0; x < kBandSize.width(); ++x) {
      const std::array<int, 3>& codes = kWideCodes[std::size_t(std::min(x / kBlock, 7))];
      for (int c = 0; c < 3; ++c) row[x * 4 + c] = std::uint16_t(codes[std::size_t(c)] * 257);
      row[x * 4 + 3] = 0xFFFF;
    }
  }
  std::vector<WideSource> sources;
  const QString png = m_dir.path(QStringLiteral("p3.png"));
  ASSERT_EQ(
      test::writeTestPicture(png, numbers, test::TestPictureFormat::png8, 1, {QColorSpace(QColorSpace::DisplayP3)}),
      QString());
  sources.push_back({"a Display P3 PNG", png, true, test::kDisplayP3Primaries, false});
  constexpr test::VideoCoding kTenBits{0.2126, 0.0722, test::VideoCoding::Transfer::srgb, 10};
  test::TestClipRecipe desc;
  desc.codec = QStringLiteral("ffv1");
  desc.size = kBandSize;
  desc.frameCount = 12;
  desc.bitDepth = 10;
  desc.fullChroma = true;
  desc.matrix = test::TestClipRecipe::Matrix::bt709;
  desc.primaries = kBt2020Primaries;
  desc.sdrTransfer = 1;
  desc.pixelCodes = [kTenBits](int, int x, int) {
    const std::array<int, 3>& codes = kWideCodes[std::size_t(std::min(x / kBlock, 7))];
    return test::codesOf({codes[0] / 255.0, codes[1] / 255.0, codes[2] / 255.0}, kTenBits);
  };
  const QString movie = m_dir.path(QStringLiteral("wide-2020.mkv"));
  ASSERT_EQ(test::writeTestClip(movie, desc), QString());
  sources.push_back({"a 10-bit SDR movie in BT.2020", movie, false, test::kBt2020Primaries, false, kTenBits});

  // BT.2020's primaries, white D65, and sRGB's curve, as a Rec. 2020 still's profile names them.
  const QColorSpace kRec2020Space(QPointF(0.3127, 0.3290), QPointF(0.708, 0.292), QPointF(0.170, 0.797),
                                  QPointF(0.131, 0.046), QColorSpace::TransferFunction::SRgb);
  const struct {
    ExportImageFormat format;
    ExportImageColorProfile profile;
    const char* name;
    test::Primaries primaries;
    QColorSpace space;
  } stills[] = {{ExportImageFormat::png, ExportImageColorProfile::displayP3, "a Display P3 PNG",
                 test::kDisplayP3Primaries, QColorSpace(QColorSpace::DisplayP3)},
                {ExportImageFormat::tiff16, ExportImageColorProfile::rec2020, "a Rec. 2020 TIFF",
                 test::kBt2020Primaries, kRec2020Space},
                {ExportImageFormat::png, ExportImageColorProfile::rec2020, "a Rec. 2020 PNG", test::kBt2020Primaries,
                 kRec2020Space}};
  for (const auto& still : stills) {
    for (const WideSource& source : sources) {
      SCOPED_TRACE(testing::Message() << source.name << " as " << still.name);
      const QString path = exportedStill(source.path, source.picture, still.format, still.profile);
      QImageReader reader(path);
      const QImage written = reader.read();
      ASSERT_FALSE(written.isNull()) << reader.errorString().toStdString();
      ASSERT_EQ(written.size(), kBandSize);
      EXPECT_EQ(written.colorSpace(), still.space);
      QStringList read;
      for (int block = 0; block < 8; ++block) {
        const QColor numbersThere = written.pixelColor(block * kBlock + kBlock / 2, kBandSize.height() / 2);
        const test::Light shown{test::srgbToLinear(numbersThere.redF()) * test::kReferenceWhiteNits,
                                test::srgbToLinear(numbersThere.greenF()) * test::kReferenceWhiteNits,
                                test::srgbToLinear(numbersThere.blueF()) * test::kReferenceWhiteNits};
        test::Light wanted = test::inPrimaries(patchLight(source, block), source.primaries, still.primaries);
        for (double& channel : wanted) channel = std::clamp(channel, 0.0, test::kReferenceWhiteNits);
        read << QStringLiteral("(%1, %2, %3)")
                    .arg(shown[0], 0, 'f', 1)
                    .arg(shown[1], 0, 'f', 1)
                    .arg(shown[2], 0, 'f', 1);
        for (int c = 0; c < 3; ++c) {
          EXPECT_NEAR(shown[std::size_t(c)], wanted[std::size_t(c)], 0.03 * test::kReferenceWhiteNits)
              << "block " << block << " channel " << c << ": " << shown[std::size_t(c)] << " cd/m² for "
              << wanted[std::size_t(c)];
        }
      }
      RecordProperty(std::string(source.name) + " as " + still.name, read.join(QStringLiteral(" ")).toStdString());
    }
  }
}

// A wide export keeps the colours a CMYK picture's inks print outside sRGB's gamut: a 16-bit CMYK TIFF and an 8-bit
// CMYK JPEG (as Photoshop writes one) of paper, a grey, each ink and each pair, with a press profile whose cyan and
// greens lie outside sRGB's, exported as Rec. 2020 PQ, Display P3 and sRGB: each patch read back, its light in cd/m² in
// the export's primaries, is LittleCMS's own conversion of the inks within 3 % of white, cut only to the export's
// gamut. The inks were converted into sRGB as they were read: cyan came out in Rec. 2020 PQ at (51.3, 126.2, 174.4)
// cd/m², magenta and yellow's red at (126.4, 13.5, 3.3), where LittleCMS prints them at (33.7, 124.2, 176.4) and (122,
// 7, 0).
TEST_F(HdrExportTest, AWideExportKeepsTheColoursThatCmykInksPrint) {
  const QList<std::array<int, 4>> blocks{{0, 0, 0, 0},   {0, 0, 0, 128},   {255, 0, 0, 0},   {0, 255, 0, 0},
                                         {0, 0, 255, 0}, {255, 0, 255, 0}, {255, 255, 0, 0}, {0, 255, 255, 0}};
  const QByteArray press = test::wideLutCmykProfile();
  ASSERT_FALSE(press.isEmpty());
  const QSize size(int(blocks.size()) * 16, 16);
  const QString tiff = m_dir.path(QStringLiteral("inks.tif"));
  ASSERT_EQ(test::writeCmykTiff(tiff, test::flatInkBlocks16(blocks), size, {16}, press), QString());
  const QString jpeg = m_dir.path(QStringLiteral("inks.jpg"));
  {
    QFile file(jpeg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::cmykJpegWithProfile(test::flatInkBlocks(blocks), size, press));
  }
  const struct {
    ExportColorSpace space;
    const char* name;
    test::VideoCoding coding;
    test::Primaries primaries;
  } exports[] = {{ExportColorSpace::rec2020PQ, "Rec. 2020 PQ", test::kBt2020PqCoding, test::kBt2020Primaries},
                 {ExportColorSpace::displayP3, "Display P3", {}, test::kDisplayP3Primaries},
                 {ExportColorSpace::sRGB, "sRGB", {}, test::kBt709Primaries}};
  for (const auto& output : exports) {
    for (const QString& source : {tiff, jpeg}) {
      SCOPED_TRACE(testing::Message() << source.toStdString() << " as " << output.name);
      const std::vector<std::array<int, 3>> codes =
          test::codesRow(exported(source, true, output.space), 0, kBandSize.height() / 2);
      ASSERT_EQ(int(codes.size()), kBandSize.width());
      QStringList read;
      for (int block = 0; block < int(blocks.size()); ++block) {
        const test::Light shown = test::shownLight(codes[std::size_t(block * 16 + 8)], output.coding);
        test::Light wanted = test::littleCmsInksLight(blocks[block], press, output.primaries);
        if (!isHDR(output.space)) {
          for (double& channel : wanted) channel = std::clamp(channel, 0.0, test::kReferenceWhiteNits);
        }
        read << QStringLiteral("(%1, %2, %3)")
                    .arg(shown[0], 0, 'f', 1)
                    .arg(shown[1], 0, 'f', 1)
                    .arg(shown[2], 0, 'f', 1);
        for (int c = 0; c < 3; ++c) {
          EXPECT_NEAR(shown[std::size_t(c)], wanted[std::size_t(c)], 0.03 * test::kReferenceWhiteNits)
              << "block " << block << " channel " << c << ": " << shown[std::size_t(c)] << " cd/m² for "
              << wanted[std::size_t(c)];
        }
      }
      RecordProperty(QFileInfo(source).fileName().toStdString() + " as " + output.name,
                     read.join(QStringLiteral(" ")).toStdString());
    }
  }
}

// A picture of more than 67 million pixels keeps its wide colours in a wide export where the floats that keep them
// fit at the size it is shown at: a 9000 × 8000 Display P3 JPEG of the patches, in a Display P3 export's frame of 256 ×
// 228, shows each patch within 3 % of white, as a small one does; where they do not fit (a still of it at its own
// size) the export names it as one it takes into sRGB's colours. Its floats were counted at its own size, past the
// decode limit, so it was read as for SDR, its colours cut to sRGB's gamut (P3 red at 167, 7, 4 cd/m² for 203, 0, 0),
// and nothing said so.
TEST_F(HdrExportTest, APictureOfMoreThan67MillionPixelsKeepsItsWideColoursWhereTheyFit) {
  QList<QRgb> bands;
  for (const std::array<int, 3>& codes : kWideCodes) bands.append(qRgb(codes[0], codes[1], codes[2]));
  const QSize huge(9000, 8000);
  const QString path = m_dir.path(QStringLiteral("huge-p3.jpg"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray jpeg = test::bandedJpegWithProfile(huge, bands, QColorSpace(QColorSpace::DisplayP3).iccProfile());
    ASSERT_FALSE(jpeg.isEmpty());
    file.write(jpeg);
  }
  const QSize frame(256, 228);
  const WideSource source{"a 72 MP Display P3 JPEG", path, true, test::kDisplayP3Primaries, false};
  const std::vector<std::array<int, 3>> codes =
      test::codesRow(exported(path, true, ExportColorSpace::displayP3, frame), 0, frame.height() / 2);
  ASSERT_EQ(int(codes.size()), frame.width());
  QStringList read;
  for (int block = 0; block < 8; ++block) {
    const test::Light shown = test::shownLight(codes[std::size_t(block * 32 + 16)], {});
    const test::Light wanted = shownPatch(source, block, ExportColorSpace::displayP3);
    read << QStringLiteral("(%1, %2, %3)").arg(shown[0], 0, 'f', 1).arg(shown[1], 0, 'f', 1).arg(shown[2], 0, 'f', 1);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(shown[std::size_t(c)], wanted[std::size_t(c)], 0.03 * test::kReferenceWhiteNits)
          << "block " << block << " channel " << c << ": " << shown[std::size_t(c)] << " cd/m² for "
          << wanted[std::size_t(c)];
    }
  }
  RecordProperty("a 72 MP Display P3 JPEG as Display P3", read.join(QStringLiteral(" ")).toStdString());

  // Where they do not fit, a Display P3 still of the picture at its own size, the picture is read as for SDR and the
  // export names it; the movie above names nothing.
  m_paths.insert(fixedId(1001), path);
  Timeline timeline =
      makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 1, ClipKind::media, CardKind::image)})});
  timeline.settings.resolution = {huge.width(), huge.height()};
  ExportOptions still;
  still.outputType = ExportOutputType::image;
  still.useNativeAssetSize = true;
  still.nativeAssetSize = QSizeF(huge);
  still.playheadTime = 0.0;
  still.image = {ExportImageFormat::png, ExportImageColorProfile::displayP3, false};
  const auto resolve = [paths = m_paths](const QUuid& id) -> std::optional<QUrl> {
    if (!paths.contains(id)) return std::nullopt;
    return QUrl::fromLocalFile(paths.value(id));
  };
  EXPECT_EQ(TimelineExport(timeline, still, resolve).request(m_dir.path(QStringLiteral("huge.png"))).narrowedColours,
            QStringList{QStringLiteral("huge-p3.jpg")});
  ExportOptions movie = still;
  movie.outputType = ExportOutputType::video;
  movie.nativeAssetSize = QSizeF(frame);
  movie.colorSpace = ExportColorSpace::displayP3;
  timeline.settings.resolution = {frame.width(), frame.height()};
  EXPECT_EQ(TimelineExport(timeline, movie, resolve).request(m_dir.path(QStringLiteral("huge.mov"))).narrowedColours,
            QStringList());
}

// A clip graded with curves or keyed keeps its wide colours and its HDR light in a wide or HDR export where its grading
// leaves them be: a Display P3 PNG under a master curve that lifts the mid-tones and leaves black and white where they
// are, and under a chroma key of magenta that none of its patches is near, exported as Display P3 and Rec. 2020 PQ:
// P3's primaries and their mixtures come out as they went in (the key's every patch), within 3 % of white; and a PQ
// band keeps its light above SDR white. The colour cube both are drawn with spans SDR's range alone and cut every
// colour to it: P3 red came out as sRGB red (167, 7, 4 cd/m² for 203, 0, 0 in Display P3), the band at 203 cd/m². The
// built-in looks of the LUT modifier are colour controls and a hue turn, which hold them already.
TEST_F(HdrExportTest, AGradedClipKeepsTheWideColoursItsGradingLeavesBe) {
  QImage numbers(kBandSize, QImage::Format_RGBX64);
  for (int y = 0; y < kBandSize.height(); ++y) {
    auto* row = reinterpret_cast<std::uint16_t*>(numbers.scanLine(y));
    for (int x = 0; x < kBandSize.width(); ++x) {
      const std::array<int, 3>& codes = kWideCodes[std::size_t(std::min(x / kBlock, 7))];
      for (int c = 0; c < 3; ++c) row[x * 4 + c] = std::uint16_t(codes[std::size_t(c)] * 257);
      row[x * 4 + 3] = 0xFFFF;
    }
  }
  const QString png = m_dir.path(QStringLiteral("graded-p3.png"));
  ASSERT_EQ(
      test::writeTestPicture(png, numbers, test::TestPictureFormat::png8, 1, {QColorSpace(QColorSpace::DisplayP3)}),
      QString());
  const WideSource source{"a Display P3 PNG", png, true, test::kDisplayP3Primaries, false};
  Modifier curves = test::makeModifier(1, QStringLiteral("image.curves"));
  CurveData lifted = CurveData::identity();
  lifted.master = {{0, 0}, {0.5, 0.56}, {1, 1}};
  curves.parameters.setValue(QStringLiteral("curves"), ModifierValue::makeCurve(lifted));
  Modifier key = test::makeModifier(2, QStringLiteral("filter.chromaKey"));
  key.parameters.setValue(QStringLiteral("keyColor"), ModifierValue::makeColor(ModifierColor{1, 0, 1, 1}));
  key.parameters.setValue(QStringLiteral("tolerance"), ModifierValue::makeDouble(0.1));
  key.parameters.setValue(QStringLiteral("softness"), ModifierValue::makeDouble(0.1));
  const struct {
    const char* name;
    Modifier grading;
    // The first patch the grading leaves as it is: a curve changes white's and grey's mixtures, not the primaries'.
    int firstKept;
  } gradings[] = {{"a lifting master curve", curves, 3}, {"a chroma key of magenta", key, 0}};
  const struct {
    ExportColorSpace space;
    const char* name;
    test::VideoCoding coding;
  } exports[] = {{ExportColorSpace::displayP3, "Display P3", {}},
                 {ExportColorSpace::rec2020PQ, "Rec. 2020 PQ", test::kBt2020PqCoding}};
  for (const auto& grading : gradings) {
    for (const auto& output : exports) {
      SCOPED_TRACE(testing::Message() << grading.name << " as " << output.name);
      const std::vector<std::array<int, 3>> codes =
          test::codesRow(exported(png, true, output.space, kBandSize, {grading.grading}), 0, kBandSize.height() / 2);
      ASSERT_EQ(int(codes.size()), kBandSize.width());
      QStringList read;
      for (int block = grading.firstKept; block < 8; ++block) {
        const test::Light shown = test::shownLight(codes[std::size_t(block * kBlock + kBlock / 2)], output.coding);
        const test::Light wanted = shownPatch(source, block, output.space);
        read << QStringLiteral("(%1, %2, %3)")
                    .arg(shown[0], 0, 'f', 1)
                    .arg(shown[1], 0, 'f', 1)
                    .arg(shown[2], 0, 'f', 1);
        for (int c = 0; c < 3; ++c) {
          EXPECT_NEAR(shown[std::size_t(c)], wanted[std::size_t(c)], 0.03 * test::kReferenceWhiteNits)
              << "block " << block << " channel " << c << ": " << shown[std::size_t(c)] << " cd/m² for "
              << wanted[std::size_t(c)];
        }
      }
      RecordProperty(std::string(grading.name) + " as " + output.name, read.join(QStringLiteral(" ")).toStdString());
    }
    // Light above SDR white, beyond the cube's range as wide colours are, is carried on alike: a PQ band from 203 to
    // 920 cd/m² keeps its light in a PQ export through either grading (it was cut to SDR white, 203 cd/m²).
    SCOPED_TRACE(testing::Message() << grading.name << " over a PQ band");
    const QString band = exported(pqStill(), true, ExportColorSpace::rec2020PQ, kBandSize, {grading.grading});
    RecordProperty(std::string(grading.name) + " over a PQ band",
                   expectBand(band, ExportColorSpace::rec2020PQ, kBandNits, 0.04).toStdString());
  }
}

}  // namespace
}  // namespace vorn
