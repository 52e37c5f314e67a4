// A picture that stands in the text as one character and draws a bitmap.
#pragma once

#include <richedit/TextDocument.h>

#include <memory>
#include <string>

namespace richedit {

// A bitmap shown as one character; the bitmap handle is owned by the object.
class PictureObject : public EmbeddedObject {
 public:
  explicit PictureObject(HBITMAP bitmap);
  ~PictureObject() override;
  PictureObject(const PictureObject&) = delete;
  PictureObject& operator=(const PictureObject&) = delete;
  SIZE Extent() const override { return size_; }
  void Draw(HDC hdc, const RECT& rc) const override;
  std::string Dib() const override;  // 32-bit rows, bottom-up
  // The picture of a packed DIB (24 or 32 bits, BI_RGB), or null for anything else.
  static std::shared_ptr<EmbeddedObject> FromDib(const std::string& dib);

 private:
  HBITMAP bitmap_;
  SIZE size_{0, 0};
};

// A picture from a BMP file, or null when the file cannot be read. The caller owns the object
// until it hands it to InsertObject in REOBJECT::poleobj, which takes it over.
PictureObject* CreatePictureObject(LPCSTR bmpPath);

// A PNG or JPEG picture as a packed 24-bit DIB; false for anything else or a damaged one.
bool ImageToDib(const std::string& image, std::string& dib);

// Lets RTF carry pictures (\pict\dibitmap0) in and out, and read PNG and JPEG ones; the
// window class turns it on.
void EnablePictureStreaming();

}  // namespace richedit
