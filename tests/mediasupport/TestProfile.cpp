/*
 * Makes the colour-managed samples that picture tests read, and the results to hold them against.
 * One group builds ICC profiles with Little CMS and hands them on as plain bytes; another puts
 * such bytes into JPEG and TIFF files; the last opens the same bytes again and converts the same
 * numbers to sRGB or to light. Ink buffers run row by row, four interleaved samples a pixel
 * without padding, 0 for no ink and the full value for solid ink. Nothing is kept between calls,
 * so one ink buffer and one profile can feed both a writer and its reference conversion.
 */
#include "mediasupport/TestProfile.h"

#include <QBuffer>
#include <QFile>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <tiffio.h>

namespace vorn::test {

namespace {

// Little CMS handles are plain void pointers, so the deleter type is what tells a profile from a
// transform. unique_ptr does not call it for a null handle.
struct TestProfileClose {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TestTransformDelete {
  void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using TestProfileHandle = std::unique_ptr<void, TestProfileClose>;
using TestTransform = std::unique_ptr<void, TestTransformDelete>;

// Saves in two passes: the first, without a buffer, only asks for the size, and the second fills a
// buffer of that size. Empty bytes mean that either pass failed. The handle stays the caller's.
QByteArray savedProfile(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0) return {};
  QByteArray bytes(qsizetype(size), Qt::Uninitialized);
  if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) return {};
  return bytes;
}

// An RGB profile of `primaries`, white D65, with the curve `gamma` names (the sRGB curve for 0, else a power).
cmsHPROFILE rgbProfileOf(const Primaries& primaries, double gamma) {
  cmsCIExyY d65;
  cmsWhitePointFromTemp(&d65, 6504);
  const cmsCIExyYTRIPLE points{{primaries.redX, primaries.redY, 1},
                               {primaries.greenX, primaries.greenY, 1},
                               {primaries.blueX, primaries.blueY, 1}};
  // The order is exponent, a, b, c, d of Little CMS's parametric type 4: (a·x + b)^exponent from d
  // upwards, c·x below it. An input of 0.5 gives (0.555 / 1.055)^2.4, about 0.214.
  const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = gamma > 0 ? cmsBuildGamma(nullptr, gamma) : cmsBuildParametricToneCurve(nullptr, 4, srgb);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &points, curves);
  // Freed once although the array names it three times; the profile holds copies of its own. The
  // returned handle is the caller's to close.
  cmsFreeToneCurve(curve);
  return profile;
}

// RGB numbers to Lab (D50), for the lookup tables' grid points: sRGB's, or Display P3's for a press whose inks print
// colours sRGB cannot show.
struct SRgbToLab {
  // With `displayP3` the member `srgb` holds a Display P3 profile with the sRGB curve, so the same
  // numbers stand for more saturated colours.
  explicit SRgbToLab(bool displayP3 = false)
      : srgb(displayP3 ? rgbProfileOf(kDisplayP3Primaries, 0) : cmsCreate_sRGBProfile()) {}
  TestProfileHandle srgb;
  TestProfileHandle lab{cmsCreateLab4Profile(nullptr)};
  // Members are initialised in the order of declaration, so both profiles exist by the time this
  // one uses them. It has to stay declared after them.
  TestTransform transform{cmsCreateTransform(srgb.get(), TYPE_RGB_DBL, lab.get(), TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0)};
  // Takes RGB from 0 to 1 and gives Lab in the 16-bit encoding of version 4 profiles. White, Lab
  // (100, 0, 0), comes out as about 65535, 32896, 32896.
  void encoded(const double rgb[3], cmsUInt16Number out[3]) const {
    cmsCIELab lab;
    cmsDoTransform(transform.get(), rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
  }
};

// Little CMS calls this once for each grid point of the table, with the inks from 0 to 65535 and
// `cargo` as passed by lutProfile. Returning 0 would stop the sampling, hence the constant 1.
int cmykSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const auto* toLab = static_cast<const SRgbToLab*>(cargo);
  double ink[4];
  for (int i = 0; i < 4; ++i) {
    const double amount = in[i] / 65535.0;
    // Half an ink gives 1 - 0.5^1.6, about 0.67, while 0 and 1 stay where they are.
    ink[i] = 1 - std::pow(1 - amount, 1.6);  // dot gain: the midtones print darker
  }
  // Solid black still leaves 8% of the light. Without black, solid cyan alone gives RGB (0, 0.82,
  // 0.94): its own channel is gone, and green and blue lose 18% and 6%.
  const double k = 1 - 0.92 * ink[3];
  // Each ink takes a little of its neighbours' light as well.
  const double rgb[3] = {std::clamp((1 - ink[0]) * (1 - 0.08 * ink[1]) * (1 - 0.02 * ink[2]) * k, 0.0, 1.0),
                         std::clamp((1 - ink[1]) * (1 - 0.18 * ink[0]) * (1 - 0.10 * ink[2]) * k, 0.0, 1.0),
                         std::clamp((1 - ink[2]) * (1 - 0.30 * ink[1]) * (1 - 0.06 * ink[0]) * k, 0.0, 1.0)};
  toLab->encoded(rgb, out);
  return 1;
}

// The products of channels bend the colours in a way that a matrix with one curve per channel
// cannot express, so a reader has to use the table. Black and white stay fixed: for white the sums
// are 0.9 + 0.1, 0.85 + 0.15 and 0.95 + 0.05. Full red alone becomes (0.9, 0, 0).
int rgbSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const auto* toLab = static_cast<const SRgbToLab*>(cargo);
  const double r = in[0] / 65535.0, g = in[1] / 65535.0, b = in[2] / 65535.0;
  const double rgb[3] = {std::clamp(std::pow(r, 0.9) * 0.9 + 0.1 * g * b, 0.0, 1.0),
                         std::clamp(g * (0.85 + 0.15 * r), 0.0, 1.0),
                         std::clamp(std::pow(b, 1.2) * 0.95 + 0.05 * r * g, 0.0, 1.0)};
  toLab->encoded(rgb, out);
  return 1;
}

