/*
 * Turns a member's bytes into a 32-bit bitmap shrunk to fit a given area. `DecodePicture` gets a
 * premultiplied BGRA source from `Source`, scales it if it is too large and copies the pixels into
 * a DIB section. `Source` picks between WIC and the shared TGA and DDS readers, whose RGBA output
 * `FromRgba` brings to the same format. WIC decodes lazily, so the member's bytes must stay in
 * place until the pixels are copied.
 */
#include "picture.h"

#include <wincodec.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "member_table.h"
#include "picture_decode.h"

namespace quarnel::win32 {
namespace {

// Owns one COM reference and releases it at the end of the scope. `operator&` hands out the bare
// slot without releasing what it holds, so each one is filled only once.
template <typename T>
struct Held {
  T* p = nullptr;
  ~Held() {
    if (p != nullptr) p->Release();
  }
  T** operator&() { return &p; }
  T* operator->() const { return p; }
};

// Straight BGRA rows as a top-down DIB section.
HBITMAP MakeBitmap(int width, int height, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the first row in memory the top one, the order in which `CopyPixels`
  // writes.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

// Straight RGBA rows as a WIC bitmap of premultiplied BGRA, as a window draws it.
bool FromRgba(IWICImagingFactory* factory, DecodedPicture picture, IWICBitmapSource** source) {
  const std::size_t pixels =
      static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  // Swaps red and blue and scales each colour by alpha, in place on this function's own copy. Red
  // 200 at alpha 128 becomes 200 * 128 / 255 = 100. `r` is saved first because `p[0]` is
  // overwritten before red is needed.
  for (std::size_t i = 0; i < pixels; ++i) {
    std::uint8_t* p = picture.rgba.data() + 4 * i;
    const unsigned a = p[3];
    const std::uint8_t r = p[0];
    p[0] = static_cast<std::uint8_t>(p[2] * a / 255);
    p[1] = static_cast<std::uint8_t>(p[1] * a / 255);
    p[2] = static_cast<std::uint8_t>(r * a / 255);
  }
  IWICBitmap* bitmap = nullptr;
  // WIC copies the pixels into the new bitmap, so `picture` may go when this returns.
  if (FAILED(factory->CreateBitmapFromMemory(
          static_cast<UINT>(picture.width), static_cast<UINT>(picture.height),
          GUID_WICPixelFormat32bppPBGRA, static_cast<UINT>(picture.width) * 4,
          static_cast<UINT>(pixels * 4), picture.rgba.data(), &bitmap)))
    return false;
  *source = bitmap;
  return true;
}

// The games' TGA through the reader both windows share; anything else through WIC, whose own
// DDS decoder (Windows 8.1 and later) reads the compressed kinds; an uncompressed DDS it does
// not read, the shared reader does.
bool Source(IWICImagingFactory* factory, const std::string& name, const std::string& bytes,
            IWICBitmapSource** source) {
  if (bytes.size() > 0x7fffffff) return false;
  // The bytes outrank the name: a DDS stored under a TGA name goes on to WIC.
  if (IsTgaName(name) && !IsDds(bytes)) {
    std::optional<DecodedPicture> tga = DecodeTga(bytes);
    return tga && FromRgba(factory, std::move(*tga), source);
  }
  Held<IWICStream> stream;
  Held<IWICBitmapDecoder> decoder;
  Held<IWICBitmapFrameDecode> frame;
  if (SUCCEEDED(factory->CreateStream(&stream)) &&
      SUCCEEDED(
          stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                       static_cast<DWORD>(bytes.size()))) &&
      SUCCEEDED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand,
                                                 &decoder)) &&
      SUCCEEDED(decoder->GetFrame(0, &frame))) {
    // The frame keeps the stream it reads, which reads `bytes`: the caller keeps them.
    return SUCCEEDED(::WICConvertBitmapSource(GUID_WICPixelFormat32bppPBGRA, frame.p, source));
  }
  // Reached when any WIC step up to the first frame fails. A frame that opens but cannot be
  // converted returns false above instead.
  std::optional<DecodedPicture> dds = DecodeDds(bytes);
  return dds && FromRgba(factory, std::move(*dds), source);
}

}  // namespace

// COM must be started on the calling thread, or no factory is made and the empty `Picture` comes
// back. `width` and `height` may be set even where `bitmap` is null, so callers test `bitmap`.
Picture DecodePicture(const std::string& name, const std::string& bytes, int fitWidth,
                      int fitHeight) {
  Picture picture;
  Held<IWICImagingFactory> factory;
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))))
    return picture;
  Held<IWICBitmapSource> source;
  if (!Source(factory.p, name, bytes, &source)) {
    // Only a compressed DDS gets a reason; for other failures `why` stays empty, and the caller
    // chooses what to show.
    const std::optional<DdsHeader> dds = ReadDdsHeader(bytes);
    if (dds && IsCompressed(dds->format)) picture.why = "DDS pictures need Windows 8.1 or later";
    return picture;
  }
  UINT width = 0, height = 0;
  if (FAILED(source->GetSize(&width, &height)) || width == 0 || height == 0) return picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  // The 1.0 stops enlargement, and a fit of zero or less counts as 1. A 1024 by 512 picture in 300
  // by 300 takes the smaller ratio, 300 / 1024, and comes out 300 by 150.
  const double scale = std::min({1.0, static_cast<double>(std::max(fitWidth, 1)) / width,
                                 static_cast<double>(std::max(fitHeight, 1)) / height});
  // At least one pixel each way: 4096 by 1 fitted to 512 gives a height of 0.125, which would cut
  // to 0.
  const UINT shownWidth = std::max(1u, static_cast<UINT>(width * scale));
  const UINT shownHeight = std::max(1u, static_cast<UINT>(height * scale));
  Held<IWICBitmapScaler> scaler;
  IWICBitmapSource* shown = source.p;
  if (shownWidth != width || shownHeight != height) {
    if (FAILED(factory->CreateBitmapScaler(&scaler)) ||
        FAILED(
            scaler->Initialize(source.p, shownWidth, shownHeight, WICBitmapInterpolationModeFant)))
      return picture;
    shown = scaler.p;
  }
  void* bits = nullptr;
  const HBITMAP bitmap =
      MakeBitmap(static_cast<int>(shownWidth), static_cast<int>(shownHeight), &bits);
  if (bitmap == nullptr) return picture;
  // Four bytes a pixel keeps each row on the DWORD boundary a DIB needs, with no padding.
  const UINT stride = shownWidth * 4;
  if (FAILED(shown->CopyPixels(nullptr, stride, stride * shownHeight, static_cast<BYTE*>(bits)))) {
    ::DeleteObject(bitmap);
    return picture;
  }
  picture.bitmap = bitmap;
  return picture;
}

}  // namespace quarnel::win32
