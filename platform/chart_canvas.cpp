// The chart canvas on a Cairo image surface (ARGB32). Text goes through
// Cairo's font selection, which asks fontconfig for the sans face. Two kinds
// of threads start here: the preparation of chart text, which draws on an
// image of its own and is waited for before any canvas draws text, and the
// bands of a canvas with many shapes, each drawing on its own copy of its
// rows and joined before the canvas's pixels are read.
#include "platform/chart_canvas.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_replacement.h"
#include "platform/process.h"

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

void selectFont(cairo_t* cr, double size, bool bold, bool smooth) {
  cairo_select_font_face(cr, kFace, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, smooth ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

// How far a stroke of the given width may reach past its path's corners: a
// mitred join stops at Cairo's default limit of 10 line widths.
double mitredReach(double lineWidth) { return 5 * lineWidth; }

// The fewest rows a band of a canvas drawn on threads has, and the rows
// drawn beyond it each side (see BandImage).
constexpr int kLeastBand = 12;
constexpr int kBandMargin = 2;

// The most drawing calls a canvas keeps before it draws them (some megabytes
// of them; the chart of ten years of minute bars makes hundreds of thousands).
constexpr size_t kMostKept = 1 << 15;

// One drawing call, kept until its pixels are wanted.
struct Op {
  enum Kind : uint8_t {
    kShapeSmooth, kTextSmooth, kClip, kUnclip,
    kFillRect, kStrokeRect, kLine, kPolyline, kFillPolygon, kStrokePolygon,
    kFillCircle, kStrokeCircle, kText,
  };
  Kind kind;
  bool flag = false;     // smoothing on, a dotted line, bold text
  uint32_t colour = 0;
  double width = 0;      // line width, or the text's pixel size
  double v[4] = {};      // rectangle, line ends, circle centre and radius, text corner
  uint32_t first = 0;    // the first point in the canvas's lists, or character of its text
  uint32_t count = 0;
  // The rows the drawing can touch, with a pixel to spare each way; all of
  // them when a coordinate is not finite.
  double top = -HUGE_VAL, bottom = HUGE_VAL;

  Op(Kind k, uint32_t c = 0, double w = 0) : kind(k), colour(c), width(w) {}
  void rows(double y0, double y1, double reach) {
    if (!std::isfinite(y0) || !std::isfinite(y1) || !std::isfinite(reach)) return;
    top = std::min(y0, y1) - reach - 1;
    bottom = std::max(y0, y1) + reach + 1;
  }
  bool outside(int y0, int y1) const { return bottom < y0 || top > y1; }
};

// The settings that drawing calls leave for the ones after them.
struct Pen {
  bool shapeSmooth = true;
  bool textSmooth = true;
  bool clipped = false;
  double clip[4] = {};
  cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
  cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;

  void follow(const Op& op) {
    switch (op.kind) {
      case Op::kShapeSmooth: shapeSmooth = op.flag; break;
      case Op::kTextSmooth: textSmooth = op.flag; break;
      case Op::kClip: clipped = true; std::copy(op.v, op.v + 4, clip); break;
      case Op::kUnclip: clipped = false; break;
      case Op::kLine: cap = CAIRO_LINE_CAP_BUTT; break;
      case Op::kPolyline: cap = CAIRO_LINE_CAP_ROUND, join = CAIRO_LINE_JOIN_ROUND; break;
      default: break;
    }
  }
};

void setClip(cairo_t* cr, const double* r) {
  cairo_reset_clip(cr);
  cairo_rectangle(cr, r[0], r[1], r[2], r[3]);
  cairo_clip(cr);
}

}  // namespace

// Drawing calls are kept in order and drawn when the pixels are wanted (a
// pixel read, the PNG file): a canvas with many of them is drawn in bands of
// rows on threads of their own, each band with every call that may touch its
// rows, so that each pixel gets the same value as when the whole image is
// drawn at once. Cairo smooths each row of pixels from the edges that cross
// that row alone; split into columns, a row would come out different.
struct ChartCanvas::State {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;  // measures text; draws nothing after the background
  std::vector<Op> ops;
  std::vector<double> xs, ys;
  std::string texts;
  Pen start;  // the settings before the first kept call
  Pen now;    // and after the last
  int bands = 0;

  ~State() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }
  void keep(const Op& op) {
    ops.push_back(op);
    now.follow(op);
    if (ops.size() >= kMostKept) paint();
  }
  void keepPoints(Op op, const double* x, const double* y, int n, double reach) {
    op.first = static_cast<uint32_t>(xs.size());
    op.count = static_cast<uint32_t>(n);
    xs.insert(xs.end(), x, x + n);
    ys.insert(ys.end(), y, y + n);
    double low = y[0], high = y[0];
    bool finite = true;
    for (int i = 0; i < n; i++) {
      low = std::min(low, y[i]), high = std::max(high, y[i]);
      finite = finite && std::isfinite(y[i]);
    }
    if (finite) op.rows(low, high, reach);  // else all rows
    keep(op);
  }
  int bandCount() const;
  std::vector<int> bandRows(int n) const;
  void drawRows(cairo_surface_t* target, int y0, int y1) const;
  void draw(cairo_t* cr, const Op& op, const Pen& pen) const;
  void paint();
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

void ChartCanvas::State::draw(cairo_t* cr, const Op& op, const Pen& pen) const {
  const double* v = op.v;
  switch (op.kind) {
    case Op::kShapeSmooth:
      cairo_set_antialias(cr, op.flag ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
      return;
    case Op::kTextSmooth:
      return;
    case Op::kClip:
      setClip(cr, v);
      return;
    case Op::kUnclip:
      cairo_reset_clip(cr);
      return;
    case Op::kText: {
      selectFont(cr, op.width, op.flag, pen.textSmooth);
      cairo_font_extents_t fe;
      cairo_font_extents(cr, &fe);
      cairo_new_path(cr);
      cairo_move_to(cr, v[0], v[1] + fe.ascent);
      setColour(cr, op.colour);
      cairo_show_text(cr, texts.substr(op.first, op.count).c_str());
      return;
    }
    case Op::kFillRect:
    case Op::kStrokeRect:
      cairo_new_path(cr);
      cairo_rectangle(cr, v[0], v[1], v[2], v[3]);
      break;
    case Op::kLine:
      cairo_new_path(cr);
      cairo_move_to(cr, v[0], v[1]);
      cairo_line_to(cr, v[2], v[3]);
      break;
    case Op::kPolyline:
    case Op::kFillPolygon:
    case Op::kStrokePolygon:
      pathOf(cr, &xs[op.first], &ys[op.first], op.count);
      if (op.kind != Op::kPolyline) cairo_close_path(cr);
      break;
    case Op::kFillCircle:
    case Op::kStrokeCircle:
      cairo_new_path(cr);
      cairo_arc(cr, v[0], v[1], v[2], 0, 6.283185307179586);
      break;
  }
  setColour(cr, op.colour);
  if (op.kind == Op::kFillRect || op.kind == Op::kFillPolygon || op.kind == Op::kFillCircle) {
    cairo_fill(cr);
    return;
  }
  cairo_set_line_width(cr, op.width);
  const bool dotted = op.kind == Op::kLine && op.flag;
  if (dotted) {
    const double dashes[] = {1.0, 2.0};
    cairo_set_dash(cr, dashes, 2, 0);
  }
  cairo_stroke(cr);
  if (dotted) cairo_set_dash(cr, nullptr, 0, 0);
}

// Draws the kept calls that may touch rows y0 to y1 (exclusive) on a target
// whose first row is the image's row y0. The line ends and corners come from
// the pen, so that a call left out still leaves them for the calls after it.
void ChartCanvas::State::drawRows(cairo_surface_t* target, int y0, int y1) const {
  cairo_t* c = cairo_create(target);
  cairo_set_antialias(c, start.shapeSmooth ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  if (start.clipped) setClip(c, start.clip);
  Pen pen = start;
  cairo_set_line_cap(c, pen.cap);
  cairo_set_line_join(c, pen.join);
  for (const Op& op : ops) {
    pen.follow(op);
    if (op.kind == Op::kLine || op.kind == Op::kPolyline) {
      cairo_set_line_cap(c, pen.cap);
      cairo_set_line_join(c, pen.join);
    }
    if (!op.outside(y0, y1)) draw(c, op, pen);
  }
  cairo_destroy(c);
}

int ChartCanvas::State::bandCount() const {
  const int rows = cairo_image_surface_get_height(surface);
  if (bands > 0) return std::min(bands, rows);
  // Below some thousands of shapes, threads would cost more than they save.
  if (ops.size() < 2000) return 1;
  return std::max(1, std::min({usableProcessors(), 8, rows / kLeastBand}));
}

// The first row of each of n bands and the end of the last: bands of about
// equal numbers of shapes, since a chart's shapes crowd where its prices are,
// and of at least kLeastBand rows where the image has them, since a shape on
// a band's border is drawn in both.
std::vector<int> ChartCanvas::State::bandRows(int n) const {
  const int rows = cairo_image_surface_get_height(surface);
  std::vector<double> shapes(rows, 0);
  double all = 0;
  for (const Op& op : ops) {
    if (op.top == -HUGE_VAL || op.kind == Op::kText) continue;
    const double middle = std::clamp((op.top + op.bottom) / 2, 0.0, rows - 1.0);
    shapes[static_cast<int>(middle)] += 1;
    all += 1;
  }
  const int least = std::min(kLeastBand, rows / n);
  std::vector<int> first(n + 1, rows);
  first[0] = 0;
  double above = 0;
  int y = 0;
  for (int b = 1; b < n; b++) {
    while (y < rows && above + shapes[y] <= all * b / n) above += shapes[y++];
    first[b] = std::clamp(y, first[b - 1] + least, rows - (n - b) * least);
  }
  return first;
}

namespace {

// A band's own copy of its rows and kBandMargin rows each side, laid out as
// in the whole image (same stride, same alignment of each pixel), drawn on
// with the image's coordinates. Cairo strokes a shape cut by an image's edge
// a little differently in the row at that edge, so a band is drawn with room
// to spare and only its own rows go back into the image.
class BandImage {
 public:
  BandImage(unsigned char* image, int stride, int y0, int y1)
      : image_(image), stride_(stride), y0_(y0), y1_(y1) {}
  ~BandImage() {
    if (surface_) cairo_surface_destroy(surface_);
  }
  BandImage(BandImage&& o) noexcept
      : image_(o.image_), stride_(o.stride_), y0_(o.y0_), y1_(o.y1_), top_(o.top_), bottom_(o.bottom_),
        memory_(std::move(o.memory_)), surface_(std::exchange(o.surface_, nullptr)) {}

  // Copies the rows from the image; false when there is no memory for them.
  bool copyIn(int width, int rows) {
    top_ = std::max(0, y0_ - kBandMargin);
    bottom_ = std::min(rows, y1_ + kBandMargin);
    const unsigned char* from = image_ + static_cast<ptrdiff_t>(top_) * stride_;
    const size_t bytes = static_cast<size_t>(bottom_ - top_) * stride_;
    memory_.reset(new (std::nothrow) unsigned char[bytes + kAlign]);
    if (!memory_) return false;
    // Each pixel at the same offset from a 64-byte boundary as in the image.
    const uintptr_t skip =
        (reinterpret_cast<uintptr_t>(from) - reinterpret_cast<uintptr_t>(memory_.get())) & (kAlign - 1);
    unsigned char* to = memory_.get() + skip;
    std::memcpy(to, from, bytes);
    surface_ = cairo_image_surface_create_for_data(to, CAIRO_FORMAT_ARGB32, width, bottom_ - top_, stride_);
    cairo_surface_set_device_offset(surface_, 0, -top_);
    return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
  }
  cairo_surface_t* surface() const { return surface_; }
  int top() const { return top_; }
  int bottom() const { return bottom_; }
  // Puts the band's own rows back into the image.
  void copyOut() const {
    cairo_surface_flush(surface_);
    const unsigned char* from =
        cairo_image_surface_get_data(surface_) + static_cast<ptrdiff_t>(y0_ - top_) * stride_;
    std::memcpy(image_ + static_cast<ptrdiff_t>(y0_) * stride_, from, static_cast<size_t>(y1_ - y0_) * stride_);
  }

 private:
  static constexpr uintptr_t kAlign = 64;
  unsigned char* image_;
  int stride_, y0_, y1_, top_ = 0, bottom_ = 0;
  std::unique_ptr<unsigned char[]> memory_;
  cairo_surface_t* surface_ = nullptr;
};

}  // namespace

void ChartCanvas::State::paint() {
  if (ops.empty()) return;
  waitForTextPreparation();
  cairo_surface_flush(surface);
  const int n = bandCount();
  const int rows = cairo_image_surface_get_height(surface);
  const int width = cairo_image_surface_get_width(surface);
  std::vector<BandImage> images;
  if (n > 1) {
    const std::vector<int> first = bandRows(n);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    images.reserve(n);
    for (int b = 0; b < n; b++) {
      images.emplace_back(data, stride, first[b], first[b + 1]);
      if (!images.back().copyIn(width, rows)) {
        images.clear();  // no memory to spare: drawn at once
        break;
      }
    }
  }
  if (images.empty()) {
    drawRows(surface, 0, rows);
  } else {
    auto band = [this, &images](int b) { drawRows(images[b].surface(), images[b].top(), images[b].bottom()); };
    std::vector<std::thread> helpers;
    std::vector<int> left;  // bands no thread could be started for
    for (int b = 1; b < n; b++) {
      try {
        helpers.emplace_back(band, b);
      } catch (const std::system_error&) {
        left.push_back(b);
      }
    }
    band(0);
    for (int b : left) band(b);
    for (std::thread& t : helpers) t.join();
    for (const BandImage& image : images) image.copyOut();
    cairo_surface_mark_dirty(surface);
  }
  start = now;
  ops.clear();
  xs.clear();
  ys.clear();
  texts.clear();
}

int ChartCanvas::width() const { return cairo_image_surface_get_width(s_->surface); }
int ChartCanvas::height() const { return cairo_image_surface_get_height(s_->surface); }

void ChartCanvas::setShapeAntiAlias(bool on) {
  Op op(Op::kShapeSmooth);
  op.flag = on;
  s_->keep(op);
}

void ChartCanvas::setTextAntiAlias(bool on) {
  Op op(Op::kTextSmooth);
  op.flag = on;
  s_->keep(op);
}

void ChartCanvas::clip(double x, double y, double w, double h) {
  Op op(Op::kClip);
  op.v[0] = x, op.v[1] = y, op.v[2] = w, op.v[3] = h;
  s_->keep(op);
}

void ChartCanvas::unclip() { s_->keep(Op(Op::kUnclip)); }

void ChartCanvas::fillRect(double x, double y, double w, double h, uint32_t colour) {
  Op op(Op::kFillRect, colour);
  op.v[0] = x, op.v[1] = y, op.v[2] = w, op.v[3] = h;
  op.rows(y, y + h, 0);
  s_->keep(op);
}

void ChartCanvas::strokeRect(double x, double y, double w, double h, double lineWidth, uint32_t colour) {
  Op op(Op::kStrokeRect, colour, lineWidth);
  op.v[0] = x, op.v[1] = y, op.v[2] = w, op.v[3] = h;
  op.rows(y, y + h, mitredReach(lineWidth));
  s_->keep(op);
}

void ChartCanvas::line(double x0, double y0, double x1, double y1, double lineWidth, uint32_t colour,
                       bool dotted) {
  Op op(Op::kLine, colour, lineWidth);
  op.v[0] = x0, op.v[1] = y0, op.v[2] = x1, op.v[3] = y1;
  op.flag = dotted;
  op.rows(y0, y1, lineWidth / 2);
  s_->keep(op);
}

void ChartCanvas::polyline(const double* x, const double* y, int n, double lineWidth, uint32_t colour) {
  if (n < 2) return;
  s_->keepPoints(Op(Op::kPolyline, colour, lineWidth), x, y, n, lineWidth / 2);
}

void ChartCanvas::fillPolygon(const double* x, const double* y, int n, uint32_t colour) {
  if (n < 3) return;
  s_->keepPoints(Op(Op::kFillPolygon, colour), x, y, n, 0);
}

void ChartCanvas::strokePolygon(const double* x, const double* y, int n, double lineWidth, uint32_t colour) {
  if (n < 2) return;
  s_->keepPoints(Op(Op::kStrokePolygon, colour, lineWidth), x, y, n, mitredReach(lineWidth));
}

void ChartCanvas::fillCircle(double x, double y, double radius, uint32_t colour) {
  Op op(Op::kFillCircle, colour);
  op.v[0] = x, op.v[1] = y, op.v[2] = radius;
  op.rows(y - radius, y + radius, 0);
  s_->keep(op);
}

void ChartCanvas::strokeCircle(double x, double y, double radius, double lineWidth, uint32_t colour) {
  Op op(Op::kStrokeCircle, colour, lineWidth);
  op.v[0] = x, op.v[1] = y, op.v[2] = radius;
  op.rows(y - radius, y + radius, lineWidth / 2);
  s_->keep(op);
}

ChartCanvas::TextSize ChartCanvas::measureText(const std::string& text, double pixelSize, bool bold) {
  waitForTextPreparation();
  selectFont(s_->cr, pixelSize, bold, s_->now.textSmooth);
  cairo_text_extents_t te;
  cairo_font_extents_t fe;
  cairo_text_extents(s_->cr, text.c_str(), &te);
  cairo_font_extents(s_->cr, &fe);
  return TextSize{te.x_advance, fe.ascent + fe.descent, fe.ascent};
}

void ChartCanvas::drawText(double x, double y, const std::string& text, double pixelSize, bool bold,
                           uint32_t colour) {
  if (text.empty()) return;
  Op op(Op::kText, colour, pixelSize);
  op.v[0] = x, op.v[1] = y;
  // The sans face's ink keeps well within one size above the line's box and
  // two below its top.
  op.rows(y, y, 2 * pixelSize + 1);
  op.flag = bold;
  op.first = static_cast<uint32_t>(s_->texts.size());
  op.count = static_cast<uint32_t>(text.size());
  s_->texts += text;
  s_->keep(op);
}

void ChartCanvas::paintInBands(int bands) { s_->bands = std::max(bands, 0); }

namespace {

cairo_status_t writePngBytes(void* closure, const unsigned char* data, unsigned int length) {
  return static_cast<FileReplacement*>(closure)->write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                     : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

bool ChartCanvas::writePng(const std::string& path) {
  s_->paint();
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
  s_->paint();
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
