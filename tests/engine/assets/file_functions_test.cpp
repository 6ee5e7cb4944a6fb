// File functions: the opener's "Error 062" and its silent '#' form, every file
// function's failure path, variable files, and the rewrite through a temporary
// file that never leaves a half-written original.
#include "engine/assets/file_functions.h"

#include <unistd.h>

#include <cstring>

#include "engine/core/file_lock.h"
#include "tests/engine/assets/assets_test_support.h"

namespace engine {
namespace {

using assets_test::AssetsTest;
using FileFunctionsTest = AssetsTest;

// The iterator holds a descriptor of its own while it reads the folder, so the count is one too
// high. Both calls of a before-and-after pair carry the same extra one, so only compare results
// and don't read one as an exact number.
int openDescriptors() {
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) (void)e, ++n;
  return n;
}

TEST_F(FileFunctionsTest, OpenFailureIsReportedUnlessSilent) {
  // The path uses a backslash on purpose, as scripts write it. The message names the file without
  // its folder.
  EXPECT_EQ(openFile("Data\\missing.csv", "rb"), nullptr);
  ASSERT_EQ(recordedMessages().size(), 1u);
  // The reason in words, never the open mode and an error number.
  EXPECT_EQ(recordedMessages()[0].text, "\nError 062: Can't open missing.csv (No such file or directory)");
  EXPECT_EQ(recordedMessages()[0].printMode, 0x80005);
  clearRecordedMessages();
  // On Linux fopen opens a folder for reading without complaint and only the read fails, so the
  // opener has to turn folders down itself for this message to appear.
  EXPECT_EQ(openFile("Data", "rb"), nullptr);
  ASSERT_EQ(recordedMessages().size(), 1u);
  EXPECT_EQ(recordedMessages()[0].text, "\nError 062: Can't open Data (Is a directory)");
  clearRecordedMessages();
  // The '#' works in front of either the name or the mode. Both forms still return null and only
  // the message is dropped.
  EXPECT_EQ(openFile("#Data\\missing.csv", "rb"), nullptr);
  EXPECT_EQ(openFile("Data\\missing.csv", "#rb"), nullptr);
  EXPECT_TRUE(recordedMessages().empty());
  writeText("Data/here.txt", "x");
  FILE* f = openFile("Data\\here.txt", "#rb");
  ASSERT_NE(f, nullptr) << "the '#' is no part of the name or the mode";
  std::fclose(f);
}

// Each file function, given a file that can't be read or written: its result,
// and whether it printed "Error 062" (a file that can't be written is named
// once, until a write to it succeeds).
TEST_F(FileFunctionsTest, FailurePathsOfTheFileFunctions) {
  // The result is already computed when a row is built, so the loop below only compares.
  // file_content returns a pointer, which its row reduces to 0 or 1.
  struct Case {
    const char* what;
    long result;
    long expected;
    bool reported;
  };
  char buffer[16];
  // A braced list is evaluated from left to right, so the calls run in row order and the order
  // matters: each "again" row is silent only because an earlier row already reported the same
  // file. Reads of Data\none are not held back this way; file_copy, file_content and file_read
  // each report it.
  const Case cases[] = {
      {"file_delete", file_delete("Data\\none"), 0, false},
      {"file_date", file_date("Data\\none"), 0, false},
      {"file_length", file_length("Data\\none"), 0, false},
      {"file_copy missing source", file_copy("Data\\copy", "Data\\none"), 0, true},
      {"file_copy silent", file_copy("Data\\copy", "#Data\\none"), 0, false},
      {"file_append no folder", file_append("Nofolder\\x.txt", "abc"), 0, true},
      {"file_append null data", file_append("Data\\x.txt", nullptr, 3), 0, false},
      {"file_append again", file_append("Nofolder\\x.txt", "abc"), 0, false},
      {"file_write no folder", file_write("Nofolder\\y.txt", "abc", 0), 0, true},
      {"file_write silent", file_write("#Nofolder\\w.txt", "abc", 0), 0, false},
      {"file_write again", file_write("Nofolder\\y.txt", "abc", 0), 0, false},
      {"file_appendfront no folder", file_appendfront("Nofolder\\z.txt", "abc", 0), 0, true},
      {"file_content", file_content("Data\\none") != nullptr, 0, true},
      {"file_read missing", file_read("Data\\none", buffer, sizeof buffer), 0, true},
      {"file_read null buffer", file_read("Data\\none", nullptr, 10), 0, false},
      {"file_read size 0", file_read("Data\\none", buffer, 0), 0, false},
  };
  // Messages arrive in case order; match them one by one.
  size_t message = 0;
  const auto& printed = recordedMessages();
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, c.expected) << c.what;
    if (c.reported) {
      ASSERT_LT(message, printed.size()) << c.what;
      // rfind with position 0 can match only at the start of the text, so this is a prefix test.
      // The file name and the system's reason are left open.
      EXPECT_EQ(printed[message].text.rfind("\nError 062: Can't ", 0), 0u) << c.what;
      ++message;
    }
  }
  // Six rows expect a message. One printed by a row that should be silent would leave the count
  // too high here, even if each prefix matched.
  EXPECT_EQ(message, printed.size()) << messages();
  // A copy whose source can't be opened must not create the target first.
  EXPECT_FALSE(std::filesystem::exists("Data/copy"));
}

