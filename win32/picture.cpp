/*
 * Turns a member's bytes into a bitmap no larger than the space given. DecodePicture creates the
 * WIC factory, has Source choose a decoder by the member's name, adds a scaler if the picture is
 * too big, and copies the pixels into a DIB section. WIC does its work lazily, so the bytes must
 * stay in place until that copy is done. The thread needs COM initialized beforehand; any failure
 * returns a Picture without a bitmap.
 */
#include "picture.h"

#include <wincodec.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "member_table.h"

// The TGA decoder is compiled here, the only kind asked of it.
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace quarnel::win32 {
namespace {

// Releases its COM pointer at the end of the scope. Taking its address exposes the raw pointer for
// an out parameter without releasing what is there, so fill it once, and don't copy it, or both
// copies would release.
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
  // A negative height makes the first row in memory the top one, the order in which CopyPixels
  // writes.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

// The name alone decides; the bytes are not examined.
bool IsTga(const std::string& name) {
  const std::string type = TypeOfName(name);
  return type == "TGA File";
}

// WIC reads the bytes, or the TGA decoder does into a WIC bitmap; either way WIC scales.
bool Source(IWICImagingFactory* factory, const std::string& name, const std::string& bytes,
            IWICBitmapSource** source) {
  // The TGA decoder takes its length as an int, so anything larger is turned away for both
  // decoders.
  if (bytes.size() > 0x7fffffff) return false;
  if (!IsTga(name)) {
    Held<IWICStream> stream;
    Held<IWICBitmapDecoder> decoder;
    Held<IWICBitmapFrameDecode> frame;
    if (FAILED(factory->CreateStream(&stream)) ||
        FAILED(
            stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                         static_cast<DWORD>(bytes.size()))) ||
        FAILED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand,
                                                &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)))
      return false;
    // The frame keeps the stream it reads, which reads `bytes`: the caller keeps them.
    return SUCCEEDED(::WICConvertBitmapSource(GUID_WICPixelFormat32bppPBGRA, frame.p, source));
  }
  int width = 0, height = 0, channels = 0;
  // The final 4 asks for four channels whatever the file holds, so the loop below can step by four
  // bytes.
  stbi_uc* rgba =
      stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                            static_cast<int>(bytes.size()), &width, &height, &channels, 4);
  if (rgba == nullptr) return false;
  // RGBA to premultiplied BGRA, as a window draws it.
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t i = 0; i < pixels; ++i) {
    stbi_uc* p = rgba + 4 * i;
    const unsigned a = p[3];
    // Red is saved first because blue overwrites its place. RGBA 200, 100, 50, 128 becomes 25, 50,
    // 100, 128: each colour times 128 / 255, rounded down.
    const stbi_uc r = p[0];
    p[0] = static_cast<stbi_uc>(p[2] * a / 255);
    p[1] = static_cast<stbi_uc>(p[1] * a / 255);
    p[2] = static_cast<stbi_uc>(r * a / 255);
  }
  IWICBitmap* bitmap = nullptr;
  const HRESULT made = factory->CreateBitmapFromMemory(
      static_cast<UINT>(width), static_cast<UINT>(height), GUID_WICPixelFormat32bppPBGRA,
      static_cast<UINT>(width) * 4, static_cast<UINT>(pixels * 4), rgba, &bitmap);
  // CreateBitmapFromMemory copies the pixels, so the decoder's buffer can go whether or not it
  // succeeded.
  stbi_image_free(rgba);
  if (FAILED(made)) return false;
  *source = bitmap;
  return true;
}

}  // namespace

Picture DecodePicture(const std::string& name, const std::string& bytes, int fitWidth,
                      int fitHeight) {
  Picture picture;
  Held<IWICImagingFactory> factory;
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))))
    return picture;
  Held<IWICBitmapSource> source;
  if (!Source(factory.p, name, bytes, &source)) return picture;
  UINT width = 0, height = 0;
  if (FAILED(source->GetSize(&width, &height)) || width == 0 || height == 0) return picture;
  // Set before the steps that can still fail, so a size does not prove there is a picture: test
  // the bitmap.
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  // The tighter side sets the scale, and 1.0 caps it. 800 by 600 into 400 by 400 takes 0.5 and
  // gives 400 by 300. A fit below 1 counts as 1.
  const double scale = std::min({1.0, static_cast<double>(std::max(fitWidth, 1)) / width,
                                 static_cast<double>(std::max(fitHeight, 1)) / height});
  // A thin picture could round down to nothing: 1600 by 2 into 200 by 200 scales by 0.125, and the
  // height of 0.25 is raised from 0 to 1.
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
  // Four bytes a pixel already meets the DIB's four-byte row alignment, so no padding is needed.
  const UINT stride = shownWidth * 4;
  // Decoding, conversion and scaling may run only here, so damaged data can first show as a
  // failure at this point.
  if (FAILED(shown->CopyPixels(nullptr, stride, stride * shownHeight, static_cast<BYTE*>(bits)))) {
    ::DeleteObject(bitmap);
    return picture;
  }
  picture.bitmap = bitmap;
  return picture;
}

}  // namespace quarnel::win32
