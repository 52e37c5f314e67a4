/*
 * Holds an ARGB image and records each live Surface in a process-wide set, so that code with a raw
 * pointer can ask IsAlive before using it. The mutex guards that set, not the pixels.
 */
#include <gdi/Surface.h>

#include "Pixels.h"

#include <cairo.h>
#include <mutex>
#include <set>

namespace gdi {
namespace {

std::mutex g_lock;
std::set<const Surface*>& Alive() {
  // Never freed, so that surfaces destroyed at program exit can still remove themselves.
  static auto* s = new std::set<const Surface*>;
  return *s;
}

}  // namespace

Surface::Surface(int width, int height) {
  Resize(width, height);
  std::lock_guard<std::mutex> g(g_lock);
  Alive().insert(this);
}

Surface::~Surface() {
  {
    std::lock_guard<std::mutex> g(g_lock);
    Alive().erase(this);
  }
  cairo_surface_destroy(m_surface);
}

bool Surface::IsAlive(const Surface* surface) {
  std::lock_guard<std::mutex> g(g_lock);
  return surface && Alive().count(surface) != 0;
}

void Surface::Resize(int width, int height) {
  // The old pixels are lost; the new image starts out opaque white.
  cairo_surface_destroy(m_surface);
  m_width = width > 0 ? width : 0;
  m_height = height > 0 ? height : 0;
  m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, m_height);
  FillSurface(m_surface, 0xFFFFFFFFu);
}

COLORREF Surface::GetPixel(int x, int y) const { return ReadPixel(m_surface, x, y); }

bool Surface::WritePng(const std::string& path) const {
  cairo_surface_flush(m_surface);
  return cairo_surface_write_to_png(m_surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace gdi
