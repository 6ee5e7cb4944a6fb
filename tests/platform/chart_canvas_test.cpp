// The chart canvas: shapes and transparency land on the pixels they must,
// text comes out in the sans face, and a written PNG reads back as the same
// image; files that are no PNG images are refused. Text prepared ahead in the
// background comes out the same as text drawn without it, and an image drawn
// in bands on threads the same as one drawn at once.
#include "platform/chart_canvas.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace platform {
namespace {

class ChartCanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tavro-canvas-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const char* name) { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

int darkPixels(const ChartCanvas& c, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      if ((c.pixel(x, y) & 0xFF) < 0x80) n++;
  return n;
}

TEST_F(ChartCanvasTest, ShapesAndTransparency) {
  ChartCanvas c(60, 40, 0xFFFFFF);
  c.setShapeAntiAlias(false);
  c.fillRect(10, 10, 5, 5, 0xFF0000);
  EXPECT_EQ(c.pixel(12, 12), 0xFF0000u);
  EXPECT_EQ(c.pixel(15, 12), 0xFFFFFFu);
  EXPECT_EQ(c.pixel(9, 9), 0xFFFFFFu);
  // Half transparent blue over white.
  c.fillRect(30, 10, 4, 4, 0x800000FF);
  const uint32_t mixed = c.pixel(31, 11);
  EXPECT_NEAR(int((mixed >> 16) & 0xFF), 127, 2);
  EXPECT_NEAR(int((mixed >> 8) & 0xFF), 127, 2);
  EXPECT_EQ(mixed & 0xFF, 0xFFu);
  // An invisible colour draws nothing.
  c.fillRect(40, 10, 4, 4, 0xFF00FF00);
  EXPECT_EQ(c.pixel(41, 11), 0xFFFFFFu);
  // A line of width 1 on a pixel row, a circle around its centre.
  c.line(0, 30.5, 60, 30.5, 1, 0x00FF00);
  EXPECT_EQ(c.pixel(20, 30), 0x00FF00u);
  EXPECT_EQ(c.pixel(20, 29), 0xFFFFFFu);
  c.fillCircle(50, 20, 4, 0x0000FF);
  EXPECT_EQ(c.pixel(50, 20), 0x0000FFu);
  EXPECT_EQ(c.pixel(50, 26), 0xFFFFFFu);
  const double xs[] = {0, 8, 0}, ys[] = {0, 0, 8};
  c.fillPolygon(xs, ys, 3, 0x000000);
  EXPECT_EQ(c.pixel(1, 1), 0x000000u);
  EXPECT_EQ(c.pixel(7, 7), 0xFFFFFFu);
  EXPECT_EQ(c.pixel(-1, 0), 0xFF000000u);
  EXPECT_EQ(c.pixel(60, 0), 0xFF000000u);
  // Clipping keeps drawing inside the rectangle.
  c.clip(0, 0, 20, 20);
  c.fillRect(0, 0, 60, 40, 0x123456);
  c.unclip();
  EXPECT_EQ(c.pixel(19, 19), 0x123456u);
  EXPECT_EQ(c.pixel(20, 20), 0xFFFFFFu);
}

// Runs `body` in a child process that starts with the fonts as this process
// has them, and ends it with exit(), static destructors and all; its exit
// status (-1 when it did not end normally).
template <typename Body>
int inChildProcess(Body body) {
  const pid_t pid = fork();
  if (pid == 0) exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Each child draws text with and without the preparation ahead, some of it
// while the preparation may still run; the images must be the same bytes.
// Neither this test nor the ones above draw text in this process first, so
// each child finds the fonts still to be read.
TEST_F(ChartCanvasTest, PreparedTextIsTheSameText) {
  auto drawTo = [this](const char* name, bool prepared) {
    return inChildProcess([this, name, prepared] {
      if (prepared) prepareChartText();
      ChartCanvas c(160, 40, 0xFFFFFF);
      c.drawText(2, 2, "Walk 0.875 => 1.25", 11, false, 0x000000);
      c.drawText(2, 20, "Parameter 2", 12, true, 0x203040);
      return c.writePng(path(name)) ? 0 : 1;
    });
  };
  ASSERT_EQ(drawTo("plain.png", false), 0);
  ASSERT_EQ(drawTo("prepared.png", true), 0);
  auto bytes = [this](const char* name) {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_GT(bytes("plain.png").size(), 100u);
  EXPECT_EQ(bytes("prepared.png"), bytes("plain.png"));
  // A process that prepared and never drew, ending at once, or preparing
  // twice, ends normally.
  EXPECT_EQ(inChildProcess([] { prepareChartText(); return 0; }), 0);
  EXPECT_EQ(inChildProcess([] {
              prepareChartText();
              prepareChartText();
              ChartCanvas c(20, 20, 0xFFFFFF);
              return c.measureText("1", 10, false).width > 3 ? 0 : 1;
            }),
            0);
}

// Every kind of drawing, many of them across any border a band could have:
// shapes and text, see-through colours, a clip at fractions of a pixel,
// smoothing switched off and on, and strokes that take the joins and ends
// an earlier call left (a band that leaves that call out must still take them).
void drawEverything(ChartCanvas& c, int shapes, bool readHalfway) {
  uint32_t seed = 12345;
  auto next = [&seed](double range) {
    seed = seed * 1103515245u + 12345u;
    return range * ((seed >> 8) & 0xFFFF) / 65536.0;
  };
  const uint32_t colours[] = {0x000000, 0xC08000, 0x8033FF33, 0x20FF3333, 0x222222, 0xE00000C0};
  for (int i = 0; i < shapes; i++) {
    const double x = next(c.width()), y = next(c.height()), r = 1 + next(6);
    const uint32_t colour = colours[i % 6];
    switch (i % 11) {
      case 0: c.fillRect(x, y, next(40), next(30), colour); break;
      case 1: c.strokeRect(x, y, next(40), next(30), 1 + next(3), colour); break;
      case 2: c.line(x, y, x + next(60) - 30, y + next(60) - 30, 1 + next(2), colour, i % 2 == 0); break;
      case 3: {
        const double xs[] = {x, x + next(20), x + next(40), x + 50}, ys[] = {y, y - next(40), y + next(40), y};
        c.polyline(xs, ys, 4, 2, colour);
        break;
      }
      case 4: {
        const double xs[] = {x, x + 9, x + 2}, ys[] = {y, y + 1, y + next(30)};
        c.fillPolygon(xs, ys, 3, colour);
        c.strokePolygon(xs, ys, 3, 1 + next(4), 0x101010);
        break;
      }
      case 5:
        c.fillCircle(x, y, r, colour);
        c.strokeCircle(x, y, r, 1, 0x222222);
        break;
      case 6: c.drawText(x, y, "1.0875 Walk", 8 + next(6), i % 2 == 0, colour); break;
      case 7: c.clip(next(40) + 0.3, next(40) + 0.7, 100 + next(100), 60 + next(60)); break;
      case 8: c.unclip(); break;
      case 9: c.setShapeAntiAlias(i % 3 != 0); break;
      case 10: c.setTextAntiAlias(i % 4 != 1); break;
    }
    if (readHalfway && i == shapes / 2) c.pixel(0, 0);
  }
}

// Drawn in bands of rows on threads, or after a pixel was read halfway, the
// image is the one drawn at once, pixel for pixel and in the PNG file's bytes.
TEST_F(ChartCanvasTest, BandsDrawTheSameImage) {
  auto bytes = [this](const std::string& name) {
    std::ifstream in(path(name.c_str()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  ChartCanvas whole(320, 150, 0xF8F8F8);
  whole.paintInBands(1);
  drawEverything(whole, 900, false);
  ASSERT_TRUE(whole.writePng(path("whole.png")));
  struct Case {
    int bands;  // 0: as many as the processors, for a canvas of thousands of shapes
    int shapes;
    bool readHalfway;
  } cases[] = {{2, 900, false}, {3, 900, false}, {8, 900, false}, {150, 900, false},
               {1, 900, true}, {5, 900, true}, {0, 2600, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.bands << " bands, " << k.shapes << " shapes"
                                    << (k.readHalfway ? ", a pixel read halfway" : ""));
    ChartCanvas reference(320, 150, 0xF8F8F8);
    const ChartCanvas* expected = &whole;
    if (k.shapes != 900) {
      reference.paintInBands(1);
      drawEverything(reference, k.shapes, false);
      expected = &reference;
    }
    ChartCanvas banded(320, 150, 0xF8F8F8);
    banded.paintInBands(k.bands);
    drawEverything(banded, k.shapes, k.readHalfway);
    ASSERT_TRUE(banded.writePng(path("banded.png")));
    int differing = 0;
    for (int y = 0; y < 150; y++)
      for (int x = 0; x < 320; x++)
        if (banded.pixel(x, y) != expected->pixel(x, y) && differing++ < 5)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << banded.pixel(x, y)
                        << " instead of " << expected->pixel(x, y);
    EXPECT_EQ(differing, 0);
    if (expected == &whole) EXPECT_TRUE(bytes("banded.png") == bytes("whole.png"));
  }
}

TEST_F(ChartCanvasTest, TextInTheSansFace) {
  ChartCanvas c(120, 30, 0xFFFFFF);
  const ChartCanvas::TextSize one = c.measureText("1", 10, false);
  const ChartCanvas::TextSize many = c.measureText("1.23456", 10, false);
  EXPECT_GT(one.width, 3);
  EXPECT_GT(many.width, 5 * one.width);
  EXPECT_GT(one.height, 8);
  EXPECT_LT(one.height, 20);
  EXPECT_GT(c.measureText("Mar", 10, true).width, c.measureText("Mar", 10, false).width);
  c.drawText(5, 5, "Tavro 1.2345", 10, false, 0x000000);
  EXPECT_GT(darkPixels(c, 0, 0, 120, 30), 40);
  EXPECT_EQ(darkPixels(c, 0, 20, 120, 30), 0);  // the text stays in its line
}

TEST_F(ChartCanvasTest, PngRoundTrip) {
  ChartCanvas c(33, 17, 0xF0F0F0);
  c.fillRect(3, 4, 10, 5, 0x336699);
  ASSERT_TRUE(c.writePng(path("a.png")));
  std::ifstream in(path("a.png"), std::ios::binary);
  char head[8] = {};
  in.read(head, 8);
  EXPECT_EQ(std::string(head, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  const auto back = ChartCanvas::loadPng(path("a.png"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->width(), 33);
  EXPECT_EQ(back->height(), 17);
  for (int y = 0; y < 17; y++)
    for (int x = 0; x < 33; x++) ASSERT_EQ(back->pixel(x, y), c.pixel(x, y)) << x << "," << y;
  EXPECT_FALSE(c.writePng(path("missing/a.png")));
}

TEST_F(ChartCanvasTest, RefusesWhatIsNoPng) {
  std::ofstream(path("text.png")) << "no image here";
  EXPECT_EQ(ChartCanvas::loadPng(path("text.png")), nullptr);
  EXPECT_EQ(ChartCanvas::loadPng(path("none.png")), nullptr);
  ChartCanvas tiny(0, -5, 0xFFFFFF);
  EXPECT_EQ(tiny.width(), 1);
  EXPECT_EQ(tiny.height(), 1);
}

}  // namespace
}  // namespace platform
