/*
 * Registers pictures of the export details column for video, audio and image output.
 * addExportDetails takes basic options for an output type, changes the fields a look needs and
 * hands them with a context to column(), which returns a builder. The builder keeps its own
 * copies, so changing an options variable after its entry is appended does not alter that entry.
 * The columns are created when the builders run, not while the list is filled.
 */
#include "gallery/DesignGallery.h"

#include "export/options/ExportDetailsColumn.h"

#include <QCoreApplication>
#include <QEvent>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>

namespace vorn::DesignGallery {
namespace {

// The 1920 by 1080 here matches the project resolution in the contexts below; change them together
// to keep options and context in agreement.
ExportOptions galleryOptions(ExportOutputType type) {
  ExportOptions options(ProjectResolution{1920, 1080}, ExportRange{});
  options.outputType = type;
  return options;
}

// Captures by value, because the options and contexts passed in are locals or temporaries that are
// gone when the builder runs.
std::function<QWidget*()> column(const QString& name, ExportOptions options, ExportDetailsContext context,
                                 int width = 620) {
  return [=]() -> QWidget* {
    auto* details = new ExportDetailsColumn(options, context);
    details->setObjectName(name);
    details->resize(width, details->sizeHint().height());
    // The height depends on the width for wrapped content. Qt returns -1 from heightForWidth when
    // a widget has no such dependence, and the size hint's height is used then. At width 620, an
    // answer of 900 gives 620 by 900.
    details->resize(width,
                    details->heightForWidth(width) > 0 ? details->heightForWidth(width) : details->sizeHint().height());
    return details;
  };
}

void addExportDetails(QList<Entry>& list) {
  const ExportDetailsContext project{ExportScope::project(), ProjectResolution{1920, 1080}, 95, std::nullopt};
  const QString name = QStringLiteral("export-details");

  list.append({QStringLiteral("ExportDetailsColumn"),
               QStringLiteral("video-defaults"),
               column(name, galleryOptions(ExportOutputType::video), project),
               {}});

  ExportOptions warned = galleryOptions(ExportOutputType::video);
  // Both preset fields get the same value, then the lines below set an aspect ratio and bit depth
  // of their own on top.
  warned.preset = warned.sourcePreset = ExportPreset::youtube;
  warned.aspectRatio = ExportAspectRatio::portrait9x16;
  warned.bitDepth = ExportBitDepth::ten;
  warned.range = {ExportRangeKind::custom, 2, 30};
  list.append({QStringLiteral("ExportDetailsColumn"),
               QStringLiteral("video-warning-custom-range"),
               column(name, warned, project),
               {}});

  ExportOptions hdr = galleryOptions(ExportOutputType::video);
  hdr.encoding = ExportEncoding::proRes4444;
  hdr.container = ExportContainer::mov;
  hdr.resolution = ExportResolution::p2160;
  hdr.colorSpace = ExportColorSpace::rec2020PQ;
  hdr.bitDepth = ExportBitDepth::ten;
  hdr.includeAlpha = true;
  hdr.writeHDRMetadata = true;
  hdr.quality = ExportQuality::custom;
  hdr.customBitrateMbps = 180;
  // A portrait size, 1080 / 1350 = 0.8, against the project's 16:9, so the native size and the
  // project's shape clearly differ.
  hdr.nativeAssetSize = QSizeF(1080, 1350);
  hdr.useNativeAssetSize = true;
  list.append(
      {QStringLiteral("ExportDetailsColumn"),
       QStringLiteral("video-hdr-alpha-native-narrow"),
       column(name, hdr, {ExportScope::canvasCard(QUuid()), ProjectResolution{1920, 1080}, 20, std::nullopt}, 420),
       {}});

  list.append({QStringLiteral("ExportDetailsColumn"),
               QStringLiteral("audio-aac"),
               column(name, galleryOptions(ExportOutputType::audio), project),
               {}});

  ExportOptions wav = galleryOptions(ExportOutputType::audio);
  // Filled by position, so the order must follow the struct's fields.
  wav.audio = {ExportAudioCodec::lpcm,
               ExportAudioChannels::surround51,
               ExportAudioBitDepth::thirtyTwoFloat,
               ExportAudioSampleRate::k96,
               true,
               -23};
  // Two project channels against a 5.1 output, which has six.
  wav.projectAudioChannelCount = 2;
  list.append({QStringLiteral("ExportDetailsColumn"),
               QStringLiteral("audio-wav-normalised-surround"),
               column(name, wav, {ExportScope::project(), ProjectResolution{1920, 1080}, 3600, std::nullopt}),
               {}});

  ExportOptions png = galleryOptions(ExportOutputType::image);
  // The fraction tells rounding from cutting off: 75.9 becomes 76 one way and 75 the other.
  png.playheadTime = 75.9;
  list.append({QStringLiteral("ExportDetailsColumn"), QStringLiteral("image-png"), column(name, png, project), {}});

  // Copied after the playhead time is set, so it carries over.
  ExportOptions jpeg = png;
  jpeg.image = {ExportImageFormat::jpeg, ExportImageColorProfile::rec2020, false};
  list.append(
      {QStringLiteral("ExportDetailsColumn"), QStringLiteral("image-jpeg-rec2020"), column(name, jpeg, project), {}});

  // Starts from png again, so none of the JPEG settings reach it; the ten-bit depth is set for
  // this look alone.
  ExportOptions heif = png;
  heif.image = {ExportImageFormat::heif, ExportImageColorProfile::displayP3, true};
  heif.bitDepth = ExportBitDepth::ten;
  list.append(
      {QStringLiteral("ExportDetailsColumn"), QStringLiteral("image-heif-p3-alpha"), column(name, heif, project), {}});
}

const bool exportDetailsRegistered = addSection(QStringLiteral("72-export-details"), &addExportDetails);

}  // namespace
}  // namespace vorn::DesignGallery
