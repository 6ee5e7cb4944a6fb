// The chart canvas on a Cairo image surface (ARGB32). Text goes through
// Cairo's font selection, which asks fontconfig for the sans face. The
// preparation of chart text is the one thread of this file: it draws on a
// canvas of its own and is waited for before any canvas draws text.
#include "platform/chart_canvas.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/file_replacement.h"

namespace platform {

namespace {

const char* const kFace = "DejaVu Sans";

void setColour(cairo_t* cr, uint32_t colour) {
  const double a = 1.0 - ((colour >> 24) & 0xFF) / 255.0;
  cairo_set_source_rgba(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                        (colour & 0xFF) / 255.0, a);
}

void pathOf(cairo_t* cr, const double* x, const double* y, int n) {
  cairo_new_path(cr);
  for (int i = 0; i < n; i++) {
    if (i == 0)
      cairo_move_to(cr, x[i], y[i]);
    else
      cairo_line_to(cr, x[i], y[i]);
  }
}

}  // namespace

struct ChartCanvas::State {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  bool textSmooth = true;
  ~State() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }
  void selectFont(double size, bool bold) {
    cairo_select_font_face(cr, kFace, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, textSmooth ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
  }
};

namespace {

// The preparation of chart text: started at most once, joined by the first
// text drawn or measured afterwards, or at the program's end. Declared in
// this order so that the joiner is destroyed (and joins) before the thread.
std::mutex preparationLock;
std::thread preparation;
std::atomic<bool> preparationPending{false};

void waitForTextPreparation() {
  if (!preparationPending.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(preparationLock);
  if (preparation.joinable()) preparation.join();
  preparationPending.store(false, std::memory_order_release);
}

struct JoinAtExit {
  ~JoinAtExit() { waitForTextPreparation(); }
} joinAtExit;

cairo_status_t discardBytes(void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }

// Draws and writes a small picture with everything a chart uses (shapes,
// both weights of the sans face, the PNG encoder), so that the font
// configuration is read, the faces are found and opened, and the code that
// draws is loaded before the first real chart. Leaves no trace but the
// libraries' own caches.
void prepareText() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 16);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_rectangle(cr, 1, 1, 8, 8);
  cairo_fill(cr);
  cairo_move_to(cr, 0, 0);
  cairo_line_to(cr, 63, 15);
  cairo_stroke(cr);
  for (const cairo_font_weight_t weight : {CAIRO_FONT_WEIGHT_NORMAL, CAIRO_FONT_WEIGHT_BOLD}) {
    cairo_select_font_face(cr, kFace, CAIRO_FONT_SLANT_NORMAL, weight);
    cairo_set_font_size(cr, 12);
    cairo_text_extents_t te;
    cairo_text_extents(cr, "Ag0.5-", &te);
    cairo_move_to(cr, 0, 12);
    cairo_show_text(cr, "Ag0.5-");
  }
  cairo_surface_flush(surface);
  cairo_surface_write_to_png_stream(surface, discardBytes, nullptr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace

void prepareChartText() {
  std::lock_guard<std::mutex> lock(preparationLock);
  static bool started = false;
  if (started) return;
  started = true;
  try {
    preparation = std::thread(prepareText);
    preparationPending.store(true, std::memory_order_release);
  } catch (const std::system_error&) {
    // No thread to spare: the first chart finds the fonts itself.
  }
}

ChartCanvas::ChartCanvas(int width, int height, uint32_t background) : s_(new State) {
  s_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1));
  s_->cr = cairo_create(s_->surface);
  setColour(s_->cr, background);
  cairo_set_operator(s_->cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(s_->cr);
  cairo_set_operator(s_->cr, CAIRO_OPERATOR_OVER);
}

ChartCanvas::ChartCanvas(std::unique_ptr<State> state) : s_(std::move(state)) {}

ChartCanvas::~ChartCanvas() = default;

std::unique_ptr<ChartCanvas> ChartCanvas::loadPng(const std::string& path) {
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  std::unique_ptr<State> state(new State);
  state->surface = surface;
  state->cr = cairo_create(surface);
  return std::unique_ptr<ChartCanvas>(new ChartCanvas(std::move(state)));
}

std::unique_ptr<ChartCanvas> ChartCanvas::fromPixels(int width, int height, const uint32_t* rgb) {
  if (width < 1 || height < 1) return nullptr;
  std::unique_ptr<ChartCanvas> canvas(new ChartCanvas(width, height, 0xFFFFFF));
  cairo_surface_t* surface = canvas->s_->surface;
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) row[x] = 0xFF000000u | (rgb[static_cast<size_t>(y) * width + x] & 0xFFFFFF);
  }
  cairo_surface_mark_dirty(surface);
  return canvas;
}

int ChartCanvas::width() const { return cairo_image_surface_get_width(s_->surface); }
int ChartCanvas::height() const { return cairo_image_surface_get_height(s_->surface); }