TEST_F(FileFunctionsTest, WritersAndReaders) {
  // Size 0 means the length of the text without its NUL, hence 5 bytes for "hello". An explicit
  // size, as in the append of 1 below, cuts the text.
  EXPECT_EQ(file_write("Data\\w.txt", "hello", 0), 5);
  EXPECT_EQ(file_append("Data\\w.txt", " world"), 6);
  EXPECT_EQ(file_append("Data\\w.txt", "!!!", 1), 1);
  EXPECT_EQ(readText("Data/w.txt"), "hello world!");
  EXPECT_EQ(file_append("Data\\w.txt", ""), 0) << "an empty text writes nothing";
  EXPECT_EQ(file_length("Data\\w.txt"), 12);
  EXPECT_GT(file_date("Data\\w.txt"), 1600000000);
  // Unlike file_write and file_append, this returns 1 for success and not the number of bytes.
  EXPECT_EQ(file_appendfront("Data\\w.txt", ">> ", 0), 1);
  EXPECT_EQ(readText("Data/w.txt"), ">> hello world!");
  EXPECT_EQ(file_appendfront("Data\\new.txt", "first", 0), 1) << "a missing file is created";
  EXPECT_EQ(readText("Data/new.txt"), "first");
  EXPECT_STREQ(file_content("Data\\w.txt"), ">> hello world!");
  EXPECT_EQ(file_copy("Data\\c.txt", "Data\\w.txt"), 15);
  EXPECT_EQ(readText("Data/c.txt"), ">> hello world!");

  // The array is filled to its last byte and gets no NUL, so the string below is built with an
  // explicit length.
  char small[5];
  EXPECT_EQ(file_read("Data\\w.txt", small, sizeof small), 5);
  EXPECT_EQ(std::string(small, 5), ">> he");
  char big[32];
  // Filling with 'x' first proves that the NUL after the 15 bytes comes from file_read and was not
  // there by chance.
  std::memset(big, 'x', sizeof big);
  EXPECT_EQ(file_read("Data\\w.txt", big, sizeof big), 15);
  EXPECT_STREQ(big, ">> hello world!") << "a NUL follows when there is room";

  EXPECT_EQ(file_delete("#Data\\c.txt"), 1) << "the '#' is stripped";
  EXPECT_FALSE(std::filesystem::exists("Data/c.txt"));
  EXPECT_TRUE(recordedMessages().empty()) << messages();
}

TEST_F(FileFunctionsTest, EmptyFileReadsLeaveNothingOpen) {
  writeText("Data/empty.txt", "");
  int before = openDescriptors();
  // The buffer starts non-empty so that the NUL expected at index 0 must have been written by the
  // read.
  char buffer[8] = "abc";
  EXPECT_EQ(file_read("Data\\empty.txt", buffer, sizeof buffer), 0);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(file_content("Data\\empty.txt"), nullptr);
  EXPECT_EQ(file_copy("Data\\e2.txt", "Data\\empty.txt"), 0);
  EXPECT_EQ(openDescriptors(), before);
}

