// The value types of the grid control: cell coordinates and ranges, pixel
// points, sizes and rectangles, colours, text-format bits, cell state bits,
// the codes of the notifications that the grid sends its owner, scroll
// requests and the font description that cells carry. Plain values: nothing
// here knows a window system.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ui {

// Colours are 0x00BBGGRR (the form in which the grid stores and draws them).
using GridColour = std::uint32_t;
// A cell's user data word (pointer-sized, 32-bit here).
using GridData = std::intptr_t;

// "Use the default cell's colour".
inline constexpr GridColour kClrDefault = 0xFF000000;

inline constexpr int ColourRed(GridColour c) { return static_cast<int>(c & 0xFF); }
inline constexpr int ColourGreen(GridColour c) { return static_cast<int>((c >> 8) & 0xFF); }
inline constexpr int ColourBlue(GridColour c) { return static_cast<int>((c >> 16) & 0xFF); }
inline constexpr GridColour MakeColour(int r, int g, int b) {
  return static_cast<GridColour>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// Text-format bits of a cell (the bits of the platform's text drawing call).
namespace gridfmt {
inline constexpr unsigned kLeft = 0x0000;
inline constexpr unsigned kCenter = 0x0001;
inline constexpr unsigned kRight = 0x0002;
inline constexpr unsigned kVCenter = 0x0004;
inline constexpr unsigned kBottom = 0x0008;
inline constexpr unsigned kWordBreak = 0x0010;
inline constexpr unsigned kSingleLine = 0x0020;
inline constexpr unsigned kExpandTabs = 0x0040;
inline constexpr unsigned kNoClip = 0x0100;
inline constexpr unsigned kCalcRect = 0x0400;
inline constexpr unsigned kNoPrefix = 0x0800;
inline constexpr unsigned kEndEllipsis = 0x8000;
// The format of the default cells: centred vertically on one line, no prefix
// processing, an ellipsis where the text is cut.
inline constexpr unsigned kDefault = kVCenter | kSingleLine | kNoPrefix | kEndEllipsis;
}  // namespace gridfmt

// Cell state bits.
namespace gridstate {
inline constexpr unsigned kFocused = 0x0001;
inline constexpr unsigned kSelected = 0x0002;
inline constexpr unsigned kDropHighlighted = 0x0004;
inline constexpr unsigned kReadOnly = 0x0008;
inline constexpr unsigned kFixed = 0x0010;
inline constexpr unsigned kFixedRow = 0x0020;
inline constexpr unsigned kFixedCol = 0x0040;
inline constexpr unsigned kModified = 0x0080;
inline constexpr unsigned kMeasuring = 0x0100;
inline constexpr unsigned kClickable = 0x0200;
inline constexpr unsigned kHot = 0x0400;
}  // namespace gridstate

// Codes of the notifications to the grid's owner (each carries a row and a
// column; -1 for none).
namespace gridnotify {
inline constexpr int kClick = -2;
inline constexpr int kDoubleClick = -3;
inline constexpr int kRightClick = -5;
inline constexpr int kSelectionChanging = -100;
inline constexpr int kSelectionChanged = -101;
inline constexpr int kBeginEdit = -105;
inline constexpr int kEndEdit = -106;
inline constexpr int kBeginDrag = -109;
inline constexpr int kCacheHint = -113;
inline constexpr int kDisplayInfo = -150;
}  // namespace gridnotify

// Scroll requests of the two scroll bars (vertical wording; the horizontal
// bar takes the same values for left and right).
enum GridScrollCode {
  kScrollLineUp = 0,
  kScrollLineDown = 1,
  kScrollPageUp = 2,
  kScrollPageDown = 3,
  kScrollThumbPosition = 4,
  kScrollThumbTrack = 5,
  kScrollTop = 6,
  kScrollBottom = 7,
  kScrollEnd = 8,
};
enum GridScrollBar { kHorizontalBar = 0, kVerticalBar = 1 };

// Auto-size style bits: which rows fitting a column looks at.
namespace gridautosize {
inline constexpr int kHeader = 1;  // the fixed rows
inline constexpr int kData = 2;    // the other rows
inline constexpr int kBoth = 3;
}  // namespace gridautosize

// Grid-line modes.
enum GridLines { kGridLinesNone = 0, kGridLinesHorizontal = 1, kGridLinesVertical = 2, kGridLinesBoth = 3 };

// A cell's row and column; (-1, -1) is "none".
struct CCellID {
  int row = -1;
  int col = -1;
  constexpr CCellID() = default;
  constexpr CCellID(int r, int c) : row(r), col(c) {}
  // True when both are 0 or more (the grid checks them against its counts).
  constexpr bool IsValid() const { return row >= 0 && col >= 0; }
  friend constexpr bool operator==(const CCellID&, const CCellID&) = default;
};

// A rectangle of cells, both corners inclusive; -1 bounds are "none".
struct CCellRange {
  int minRow = -1;
  int minCol = -1;
  int maxRow = -1;
  int maxCol = -1;
  constexpr CCellRange() = default;
  constexpr CCellRange(int r1, int c1, int r2, int c2) : minRow(r1), minCol(c1), maxRow(r2), maxCol(c2) {}
  // All four 0 or more and the minimum not beyond the maximum.
  constexpr bool IsValid() const {
    return minRow >= 0 && minCol >= 0 && maxRow >= 0 && maxCol >= 0 && minRow <= maxRow &&
           minCol <= maxCol;
  }
  constexpr bool InRange(int row, int col) const {
    return row >= minRow && row <= maxRow && col >= minCol && col <= maxCol;
  }
  constexpr bool InRange(const CCellID& c) const { return InRange(c.row, c.col); }
  constexpr CCellID GetTopLeft() const { return {minRow, minCol}; }
  friend constexpr bool operator==(const CCellRange&, const CCellRange&) = default;
};

struct GridPoint {
  int x = 0;
  int y = 0;
  friend constexpr bool operator==(const GridPoint&, const GridPoint&) = default;
};

struct GridSize {
  int cx = 0;
  int cy = 0;
  friend constexpr bool operator==(const GridSize&, const GridSize&) = default;
};

// A pixel rectangle. Cell rectangles are inclusive (right = left + width - 1);
// client and invalidation rectangles exclude their right and bottom edges.
struct GridRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
  constexpr bool Contains(GridPoint p) const {
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
  }
  friend constexpr bool operator==(const GridRect&, const GridRect&) = default;
};

// A font description carried by cells: the 60-byte form of the platform's
// logical font (height in logical units, negative for a character height;
// escapement in tenths of a degree; weight 400 normal, 700 bold).
struct GridLogFont {
  std::int32_t height = 0;
  std::int32_t width = 0;
  std::int32_t escapement = 0;
  std::int32_t orientation = 0;
  std::int32_t weight = 400;
  std::uint8_t italic = 0;
  std::uint8_t underline = 0;
  std::uint8_t strikeOut = 0;
  std::uint8_t charSet = 0;
  std::uint8_t outPrecision = 0;
  std::uint8_t clipPrecision = 0;
  std::uint8_t quality = 0;
  std::uint8_t pitchAndFamily = 0;
  char faceName[32] = {};

  void SetFaceName(const char* name) {
    std::strncpy(faceName, name ? name : "", sizeof faceName - 1);
    faceName[sizeof faceName - 1] = 0;
  }
  friend bool operator==(const GridLogFont& a, const GridLogFont& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
};
static_assert(sizeof(GridLogFont) == 60, "a cell font description is 60 bytes");
static_assert(offsetof(GridLogFont, italic) == 20 && offsetof(GridLogFont, faceName) == 28);

}  // namespace ui