void ChartCanvas::setShapeAntiAlias(bool on) {
  cairo_set_antialias(s_->cr, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void ChartCanvas::setTextAntiAlias(bool on) { s_->textSmooth = on; }

void ChartCanvas::clip(double x, double y, double w, double h) {
  cairo_reset_clip(s_->cr);
  cairo_rectangle(s_->cr, x, y, w, h);
  cairo_clip(s_->cr);
}

void ChartCanvas::unclip() { cairo_reset_clip(s_->cr); }

void ChartCanvas::fillRect(double x, double y, double w, double h, uint32_t colour) {
  cairo_t* cr = s_->cr;
  cairo_new_path(cr);
  cairo_rectangle(cr, x, y, w, h);
  setColour(cr, colour);
  cairo_fill(cr);
}

void ChartCanvas::strokeRect(double x, double y, double w, double h, double lineWidth, uint32_t colour) {
  cairo_t* cr = s_->cr;
  cairo_new_path(cr);
  cairo_rectangle(cr, x, y, w, h);
  setColour(cr, colour);
  cairo_set_line_width(cr, lineWidth);
  cairo_stroke(cr);
}

void ChartCanvas::line(double x0, double y0, double x1, double y1, double lineWidth, uint32_t colour,
                       bool dotted) {
  cairo_t* cr = s_->cr;
  cairo_new_path(cr);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  setColour(cr, colour);
  cairo_set_line_width(cr, lineWidth);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  if (dotted) {
    const double dashes[] = {1.0, 2.0};
    cairo_set_dash(cr, dashes, 2, 0);
  }
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
}

void ChartCanvas::polyline(const double* x, const double* y, int n, double lineWidth, uint32_t colour) {
  if (n < 2) return;
  cairo_t* cr = s_->cr;
  pathOf(cr, x, y, n);
  setColour(cr, colour);
  cairo_set_line_width(cr, lineWidth);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
}

void ChartCanvas::fillPolygon(const double* x, const double* y, int n, uint32_t colour) {
  if (n < 3) return;
  cairo_t* cr = s_->cr;
  pathOf(cr, x, y, n);
  cairo_close_path(cr);
  setColour(cr, colour);
  cairo_fill(cr);
}

void ChartCanvas::strokePolygon(const double* x, const double* y, int n, double lineWidth, uint32_t colour) {
  if (n < 2) return;
  cairo_t* cr = s_->cr;
  pathOf(cr, x, y, n);
  cairo_close_path(cr);
  setColour(cr, colour);
  cairo_set_line_width(cr, lineWidth);
  cairo_stroke(cr);
}

void ChartCanvas::fillCircle(double x, double y, double radius, uint32_t colour) {
  cairo_t* cr = s_->cr;
  cairo_new_path(cr);
  cairo_arc(cr, x, y, radius, 0, 6.283185307179586);
  setColour(cr, colour);
  cairo_fill(cr);
}

void ChartCanvas::strokeCircle(double x, double y, double radius, double lineWidth, uint32_t colour) {
  cairo_t* cr = s_->cr;
  cairo_new_path(cr);
  cairo_arc(cr, x, y, radius, 0, 6.283185307179586);
  setColour(cr, colour);
  cairo_set_line_width(cr, lineWidth);
  cairo_stroke(cr);
}

ChartCanvas::TextSize ChartCanvas::measureText(const std::string& text, double pixelSize, bool bold) {
  waitForTextPreparation();
  s_->selectFont(pixelSize, bold);
  cairo_text_extents_t te;
  cairo_font_extents_t fe;
  cairo_text_extents(s_->cr, text.c_str(), &te);
  cairo_font_extents(s_->cr, &fe);
  return TextSize{te.x_advance, fe.ascent + fe.descent, fe.ascent};
}

void ChartCanvas::drawText(double x, double y, const std::string& text, double pixelSize, bool bold,
                           uint32_t colour) {
  if (text.empty()) return;
  cairo_t* cr = s_->cr;
  waitForTextPreparation();
  s_->selectFont(pixelSize, bold);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  cairo_new_path(cr);
  cairo_move_to(cr, x, y + fe.ascent);
  setColour(cr, colour);
  cairo_show_text(cr, text.c_str());
}

namespace {

cairo_status_t writePngBytes(void* closure, const unsigned char* data, unsigned int length) {
  return static_cast<FileReplacement*>(closure)->write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                     : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

bool ChartCanvas::writePng(const std::string& path) {
  cairo_surface_flush(s_->surface);
  // The image replaces an older one only once it is complete on disk.
  FileReplacement file(path);
  if (!file.stream()) {
    errno = file.error();
    return false;
  }
  if (cairo_surface_write_to_png_stream(s_->surface, writePngBytes, &file) != CAIRO_STATUS_SUCCESS ||
      !file.commit()) {
    errno = file.error() ? file.error() : EIO;
    return false;
  }
  return true;
}

uint32_t ChartCanvas::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width() || y >= height()) return 0xFF000000u;
  cairo_surface_flush(s_->surface);
  const unsigned char* data = cairo_image_surface_get_data(s_->surface);
  const int stride = cairo_image_surface_get_stride(s_->surface);
  const uint32_t argb = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
  const uint32_t a = argb >> 24;
  if (a == 0) return 0xFF000000u;
  // Premultiplied in the surface: undo it.
  auto channel = [&](int shift) { return std::min<uint32_t>(((argb >> shift) & 0xFF) * 255 / a, 255); };
  return ((255 - a) << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

}  // namespace platform