TEST_F(FileFunctionsTest, SearchAndSelect) {
  for (const char* n : {"Data/b.csv", "Data/a.CSV", "Data/c.txt"}) writeText(n, "x");
  // A pattern starts a search and null continues it. The match ignores case, and a.CSV comes first
  // although b.csv was created before it.
  EXPECT_STREQ(file_next("Data\\*.csv"), "a.CSV");
  EXPECT_STREQ(file_next(nullptr), "b.csv");
  EXPECT_EQ(file_next(nullptr), nullptr);
  EXPECT_EQ(file_next(nullptr), nullptr) << "no search is open after the end";
  EXPECT_STREQ(file_next("Data\\?.txt"), "c.txt");

  // chosenFile is still empty here, which stands for a cancelled dialog and must come back as
  // null. The null filter reaches the dialog as "All files (*.*)", as the recorded calls show.
  EXPECT_EQ(file_select("Data", nullptr), nullptr) << "a cancelled dialog";
  services.chosenFile = "Data/a.CSV";
  EXPECT_STREQ(file_select("", "*.csv"), "Data/a.CSV");
  EXPECT_EQ(services.dialogs, (std::vector<std::string>{"Data|All files (*.*)", "|*.csv"}));
}

TEST_F(FileFunctionsTest, VariablesMatchWholeNamesAtLineStarts) {
  writeText("Data/vars.ini",
            "MaxLots,      3.00000\r\n"
            "Lots,      1.50000\r\n"
            "Note, Lots 9\r\n");
  // A plain substring search would stop inside "MaxLots" and return 3, or could take the 9 from
  // the Note line. Only a whole name at the start of a line counts.
  EXPECT_EQ(getvar("Data\\vars.ini", "Lots"), 1.5);
  EXPECT_EQ(getvar("Data\\vars.ini", "MaxLots"), 3.0);
  EXPECT_EQ(getvar("Data\\vars.ini", "Lot"), 0.0) << "a prefix of a name is no match";
  EXPECT_EQ(getvar("Data\\vars.ini", "Missing"), 0.0);
  EXPECT_EQ(getvar("Data\\novars.ini", "Lots"), 0.0);
  EXPECT_TRUE(recordedMessages().empty()) << messages();

  std::string before = readText("Data/vars.ini");
  // The value column is 13 characters wide: 6 spaces and "2.25000" take the same room as 6 spaces
  // and "1.50000", so no other line moves.
  putvar("Data\\vars.ini", "Lots", 2.25);
  std::string after = readText("Data/vars.ini");
  EXPECT_EQ(after.size(), before.size()) << "a value of the same width keeps the file length";
  EXPECT_EQ(after, "MaxLots,      3.00000\r\nLots,      2.25000\r\nNote, Lots 9\r\n");
  EXPECT_EQ(getvar("Data\\vars.ini", "MaxLots"), 3.0);

  // An unknown name is added as a new line at the end, behind the text that was there.
  putvar("Data\\vars.ini", "Note2", 7);
  EXPECT_EQ(getvar("Data\\vars.ini", "Note2"), 7.0);
  EXPECT_EQ(readText("Data/vars.ini").substr(after.size()), "Note2,      7.00000\r\n");
  EXPECT_EQ(fileAccessDepth(), 0);
}

TEST_F(FileFunctionsTest, WideValuesAndUnterminatedLastLines) {
  putvar("Data\\w.ini", "Big", 1);
  putvar("Data\\w.ini", "After", 2);
  // With five decimals this value takes 18 characters, more than the 13 of the column, so the line
  // must grow and push "After" back instead of running into it.
  putvar("Data\\w.ini", "Big", 123456789012.5);
  EXPECT_EQ(getvar("Data\\w.ini", "Big"), 123456789012.5) << "a wider value is never cut";
  EXPECT_EQ(getvar("Data\\w.ini", "After"), 2.0);

  // The last line has no line end. Appending directly would give "A, 1B, ..." and lose B, so
  // putvar has to end the line first.
  writeText("Data/t.ini", "A, 1");
  putvar("Data\\t.ini", "B", 2);
  EXPECT_EQ(getvar("Data\\t.ini", "A"), 1.0);
  EXPECT_EQ(getvar("Data\\t.ini", "B"), 2.0);
  putvar("Data\\t.ini", "B", 3);
  EXPECT_EQ(readText("Data/t.ini"), "A, 1\r\nB,      3.00000\r\n");
}

