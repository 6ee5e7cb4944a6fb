// The back end's file class: open modes, lines in text and binary mode,
// lengths and positions.
#include "compiler/back/mfc_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace {

using mfc_rep::File;

class FileClass : public testing::Test {
 protected:
  void SetUp() override {
    path = std::string(TAVRO_TEST_BIN_DIR) + "/mfc_file_test.txt";
    FILE* f = fopen(path.c_str(), "wb");
    // The line ends are mixed: a CRLF, a bare LF, an empty line with CRLF, and a last line with no
    // end at all. That makes 11 + 5 + 2 + 5 = 23 bytes, and the lengths and offsets in the tests
    // rest on this count.
    fputs("alpha;one\r\nbeta\n\r\ngamma", f);
    fclose(f);
  }
  void TearDown() override { remove(path.c_str()); }
  std::string path;
};

TEST_F(FileClass, TextModeDropsTheCrOfEachLineEnd) {
  File file;
  ASSERT_EQ(file.open(path.c_str(), 0), 1);
  char buffer[256];
  std::vector<std::string> lines;
  while (file.readString(buffer, sizeof(buffer))) lines.emplace_back(buffer);
  // The bare LF after beta stays as it is, and gamma comes back without a newline because the file
  // ends there.
  EXPECT_EQ(lines, (std::vector<std::string>{"alpha;one\n", "beta\n", "\n", "gamma"}));
}

TEST_F(FileClass, BinaryModeKeepsBytesAndLongLinesComeInPieces) {
  File file;
  ASSERT_EQ(file.open(path.c_str(), File::kBinary), 1);
  // Room for five characters and the terminator, so a piece ends after five bytes or at a newline,
  // whichever comes first: the 11 bytes of the first line arrive as 5 + 5 + 1.
  char buffer[6];
  std::vector<std::string> pieces;
  while (file.readString(buffer, sizeof(buffer))) pieces.emplace_back(buffer);
  EXPECT_EQ(pieces, (std::vector<std::string>{"alpha", ";one\r", "\n", "beta\n", "\r\n", "gamma"}));
}

TEST_F(FileClass, LengthPositionAndSeek) {
  File file;
  EXPECT_EQ(file.getPosition(), -1);
  EXPECT_EQ(file.getLength(), -1);
  EXPECT_EQ(file.open(nullptr, 0), 0);
  ASSERT_EQ(file.open(path.c_str(), File::kBinary), 1);
  // Offset 6 lies just past "alpha;", so the read further down starts at "one".
  EXPECT_EQ(file.seek(6, SEEK_SET), 6);
  EXPECT_EQ(file.getLength(), 23);
  EXPECT_EQ(file.getPosition(), 6);  // measuring goes back where it was
  char bytes[3] = {};
  EXPECT_EQ(file.read(bytes, 3), 3);
  EXPECT_EQ(std::string(bytes, 3), "one");
  file.close();
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(file.read(bytes, 3), 0);
}

TEST_F(FileClass, CreateTruncatesAppendKeepsAndBackslashesAreConverted) {
  std::string windowsPath = path;
  for (char& c : windowsPath)
    if (c == '/') c = '\\';
  {
    // No close() is called in these two blocks. The end of each File's lifetime has to write out
    // and release the file before path is opened again.
    File file;
    ASSERT_EQ(file.open(windowsPath.c_str(), File::kCreate | File::kWrite | File::kBinary), 1);
    EXPECT_TRUE(file.writeString("new"));
  }
  {
    File file;
    ASSERT_EQ(file.open(path.c_str(), File::kCreate | File::kNoTruncate | File::kWrite | File::kBinary), 1);
    // No seek comes before this write, yet its bytes must land behind the three already in the
    // file.
    EXPECT_EQ(file.write("+more", 5), 5);
  }
  File file;
  ASSERT_EQ(file.open(path.c_str(), File::kBinary), 1);
  char buffer[32];
  ASSERT_NE(file.readString(buffer, sizeof(buffer)), nullptr);
  EXPECT_STREQ(buffer, "new+more");
  EXPECT_EQ(file.open((path + ".missing").c_str(), 0), 0);
}

// A named pipe or a folder where a source or definition file is expected is
// refused at once, never waited on (a pipe without a writer would block).
TEST_F(FileClass, OnlyRegularFilesOpen) {
  const std::string pipe = std::string(TAVRO_TEST_BIN_DIR) + "/mfc_file_test.pipe";
  // mkfifo fails when the name already exists, so a pipe left by an interrupted run has to go
  // first.
  remove(pipe.c_str());
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // One File object goes through all the opens, so a refused open must leave it able to open a
  // regular file afterwards.
  File file;
  EXPECT_EQ(file.open(pipe.c_str(), 0), 0);
  EXPECT_EQ(file.open(pipe.c_str(), File::kCreate | File::kWrite), 0);
  EXPECT_EQ(file.open(TAVRO_TEST_BIN_DIR, 0), 0);
  remove(pipe.c_str());
  EXPECT_EQ(file.open(path.c_str(), 0), 1);
}

}  // namespace