// Writes only the direction from device numbers to Lab, so the profile serves as the source of a
// transform and not as its destination. The sampler must read `inputs` channels and write three.
QByteArray lutProfile(cmsColorSpaceSignature space, cmsProfileClassSignature kind, int inputs, int gridPoints,
                      cmsSAMPLER16 sampler, bool displayP3 = false) {
  const SRgbToLab toLab(displayP3);
  TestProfileHandle profile(cmsCreateProfilePlaceholder(nullptr));
  // Version 4 goes with the Lab encoding the samplers write; version 2 tables scale 16-bit Lab
  // differently.
  cmsSetProfileVersion(profile.get(), 4.3);
  cmsSetDeviceClass(profile.get(), kind);
  cmsSetColorSpace(profile.get(), space);
  cmsSetPCS(profile.get(), cmsSigLabData);
  cmsSetHeaderRenderingIntent(profile.get(), INTENT_PERCEPTUAL);
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, cmsUInt32Number(inputs), 3);
  cmsStage* table = cmsStageAllocCLut16bit(nullptr, cmsUInt32Number(gridPoints), cmsUInt32Number(inputs), 3, nullptr);
  // Sampling runs to its end within this call, so a local `toLab` lives long enough. The cast only
  // drops const for the void pointer; both samplers just read through it. Nine grid points for
  // four inks make 9^4 = 6561 calls.
  cmsStageSampleCLut16bit(table, sampler, const_cast<SRgbToLab*>(&toLab), 0);
  // Curves on each side of the table, identities here, as the profile's tag type lays a lookup out.
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, cmsUInt32Number(inputs), nullptr));
  // From here the pipeline owns the table, and freeing the pipeline frees its stages too. The
  // order of insertion is the order of processing.
  cmsPipelineInsertStage(pipeline, cmsAT_END, table);
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(profile.get(), cmsSigAToB0Tag, pipeline);
  // Writing the tag stored a copy, so the pipeline can go before the profile is saved.
  cmsPipelineFree(pipeline);
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(description, "en", "US", "Vorn test lookup profile");
  cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, description);
  cmsMLUfree(description);
  cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ());
  return savedProfile(profile.get());
}

// `manager` must stay the first member: libjpeg knows only its address, and failTestJpeg casts
// that back to the whole struct.
struct TestJpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf back;
};

// libjpeg's own handler ends the process, and a replacement must not return to the library. The
// jump lands in the setjmp of the function that is writing.
void failTestJpeg(j_common_ptr info) { std::longjmp(reinterpret_cast<TestJpegFailure*>(info->err)->back, 1); }

