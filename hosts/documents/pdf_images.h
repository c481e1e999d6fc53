// Images of a PDF page drawn in strips, scaled once per page.
//
// Splash scales an image to its whole size on the device before it clips it,
// so a page drawn in 14 strips would scale (and decode) each large image up
// to 14 times. The scaled image is kept for the page's later strips instead.
#pragma once
#include <memory>
#include <vector>

class GfxImageColorMap;
class GfxState;
class Object;
class PDFDoc;
class Splash;
class SplashBitmap;
class SplashOutputDev;
class Stream;

namespace rh5k::documents {

// Where the strip being drawn lies on its page, in device pixels.
struct StripPlace {
  int page = 0;
  double dpi = 0;
  int x = 0;
  int y = 0;
  int height = 0;
};

class ScaledImages {
 public:
  explicit ScaledImages(PDFDoc& document);
  ~ScaledImages();
  ScaledImages(const ScaledImages&) = delete;
  ScaledImages& operator=(const ScaledImages&) = delete;

  // Draws an opaque image (one without a mask) into `splash` from its page's
  // scaled copy. False when it does not keep this one: the caller draws it.
  bool Draw(Splash& splash, GfxState& state, Object* ref, Stream* str, int width, int height,
            GfxImageColorMap* colorMap, bool interpolate);

  // The strip drawn next; drops what no later strip of the page can use.
  void StartStrip(const StripPlace& place);

 private:
  struct Scaled;
  Scaled* Find(const GfxState& state, const Object& ref, bool interpolate);
  std::unique_ptr<Scaled> Scale(GfxState& state, Object* ref, Stream* str, int width, int height,
                                GfxImageColorMap* colorMap, bool interpolate);

  PDFDoc& document_;
  StripPlace place_;
  std::unique_ptr<SplashOutputDev> scaler_;  // draws an image alone, at once
  std::vector<std::unique_ptr<Scaled>> scaled_;
  std::unique_ptr<SplashBitmap> rows_;  // the rows of one image in one strip
};

}  // namespace rh5k::documents
