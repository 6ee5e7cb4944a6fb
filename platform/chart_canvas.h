// The raster canvas that charts are drawn on: filled rectangles, lines,
// polygons, circles and text in the sans face that fontconfig finds (DejaVu
// Sans when installed), on an image that is written as a PNG file; PNG files
// can be read back into a canvas. The only code that calls Cairo.
// Colours are 0xAARRGGBB, where AA is the transparency (0 opaque, 0xFF
// invisible). Coordinates are pixels from the top left corner.
// One thread at a time per canvas (a canvas may draw on threads of its own
// while its pixels are made); no global state but the libraries' own caches,
// which prepareChartText fills ahead of the first chart.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Reads the font configuration, finds and opens the sans face in both
// weights and loads the drawing and PNG code, in a thread of its own, so that
// a chart drawn later does not wait for them: for a process that will draw
// charts after a wait. Nothing is drawn or written; only the first call does
// anything. Text measured or drawn on any canvas waits until it is done; so
// does the program's end.
void prepareChartText();

class ChartCanvas {
 public:
  // A canvas of at least 1 x 1 pixels, filled with the background colour.
  ChartCanvas(int width, int height, uint32_t background);
  ~ChartCanvas();
  ChartCanvas(const ChartCanvas&) = delete;
  ChartCanvas& operator=(const ChartCanvas&) = delete;

  // A canvas holding the image of a PNG file; null when the file cannot be
  // read or is no PNG image.
  static std::unique_ptr<ChartCanvas> loadPng(const std::string& path);
  // A canvas holding width x height pixels given row by row as 0x00RRGGBB
  // (opaque); null for an empty size.
  static std::unique_ptr<ChartCanvas> fromPixels(int width, int height, const uint32_t* rgb);

  int width() const;
  int height() const;

  // Smoothing of shape edges and of text (both on for a new canvas).
  void setShapeAntiAlias(bool on);
  void setTextAntiAlias(bool on);

  // Drawing is limited to the rectangle until unclip.
  void clip(double x, double y, double w, double h);
  void unclip();

  void fillRect(double x, double y, double w, double h, uint32_t colour);
  void strokeRect(double x, double y, double w, double h, double lineWidth, uint32_t colour);
  // A straight line; dotted lines alternate 1 pixel on, 2 off.
  void line(double x0, double y0, double x1, double y1, double lineWidth, uint32_t colour,
            bool dotted = false);
  // An open line through n points (x[i], y[i]), joined round.
  void polyline(const double* x, const double* y, int n, double lineWidth, uint32_t colour);
  void fillPolygon(const double* x, const double* y, int n, uint32_t colour);
  void strokePolygon(const double* x, const double* y, int n, double lineWidth, uint32_t colour);
  void fillCircle(double x, double y, double radius, uint32_t colour);
  void strokeCircle(double x, double y, double radius, double lineWidth, uint32_t colour);

  struct TextSize {
    double width;   // advance of the text
    double height;  // ascent plus descent of the face
    double ascent;
  };
  // Size in pixels of a text of one line in the sans face.
  TextSize measureText(const std::string& text, double pixelSize, bool bold);
  // Draws one line of text whose box has its top left corner at (x, y).
  void drawText(double x, double y, const std::string& text, double pixelSize, bool bold,
                uint32_t colour);

  // Writes the image as a PNG file, replacing an older file only once the new
  // one is complete; false with errno set when it can't be written.
  bool writePng(const std::string& path);

  // The colour of a pixel in the convention above; 0xFF000000 outside the image.
  uint32_t pixel(int x, int y) const;

  // Drawing is kept until the pixels are wanted (a pixel read or the PNG
  // file). A canvas with thousands of shapes is then drawn in bands of rows,
  // one thread each, as many as the processors the process may run on, up to
  // 8; this sets the number of bands instead (0: chosen so again). The pixels
  // are the same either way.
  void paintInBands(int bands);

 private:
  struct State;
  explicit ChartCanvas(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace platform