// Writes into a buffer libjpeg allocates; false when it failed.
bool writeCmykJpeg(const unsigned char* inverted, int width, int height, const QByteArray* profile, unsigned char** out,
                   unsigned long* outSize, bool adobe = true) {
  jpeg_compress_struct info;
  TestJpegFailure failure;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = failTestJpeg;
  jpeg_create_compress(&info);
  // Returns 0 when called directly and 1 after a failure inside libjpeg, which then continues in
  // this branch. The buffer behind `out` is left for the caller to free.
  if (setjmp(failure.back)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_mem_dest(&info, out, outSize);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, JCS_CMYK);
  // Has to follow jpeg_set_colorspace, which turns the marker on for CMYK and would undo an
  // earlier choice.
  info.write_Adobe_marker = adobe ? TRUE : FALSE;
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  // libjpeg takes extra markers only between the start of compression and the first line. An empty
  // profile writes none, but the pointer itself must not be null.
  if (!profile->isEmpty()) {
    jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(profile->constData()), unsigned(profile->size()));
  }
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(inverted + std::size_t(info.next_scanline) * std::size_t(width) * 4);
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Flushes the last data and sets the caller's pointer and size to the finished file, so neither
  // is to be read before this.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

// Draws `bands` as upright stripes of nearly equal width, each line the same. `bands` must hold at
// least one colour; an empty result means libjpeg failed.
QByteArray bandedJpegWithProfile(QSize size, const QList<QRgb>& bands, const QByteArray& profile) {
  jpeg_compress_struct info;
  TestJpegFailure failure;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = failTestJpeg;
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  if (setjmp(failure.back)) {
    jpeg_destroy_compress(&info);
    std::free(out);
    return {};
  }
  jpeg_mem_dest(&info, &out, &outSize);
  info.image_width = JDIMENSION(size.width());
  info.image_height = JDIMENSION(size.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  // Every pixel keeps its own colour: no chroma is shared.
  for (int c = 0; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  if (!profile.isEmpty()) {
    jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(profile.constData()), unsigned(profile.size()));
  }
  std::vector<unsigned char> row(std::size_t(size.width()) * 3);
  for (int x = 0; x < size.width(); ++x) {
    // Scales the column to a band, rounding down. With 10 columns and 3 bands, columns 0 to 3 take
    // the first, 4 to 6 the second and 7 to 9 the third.
    const QRgb colour = bands[qsizetype(x) * bands.size() / size.width()];
    row[std::size_t(x) * 3] = std::uint8_t(qRed(colour));
    row[std::size_t(x) * 3 + 1] = std::uint8_t(qGreen(colour));
    row[std::size_t(x) * 3 + 2] = std::uint8_t(qBlue(colour));
  }
  JSAMPROW rows[1] = {row.data()};
  while (info.next_scanline < info.image_height) jpeg_write_scanlines(&info, rows, 1);
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The output buffer outlives the compressor, but the bytes must be copied before it is freed.
  // libjpeg allocated it with malloc, hence std::free.
  QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(outSize));
  std::free(out);
  return bytes;
}

QByteArray greyGamma18Profile() {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.8);
  TestProfileHandle profile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
  cmsFreeToneCurve(curve);
  return savedProfile(profile.get());
}

QByteArray lutCmykProfile() { return lutProfile(cmsSigCmykData, cmsSigOutputClass, 4, 9, cmykSampler); }

QByteArray lutRgbProfile() { return lutProfile(cmsSigRgbData, cmsSigInputClass, 3, 17, rgbSampler); }

// The same ink model and grid as lutCmykProfile, with its RGB results read as Display P3.
QByteArray wideLutCmykProfile() { return lutProfile(cmsSigCmykData, cmsSigOutputClass, 4, 9, cmykSampler, true); }

// Converts one set of inks, each 0 to 255, into linear light in `primaries`. The destination's
// gamma of 1.0 is what allows the plain scaling to nits at the end: bare paper, all inks 0, comes
// to about kReferenceWhiteNits in each channel.
Light littleCmsInksLight(const std::array<int, 4>& inks, const QByteArray& bytes, const Primaries& primaries) {
  TestProfileHandle profile(cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size())));
  TestProfileHandle linear(rgbProfileOf(primaries, 1.0));
  TestTransform transform(
      cmsCreateTransform(profile.get(), TYPE_CMYK_8, linear.get(), TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0));
  const std::uint8_t values[4] = {std::uint8_t(inks[0]), std::uint8_t(inks[1]), std::uint8_t(inks[2]),
                                  std::uint8_t(inks[3])};
  Light light{};
  cmsDoTransform(transform.get(), values, light.data(), 1);
  for (double& channel : light) channel *= kReferenceWhiteNits;
  return light;
}