// A variable file far larger than any (sparse: no disk space taken), just
// over the size getvar and putvar take or beyond what the 32-bit file
// functions can seek in, is named and left as it is: getvar finds nothing,
// putvar writes nothing. A file of that last kind that file_appendfront
// can't open is named and kept, never replaced by the new text alone.
TEST_F(FileFunctionsTest, FilesLargerThanTheFunctionsTakeAreNamedAndKept) {
  // The cast comes before the shift because 2 << 30 doesn't fit a 32-bit int. The result,
  // 2147483649, lies just past the largest signed 32-bit offset, 2147483647.
  const uintmax_t kOverTwoGb = (uintmax_t(2) << 30) + 1;
  for (const uintmax_t size : {(uintmax_t(64) << 20) + 1, kOverTwoGb}) {
    SCOPED_TRACE(size);
    clearRecordedMessages();
    writeText("Data/vars.ini", "Lots,      1.50000\r\n");
    std::filesystem::resize_file("Data/vars.ini", size);
    // The first line still holds 1.5, so a result of 0 shows that the file is refused as a whole
    // and not read up to a limit.
    EXPECT_EQ(getvar("Data\\vars.ini", "Lots"), 0.0);
    // This value needs 15 characters and can't go into the old column, while "Other" below is a
    // new name. Together they try both replacing and adding.
    putvar("Data\\vars.ini", "Lots", 123456789.0);
    putvar("Data\\vars.ini", "Other", 1.0);
    EXPECT_EQ(std::filesystem::file_size("Data/vars.ini"), size) << "nothing written";
    EXPECT_NE(messages().find("\nError 062: Can't open vars.ini (File too large)"), std::string::npos)
        << messages();
    EXPECT_EQ(fileAccessDepth(), 0);
  }
  clearRecordedMessages();
  writeText("Data/big.txt", "old");
  std::filesystem::resize_file("Data/big.txt", kOverTwoGb);
  // file_appendfront creates a missing file, so it must tell "can't be opened" from "doesn't
  // exist"; otherwise these two gigabytes would be replaced by "new".
  EXPECT_EQ(file_appendfront("Data\\big.txt", "new", 0), 0);
  EXPECT_EQ(std::filesystem::file_size("Data/big.txt"), kOverTwoGb) << "kept";
  EXPECT_NE(messages().find("\nError 062: Can't open big.txt (Value too large for defined data type)"),
            std::string::npos)
      << messages();
  std::filesystem::remove("Data/vars.ini");
  std::filesystem::remove("Data/big.txt");
}

TEST_F(FileFunctionsTest, FailedRewriteLeavesTheOriginal) {
  writeText("Data/keep.bin", "original content");
  // Something in the way of the temporary file makes the rewrite fail.
  const std::string obstacle = "Data/.keep.bin.~" + std::to_string(getpid());
  std::filesystem::create_directory(obstacle);
  EXPECT_EQ(file_write("Data\\keep.bin", "new", 0), 0);
  EXPECT_EQ(file_appendfront("Data\\keep.bin", "new", 0), 0);
  putvar("Data\\keep.bin", "original content", 1);
  EXPECT_EQ(readText("Data/keep.bin"), "original content");
  EXPECT_NE(messages().find("Error 062: Can't write Data\\keep.bin (File exists)"), std::string::npos)
      << messages();
  EXPECT_EQ(fileAccessDepth(), 0) << "the lock is released after a failure too";

  std::filesystem::remove(obstacle);
  // Besides checking the normal path, this success re-arms the report that the last part of the
  // test relies on.
  EXPECT_EQ(file_appendfront("Data\\keep.bin", "new ", 0), 1);
  EXPECT_EQ(readText("Data/keep.bin"), "new original content");
  EXPECT_FALSE(std::filesystem::exists(obstacle)) << "no temporary file stays";

  // After a write that succeeded, the next failure is told again.
  clearRecordedMessages();
  std::filesystem::create_directory(obstacle);
  EXPECT_EQ(file_write("Data\\keep.bin", "newer", 0), 0);
  EXPECT_NE(messages().find("Error 062: Can't write Data\\keep.bin (File exists)"), std::string::npos)
      << messages();
  std::filesystem::remove(obstacle);
}

