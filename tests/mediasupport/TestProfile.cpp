#include "mediasupport/TestProfile.h"

#include <QBuffer>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

namespace vorn::test {

namespace {

struct TestProfileClose {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TestTransformDelete {
  void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using TestProfileHandle = std::unique_ptr<void, TestProfileClose>;
using TestTransform = std::unique_ptr<void, TestTransformDelete>;

QByteArray savedProfile(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0) return {};
  QByteArray bytes(qsizetype(size), Qt::Uninitialized);
  if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) return {};
  return bytes;
}

// sRGB to Lab (D50), for the lookup tables' grid points.
struct SRgbToLab {
  TestProfileHandle srgb{cmsCreate_sRGBProfile()};
  TestProfileHandle lab{cmsCreateLab4Profile(nullptr)};
  TestTransform transform{cmsCreateTransform(srgb.get(), TYPE_RGB_DBL, lab.get(), TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0)};
  void encoded(const double rgb[3], cmsUInt16Number out[3]) const {
    cmsCIELab lab;
    cmsDoTransform(transform.get(), rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
  }
};

int cmykSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const auto* toLab = static_cast<const SRgbToLab*>(cargo);
  double ink[4];
  for (int i = 0; i < 4; ++i) {
    const double amount = in[i] / 65535.0;
    ink[i] = 1 - std::pow(1 - amount, 1.6);  // dot gain: the midtones print darker
  }
  const double k = 1 - 0.92 * ink[3];
  // Each ink takes a little of its neighbours' light as well.
  const double rgb[3] = {std::clamp((1 - ink[0]) * (1 - 0.08 * ink[1]) * (1 - 0.02 * ink[2]) * k, 0.0, 1.0),
                         std::clamp((1 - ink[1]) * (1 - 0.18 * ink[0]) * (1 - 0.10 * ink[2]) * k, 0.0, 1.0),
                         std::clamp((1 - ink[2]) * (1 - 0.30 * ink[1]) * (1 - 0.06 * ink[0]) * k, 0.0, 1.0)};
  toLab->encoded(rgb, out);
  return 1;
}

int rgbSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const auto* toLab = static_cast<const SRgbToLab*>(cargo);
  const double r = in[0] / 65535.0, g = in[1] / 65535.0, b = in[2] / 65535.0;
  const double rgb[3] = {std::clamp(std::pow(r, 0.9) * 0.9 + 0.1 * g * b, 0.0, 1.0),
                         std::clamp(g * (0.85 + 0.15 * r), 0.0, 1.0),
                         std::clamp(std::pow(b, 1.2) * 0.95 + 0.05 * r * g, 0.0, 1.0)};
  toLab->encoded(rgb, out);
  return 1;
}

QByteArray lutProfile(cmsColorSpaceSignature space, cmsProfileClassSignature kind, int inputs, int gridPoints,
                      cmsSAMPLER16 sampler) {
  const SRgbToLab toLab;
  TestProfileHandle profile(cmsCreateProfilePlaceholder(nullptr));
  cmsSetProfileVersion(profile.get(), 4.3);
  cmsSetDeviceClass(profile.get(), kind);
  cmsSetColorSpace(profile.get(), space);
  cmsSetPCS(profile.get(), cmsSigLabData);
  cmsSetHeaderRenderingIntent(profile.get(), INTENT_PERCEPTUAL);
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, cmsUInt32Number(inputs), 3);
  cmsStage* table = cmsStageAllocCLut16bit(nullptr, cmsUInt32Number(gridPoints), cmsUInt32Number(inputs), 3, nullptr);
  cmsStageSampleCLut16bit(table, sampler, const_cast<SRgbToLab*>(&toLab), 0);
  // Curves on each side of the table, identities here, as the profile's tag type lays a lookup out.
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, cmsUInt32Number(inputs), nullptr));
  cmsPipelineInsertStage(pipeline, cmsAT_END, table);
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(profile.get(), cmsSigAToB0Tag, pipeline);
  cmsPipelineFree(pipeline);
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(description, "en", "US", "Vorn test lookup profile");
  cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, description);
  cmsMLUfree(description);
  cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ());
  return savedProfile(profile.get());
}

struct TestJpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf back;
};

void failTestJpeg(j_common_ptr info) { std::longjmp(reinterpret_cast<TestJpegFailure*>(info->err)->back, 1); }

// Writes into a buffer libjpeg allocates; false when it failed.
bool writeCmykJpeg(const unsigned char* inverted, int width, int height, const QByteArray* profile, unsigned char** out,
                   unsigned long* outSize) {
  jpeg_compress_struct info;
  TestJpegFailure failure;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = failTestJpeg;
  jpeg_create_compress(&info);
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
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(profile->constData()), unsigned(profile->size()));
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(inverted + std::size_t(info.next_scanline) * std::size_t(width) * 4);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

QByteArray greyGamma18Profile() {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.8);
  TestProfileHandle profile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
  cmsFreeToneCurve(curve);
  return savedProfile(profile.get());
}

QByteArray lutCmykProfile() { return lutProfile(cmsSigCmykData, cmsSigOutputClass, 4, 9, cmykSampler); }

QByteArray lutRgbProfile() { return lutProfile(cmsSigRgbData, cmsSigInputClass, 3, 17, rgbSampler); }

QImage littleCmsToSRgb(const QImage& picture, const QByteArray& bytes) {
  TestProfileHandle profile(cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size())));
  TestProfileHandle srgb(cmsCreate_sRGBProfile());
  const bool grey = cmsGetColorSpace(profile.get()) == cmsSigGrayData;
  const QImage in = picture.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
  TestTransform transform(
      cmsCreateTransform(profile.get(), grey ? TYPE_GRAY_8 : TYPE_RGB_8, srgb.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, 0));
  QImage out(in.size(), QImage::Format_RGB888);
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
    cmsDoTransform(transform.get(), inks.constData() + qsizetype(y) * size.width() * 4, out.scanLine(y),
                   cmsUInt32Number(size.width()));
  }
  return out.convertToFormat(QImage::Format_RGB32);
}

QByteArray jpegWithProfile(const QImage& picture, const QByteArray& profile) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "jpeg", 100);
  buffer.close();
  QByteArray segments;
  constexpr qsizetype kPart = 65519;
  const int parts = int((profile.size() + kPart - 1) / kPart);
  for (int part = 0; part < parts; ++part) {
    const QByteArray data = profile.mid(part * kPart, kPart);
    const qsizetype length = 2 + 12 + 2 + data.size();
    segments.append(char(0xFF)).append(char(0xE2)).append(char(length >> 8)).append(char(length & 0xFF));
    segments.append(QByteArray("ICC_PROFILE\0", 12)).append(char(part + 1)).append(char(parts)).append(data);
  }
  jpeg.insert(2, segments);
  return jpeg;
}

QByteArray cmykJpegWithProfile(const QByteArray& inks, QSize size, const QByteArray& profile) {
  QByteArray inverted = inks;
  for (char& value : inverted) value = char(255 - std::uint8_t(value));
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  const bool written = writeCmykJpeg(reinterpret_cast<const unsigned char*>(inverted.constData()), size.width(),
                                     size.height(), &profile, &out, &outSize);
  QByteArray jpeg = written ? QByteArray(reinterpret_cast<const char*>(out), qsizetype(outSize)) : QByteArray();
  std::free(out);
  return jpeg;
}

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