QImage littleCmsToSRgb(const QImage& picture, const QByteArray& bytes) {
  TestProfileHandle profile(cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size())));
  TestProfileHandle srgb(cmsCreate_sRGBProfile());
  // The transform's pixel format must agree with the profile's colour space, so a grey profile
  // gets one byte a pixel and any other is taken as RGB.
  const bool grey = cmsGetColorSpace(profile.get()) == cmsSigGrayData;
  const QImage in = picture.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
  TestTransform transform(
      cmsCreateTransform(profile.get(), grey ? TYPE_GRAY_8 : TYPE_RGB_8, srgb.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, 0));
  QImage out(in.size(), QImage::Format_RGB888);
  // Goes line by line because QImage pads lines to four bytes: 5 RGB pixels fill 15 bytes of a
  // 16-byte line.
  for (int y = 0; y < in.height(); ++y) {
    cmsDoTransform(transform.get(), in.constScanLine(y), out.scanLine(y), cmsUInt32Number(in.width()));
  }
  return out.convertToFormat(QImage::Format_RGB32);
}

QImage littleCmsCmykToSRgb(const QByteArray& inks, QSize size, const QByteArray& bytes) {
  TestProfileHandle profile(cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size())));
  TestProfileHandle srgb(cmsCreate_sRGBProfile());
  TestTransform transform(cmsCreateTransform(profile.get(), TYPE_CMYK_8, srgb.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, 0));
  QImage out(size, QImage::Format_RGB888);
  for (int y = 0; y < size.height(); ++y) {
    // The ink buffer has no padding, so its line offset is computed from the width, while the
    // output's comes from QImage.
    cmsDoTransform(transform.get(), inks.constData() + qsizetype(y) * size.width() * 4, out.scanLine(y),
                   cmsUInt32Number(size.width()));
  }
  return out.convertToFormat(QImage::Format_RGB32);
}

// Lets Qt encode the picture, then splices the profile in as APP2 segments. An empty profile gives
// no parts and leaves Qt's file as it was.
QByteArray jpegWithProfile(const QImage& picture, const QByteArray& profile) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "jpeg", 100);
  buffer.close();
  QByteArray segments;
  // The most profile bytes one segment holds: its 16-bit length reaches 65535, less 2 for the
  // length itself, 12 for the name and 2 for the part numbers. A profile of 65520 bytes needs two
  // parts, the second with 1 byte and a length of 17.
  constexpr qsizetype kPart = 65519;
  const int parts = int((profile.size() + kPart - 1) / kPart);
  for (int part = 0; part < parts; ++part) {
    const QByteArray data = profile.mid(part * kPart, kPart);
    const qsizetype length = 2 + 12 + 2 + data.size();
    segments.append(char(0xFF)).append(char(0xE2)).append(char(length >> 8)).append(char(length & 0xFF));
    // The explicit 12 keeps the closing zero byte, which belongs to the name. Parts count from 1,
    // and number and total take one byte each, so 255 parts are the limit.
    segments.append(QByteArray("ICC_PROFILE\0", 12)).append(char(part + 1)).append(char(parts)).append(data);
  }
  // Offset 2 is just behind the start-of-image marker, which must stay first in the file.
  jpeg.insert(2, segments);
  return jpeg;
}

QByteArray cmykJpegWithProfile(const QByteArray& inks, QSize size, const QByteArray& profile) {
  QByteArray inverted = inks;
  // Adobe's CMYK JPEGs store ink inverted, 255 for none, so an ink of 200 is stored as 55. The
  // cast keeps values above 127 from turning negative where char is signed.
  for (char& value : inverted) value = char(255 - std::uint8_t(value));
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  const bool written = writeCmykJpeg(reinterpret_cast<const unsigned char*>(inverted.constData()), size.width(),
                                     size.height(), &profile, &out, &outSize);
  QByteArray jpeg = written ? QByteArray(reinterpret_cast<const char*>(out), qsizetype(outSize)) : QByteArray();
  std::free(out);
  return jpeg;
}