TEST_F(FileFunctionsTest, LinesAndFirstDouble) {
  writeText("Data/lines.txt", "one\ntwo\n");
  FILE* f = openFile("Data\\lines.txt", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(readLine(f), "one\n");
  EXPECT_STREQ(readLine(f), "two\n");
  EXPECT_EQ(readLine(f), nullptr);
  std::fclose(f);

  double t = 43831.5;
  // The size is given because a double contains zero bytes and can't be measured as text.
  file_write("Data\\d.bin", &t, sizeof t);
  f = openFile("Data\\d.bin", "rb");
  EXPECT_EQ(readFirstDouble(f), 43831.5);
  // The file position is back at the start, so a caller can go on to read whole records from the
  // first one.
  EXPECT_EQ(std::ftell(f), 0) << "rewound";
  std::fclose(f);
}

// Gives the script a fixed path, which the training test expects at the start of its record label.
class ScriptPathServices : public assets_test::RecordingServices {
 public:
  std::string scriptPath() const override { return "Strategy\\Trend.c"; }
};

TEST_F(FileFunctionsTest, ProfitCurveOfATest) {
  g->RunState = (g->RunState & ~kRunModes) | kRunTest;
  g->ScriptName = "Trend";
  g->RunDays = 3;
  // The first day's last bar ended at midnight; its time lies a hair before
  // it, which belongs to 1 January (a rounded date would be 2 January twice).
  double days[3] = {43832 - 1e-9, 43832.6, 43833};
  // The global state now points into a local array, so the pointer is cleared again before the
  // test returns.
  g->DailyTimes = days;
  const double pnl[3] = {10.5, -3.25, 99};
  // Three values are offered, but RunDays - 1 allows two: 2 * 8 = 16 bytes. The 99 must appear in
  // neither file. Without a file name the curve goes to Data under the script's name.
  EXPECT_EQ(exportPnlCurve(nullptr, pnl, 3), 16) << "at most RunDays - 1 values";
  std::string dbl = readText("Data/Trend_pnl.dbl");
  ASSERT_EQ(dbl.size(), 16u);
  double back[2];
  std::memcpy(back, dbl.data(), sizeof back);
  EXPECT_EQ(back[0], 10.5);
  EXPECT_EQ(back[1], -3.25);
  EXPECT_EQ(readText("Log/Trend_pnl.csv"), "Date,PnL\n2020-01-01,10.50\n2020-01-02,-3.25\n");
  g->DailyTimes = nullptr;
  // With no run mode set, nothing is exported and the result is 0.
  g->RunState &= ~kRunModes;
  EXPECT_EQ(exportPnlCurve(nullptr, pnl, 3), 0);
}

TEST_F(FileFunctionsTest, ProfitCurvesOfTrainingAreAppendedAsRecords) {
  ScriptPathServices paths;
  // The double is local to this test, so the fixture's services are put back at the end, while it
  // still exists.
  setAssetServices(&paths);
  g->RunState |= kRunTrain;
  g->RunDays = 10;
  assetAdd("EUR/USD", 1.1, 0, 0, 0, 0.0001, 0.1, 0, 100, 1000, 0, "");
  g->AlgoName = "TRND";
  g->ParCycle = 2;
  g->StepCycle = 5;
  const double pnl[2] = {1, 2};
  // The label joins script path, asset, algo name, ParCycle and StepCycle with underscores, 33
  // characters here.
  const std::string label = "Strategy\\Trend.c_EUR/USD_TRND_2_5";
  // The result counts the label and its NUL, 34, whatever the number of values; the second call
  // with one value returns the same.
  EXPECT_EQ(exportPnlCurve("Data\\curves.dbl", pnl, 2), static_cast<long>(label.size() + 1));
  EXPECT_EQ(exportPnlCurve("Data\\curves.dbl", pnl, 1), static_cast<long>(label.size() + 1));
  std::string file = readText("Data/curves.dbl");
  // Each record starts with the label, its NUL and a 4-byte count: 34 + 4 = 38. With two values
  // and then one, the file has 38 + 16 + 38 + 8 = 100 bytes, so the second call appended.
  const size_t record = label.size() + 1 + 4;
  ASSERT_EQ(file.size(), record + 16 + record + 8);
  EXPECT_EQ(file.substr(0, label.size() + 1), label + std::string(1, '\0'));
  int32_t count;
  // The count sits at offset 34, which is not aligned for an int32_t, so it is copied out. It
  // holds the bytes of the values, 2 * 8 = 16, not their number.
  std::memcpy(&count, file.data() + label.size() + 1, 4);
  EXPECT_EQ(count, 16);
  EXPECT_EQ(fileAccessDepth(), 0);
  setAssetServices(&services);
}

}  // namespace
}  // namespace engine