// `adobe` switches two things that belong together: the marker and the inversion of the samples.
// Without it the inks are stored as given and no marker tells a reader about them.
QByteArray cmykJpeg(const QByteArray& inks, QSize size, const QByteArray& profile, bool adobe) {
  QByteArray stored = inks;
  if (adobe) {
    for (char& value : stored) value = char(255 - std::uint8_t(value));
  }
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  const bool written = writeCmykJpeg(reinterpret_cast<const unsigned char*>(stored.constData()), size.width(),
                                     size.height(), &profile, &out, &outSize, adobe);
  QByteArray jpeg = written ? QByteArray(reinterpret_cast<const char*>(out), qsizetype(outSize)) : QByteArray();
  std::free(out);
  return jpeg;
}

namespace {

// Closing also writes whatever libtiff still holds, the directory included, so the file is
// complete only once the handle is gone.
struct TestTiffClose {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// TIFFSetField is variadic and cannot convert its arguments, so the casts give each value the
// width its tag is read with.
void setCmykTiffTags(TIFF* tiff, QSize size, int bits, bool planar) {
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(size.width()));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(size.height()));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(4));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(bits));
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
  TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
}

}  // namespace

// Takes 16-bit inks whatever depth the file has, and returns an empty string on success, else what
// failed. Layout tags are all set before the first pixel, since libtiff fixes the layout when
// writing begins.
QString writeCmykTiff(const QString& path, const std::vector<std::uint16_t>& inks, QSize size,
                      const CmykTiffLayout& layout, const QByteArray& profile) {
  const std::unique_ptr<TIFF, TestTiffClose> tiff(TIFFOpen(QFile::encodeName(path).constData(), "w"));
  if (!tiff) return QStringLiteral("libtiff could not open the file");
  const int bytes = layout.bitsPerSample / 8;
  setCmykTiffTags(tiff.get(), size, layout.bitsPerSample, layout.planar);
  TIFFSetField(tiff.get(), TIFFTAG_ORIENTATION, std::uint16_t(layout.orientation));
  if (layout.compressed) {
    TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // The predictor tag belongs to the codec, so libtiff knows it only after the compression is
    // set.
    TIFFSetField(tiff.get(), TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  }
  if (!profile.isEmpty()) TIFFSetField(tiff.get(), TIFFTAG_ICCPROFILE, std::uint32_t(profile.size()), profile.constData());
  // TIFF wants tile sides in multiples of 16.
  constexpr int kTile = 16;
  if (layout.tiled) {
    TIFFSetField(tiff.get(), TIFFTAG_TILEWIDTH, std::uint32_t(kTile));
    TIFFSetField(tiff.get(), TIFFTAG_TILELENGTH, std::uint32_t(kTile));
  } else {
    // Short strips spread even a small picture over several: 16 lines make three strips of 5 and a
    // last one of 1.
    TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, std::uint32_t(5));
  }
  // One ink's value at a pixel, in the file's depth, as bytes in the machine's order (libtiff swaps as it writes).
  const auto put = [&](std::uint8_t* to, int x, int y, int ink) {
    const std::uint16_t value = inks[(std::size_t(y) * std::size_t(size.width()) + std::size_t(x)) * 4 + std::size_t(ink)];
    // An 8-bit file keeps the high byte: 51400, which is 200 × 257, becomes 200.
    if (bytes == 1) {
      *to = std::uint8_t(value >> 8);
    } else {
      std::memcpy(to, &value, 2);
    }
  };
  // A planar file is written in four passes of one ink a pixel, any other in one pass of all four.
  const int planes = layout.planar ? 4 : 1;
  const int perPixel = layout.planar ? 1 : 4;
  if (layout.tiled) {
    std::vector<std::uint8_t> tile(std::size_t(kTile) * kTile * perPixel * bytes, 0);
    for (int plane = 0; plane < planes; ++plane) {
      for (int ty = 0; ty < size.height(); ty += kTile) {
        for (int tx = 0; tx < size.width(); tx += kTile) {
          // Tiles at the right and bottom edges are written whole though the picture covers them
          // in part. Clearing first keeps the previous tile's inks out of the rest: at a width of
          // 20, the second tile has 4 columns of picture and 12 of zeros.
          std::fill(tile.begin(), tile.end(), std::uint8_t(0));
          for (int y = ty; y < std::min(ty + kTile, size.height()); ++y) {
            for (int x = tx; x < std::min(tx + kTile, size.width()); ++x) {
              for (int i = 0; i < perPixel; ++i) {
                const std::size_t at = ((std::size_t(y - ty) * kTile + std::size_t(x - tx)) * perPixel + i) * bytes;
                put(tile.data() + at, x, y, layout.planar ? plane : i);
              }
            }
          }
          if (TIFFWriteTile(tiff.get(), tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0, std::uint16_t(plane)) <
              0) {
            return QStringLiteral("libtiff could not write a tile");
          }
        }
      }
    }
  } else {
    std::vector<std::uint8_t> line(std::size_t(size.width()) * perPixel * bytes);
    for (int plane = 0; plane < planes; ++plane) {
      for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
          for (int i = 0; i < perPixel; ++i) {
            put(line.data() + (std::size_t(x) * perPixel + i) * bytes, x, y, layout.planar ? plane : i);
          }
        }
        // Compressed lines must reach libtiff in order within a plane, which is why the plane is
        // the outer loop.
        if (TIFFWriteScanline(tiff.get(), line.data(), std::uint32_t(y), std::uint16_t(plane)) < 0) {
          return QStringLiteral("libtiff could not write a line");
        }
      }
    }
  }
  return {};
}

QString writeCmykTiffHeaderOnly(const QString& path, QSize size) {
  const std::unique_ptr<TIFF, TestTiffClose> tiff(TIFFOpen(QFile::encodeName(path).constData(), "w"));
  if (!tiff) return QStringLiteral("libtiff could not open the file");
  setCmykTiffTags(tiff.get(), size, 16, false);
  // All lines in a single strip, so the one raw write below is all the data the directory refers
  // to. A picture of 100 by 100 would need 80000 bytes there.
  TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, std::uint32_t(size.height()));
  // One strip of a few bytes where the directory names a whole picture's.
  std::uint8_t few[16] = {};
  if (TIFFWriteRawStrip(tiff.get(), 0, few, sizeof few) < 0) return QStringLiteral("libtiff could not write a strip");
  // Written here rather than left to the closing handle, so that a failure can be reported.
  if (!TIFFWriteDirectory(tiff.get())) return QStringLiteral("libtiff could not write the directory");
  return {};
}

QImage littleCmsCmyk16ToSRgb(const std::vector<std::uint16_t>& inks, QSize size, const QByteArray& bytes) {
  TestProfileHandle profile(cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size())));
  TestProfileHandle srgb(cmsCreate_sRGBProfile());
  TestTransform transform(
      cmsCreateTransform(profile.get(), TYPE_CMYK_16, srgb.get(), TYPE_RGB_16, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE));
  QImage out(size, QImage::Format_RGBX64);
  std::vector<std::uint16_t> rgb(std::size_t(size.width()) * 3);
  for (int y = 0; y < size.height(); ++y) {
    cmsDoTransform(transform.get(), inks.data() + std::size_t(y) * std::size_t(size.width()) * 4, rgb.data(),
                   cmsUInt32Number(size.width()));
    auto* row = reinterpret_cast<std::uint16_t*>(out.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      for (int c = 0; c < 3; ++c) row[x * 4 + c] = rgb[std::size_t(x) * 3 + std::size_t(c)];
      // The fourth sample of RGBX64 is unused, but Qt requires it to be fully opaque.
      row[x * 4 + 3] = 0xFFFF;
    }
  }
  return out;
}

std::vector<std::uint16_t> flatInkBlocks16(const QList<std::array<int, 4>>& blocks) {
  const int width = int(blocks.size()) * 16;
  std::vector<std::uint16_t> inks(std::size_t(width) * 16 * 4);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 4; ++c) {
        // Multiplying by 257 stretches 0 to 255 over 0 to 65535; a slight ramp across each block
        // then adds steps finer than 8 bits. An ink of 100 runs from 25676 to 25721, black only to
        // 25691, all with the high byte 100. The clamp catches the ends: at ink 0 the ramp stays
        // at 0 up to column 8.
        const int value = std::clamp(blocks[x / 16][std::size_t(c)] * 257 + (x % 16) * (c == 3 ? 1 : 3) - 24, 0, 65535);
        inks[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4 + std::size_t(c)] = std::uint16_t(value);
      }
    }
  }
  return inks;
}

// Each entry becomes a flat block of 16 by 16 pixels, side by side in one row. JPEG's 8 by 8
// blocks then never straddle two colours, so compression hardly changes them.
QByteArray flatInkBlocks(const QList<std::array<int, 4>>& blocks) {
  const int width = int(blocks.size()) * 16;
  QByteArray inks(qsizetype(width) * 16 * 4, '\0');
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 4; ++c) inks[(qsizetype(y) * width + x) * 4 + c] = char(blocks[x / 16][std::size_t(c)]);
    }
  }
  return inks;
}

}  // namespace vorn::test
