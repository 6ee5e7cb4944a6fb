// Source files, position-to-line maps, the compile error report and the
// "FileManager" document.
#include "compiler/back/file_manager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "compiler/back/xml_document.h"
#include "recording_host.h"

namespace {

using compiler::FileInfo;
using compiler::FileManager;
using compiler::XmlDocument;

// A source known only by its text; the path stays empty, so error positions name no file.
FileInfo textSource(const char* text) {
  FileInfo f;
  f.sourceText = text;
  return f;
}

FileInfo pathSource(const std::string& path) {
  FileInfo f;
  f._strPathName = path;
  return f;
}

// A script file's text as compiled, with lines the host put in front of it.
FileInfo compiledText(const std::string& path, const char* text, int firstLine) {
  FileInfo f = textSource(text);
  f._strPathName = path;
  f.firstLine = firstLine;
  return f;
}

// A file in the test's build folder, removed at the end of the test.
class SourceFile {
 public:
  SourceFile(const std::string& name, const std::string& content)
      : path_(std::string(TAVRO_TEST_BIN_DIR) + "/" + name) {
    // Binary mode keeps "\r\n" and "\n" exactly as the test spells them, on any platform.
    FILE* f = fopen(path_.c_str(), "wb");
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
  }
  ~SourceFile() { remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(FileManager, AddFileFindsByPathOrByText) {
  FileManager files;
  EXPECT_EQ(files.addFile("Strategy\\a.c", ""), 0);
  EXPECT_EQ(files.addFile("include\\b.h", ""), 1);
  EXPECT_EQ(files.addFile("Strategy\\a.c", "other text"), 0);  // the path decides
  EXPECT_EQ(files.addFile("strategy\\a.c", ""), 2);            // case-sensitive
  // Without a path the text is the key: a new text gets the next index, and the same text given
  // again returns its first one.
  EXPECT_EQ(files.addFile("", "int x;"), 3);
  EXPECT_EQ(files.addFile("", "int y;"), 4);
  EXPECT_EQ(files.addFile("", "int x;"), 3);
  EXPECT_EQ(files.getFileInfo(1)._strPathName.str(), "include\\b.h");
  EXPECT_EQ(files.getFileInfo(3).sourceText.str(), "int x;");
  // addFile fills in the path but leaves the separate file name empty; the document test below
  // expects the same in its XML.
  EXPECT_TRUE(files.getFileInfo(1)._strFileName.isEmpty());
  // Five files are held, so 5 is the first index past the end. A bad index yields an empty
  // FileInfo.
  for (int bad : {-1, 5, 100}) {
    const FileInfo f = files.getFileInfo(bad);
    EXPECT_TRUE(f._strPathName.isEmpty() && f._strFileName.isEmpty() && f.sourceText.isEmpty()) << bad;
  }
}

TEST(FileManager, PositionsMapToTheLastFileAndLineGiven) {
  FileManager files;
  files.mapICodeToSource(1, 0, 3);
  files.mapICodeToSource(2, 1, 10);
  // Maps position 1 a second time; the later file and line must replace the earlier pair.
  files.mapICodeToSource(1, 1, 4);
  EXPECT_EQ(files.sourceOfICode(1), FileManager::SourcePosition(1, 4));
  EXPECT_EQ(files.sourceOfICode(2), FileManager::SourcePosition(1, 10));
  EXPECT_EQ(files.sourceOfICode(3), FileManager::SourcePosition(-1, 0));
  EXPECT_EQ(files.sourceOfICode(0), FileManager::SourcePosition(-1, 0));
}

TEST(ErrorPosition, LinesOfATextInMemory) {
  struct Case {
    int line;
    const char* source;
  };
  // Four lines: one ending in "\r\n", one with leading blanks that must survive, an empty one, and
  // a last one without a line end.
  const FileInfo f = textSource("int x;\r\n  y = 2\n\nlast");
  const Case cases[] = {
      {0, ""}, {1, "< int x; >\n"}, {2, "<   y = 2 >\n"}, {3, ""}, {4, "< last >\n"}, {5, ""}, {-3, ""},
  };
  for (const Case& c : cases) {
    mfc_rep::String position, source;
    compiler::FormatErrorPosition(f, c.line, position, source);
    // The position is written for every number, even where no such line exists to quote.
    EXPECT_EQ(position.str(), "line " + std::to_string(c.line) + ": ");
    EXPECT_EQ(source.str(), c.source) << c.line;
  }
}

TEST(ErrorPosition, LinesOfAFileAreReadWhole) {
  // Long enough that a reader taking the line in smaller pieces has to join them, and must not
  // count each piece as a line of its own.
  const std::string longLine(2500, 'q');
  SourceFile file("error_position_source.c", "first\r\n" + longLine + "\nthird");
  for (int line : {1, 2, 3, 4}) {
    mfc_rep::String position, source;
    compiler::FormatErrorPosition(pathSource(file.path()), line, position, source);
    EXPECT_EQ(position.str(), " '" + file.path() + "' line " + std::to_string(line) + ": ");
    // Indexed by line number, so entry 0 is only a filler. Entry 2 may be null because the
    // conditional below picks the long line instead and never converts it to a string.
    const char* expected[] = {"", "< first >\n", nullptr, "< third >\n", ""};
    EXPECT_EQ(source.str(), line == 2 ? "< " + longLine + " >\n" : expected[line]) << line;
  }
  mfc_rep::String position, source;
  // A file that can't be opened leaves the source empty.
  compiler::FormatErrorPosition(pathSource(file.path() + ".gone"), 1, position, source);
  EXPECT_TRUE(source.isEmpty());
}

TEST(ErrorReport, WritesPositionMessageAndSourceLine) {
  SourceFile file("error_report_source.c", "void run()\n{\n  x = ;\n}\n");
  // With its quotes and line number this name exceeds 80 characters, so the expected text is an
  // opening quote and 79 n's: the closing quote and the line number are cut off.
  const std::string longName = std::string(100, 'n') + ".c";
  struct Case {
    FileInfo file;
    int line;
    std::vector<std::string> writes;
  };
  // Only the last part of a path is reported, and a source without a path has no name at all. The
  // third write appears only where the source line can be found and isn't empty.
  const Case cases[] = {
      {pathSource("C:\\a\\b\\c.c"), 7, {"Error in 'c.c' line 7: ", "\nmissing ;"}},
      {pathSource("C:\\scripts\\test.c"), 12, {"Error in 'test.c' line 12: ", "\nmissing ;"}},
      {pathSource("test.c"), 12, {"Error in 'test.c' line 12: ", "\nmissing ;"}},
      {textSource("int a;\nint b c;\n"), 2, {"Error in line 2: ", "\nmissing ;", "\n< int b c; >\n"}},
      {textSource("int a;\n"), 0, {"Error in line 0: ", "\nmissing ;"}},
      {textSource("int a;\n"), 9, {"Error in line 9: ", "\nmissing ;"}},
      {pathSource(file.path()), 3, {"Error in 'error_report_source.c' line 3: ", "\nmissing ;", "\n<   x = ; >\n"}},
      {pathSource("C:\\x\\" + longName), 1, {"Error in " + ("'" + longName + "' line 1: ").substr(0, 80), "\nmissing ;"}},
      // The text compiled had a line put in front: the script's line 2 is
      // quoted from the text, not read from a file that isn't there.
      {compiledText("Strategy/gone.c", "#include <default.c>\nint a;\nint b c;\n", 0), 2,
       {"Error in 'gone.c' line 2: ", "\nmissing ;", "\n< int b c; >\n"}},
  };
  for (const Case& c : cases) {
    // A fresh host for each case, so the messages compared come from this one report.
    RecordingHost host;
    EXPECT_EQ(compiler::reportCompileError(c.file, c.line, "missing ;"), 0);
    EXPECT_EQ(host.messages, c.writes) << c.file._strPathName.str();
  }
}

TEST(FileManagerDocument, WrittenInListAndPositionOrder) {
  FileManager files;
  files.addFile("Strategy\\main.c", "");
  files.addFile("include\\a&b.h", "");
  files.mapICodeToSource(12, 1, 300);
  files.mapICodeToSource(1, 0, 1);
  files.mapICodeToSource(2, -1, 0);
  XmlDocument doc;
  doc.addElement("Root");
  // save() writes below the current element, so Root has to be entered first and left again
  // afterwards.
  doc.intoElement();
  EXPECT_EQ(files.save(doc), 1);
  doc.outOfElement();
  EXPECT_EQ(doc.getDocument().str(),
            "<Root>\r\n<FileManager>\r\n<FileList>\r\n"
            "<FileInfo>\r\n<_strFileName/>\r\n<_strPathName>Strategy\\main.c</_strPathName>\r\n</FileInfo>\r\n"
            "<FileInfo>\r\n<_strFileName/>\r\n<_strPathName>include\\a&amp;b.h</_strPathName>\r\n</FileInfo>\r\n"
            "</FileList>\r\n<ICodeToSrc>\r\n"
            "<FL>\r\n<N>00000001</N>\r\n<F>00000000</F>\r\n<L>00000001</L>\r\n</FL>\r\n"
            "<FL>\r\n<N>00000002</N>\r\n<F>FFFFFFFF</F>\r\n<L>00000000</L>\r\n</FL>\r\n"
            "<FL>\r\n<N>0000000C</N>\r\n<F>00000001</F>\r\n<L>0000012C</L>\r\n</FL>\r\n"
            "</ICodeToSrc>\r\n</FileManager>\r\n</Root>\r\n");

  XmlDocument parsed;
  ASSERT_TRUE(parsed.setDocument(doc.getDocument()));
  ASSERT_TRUE(parsed.findElement("Root"));
  FileManager back;
  // Loading replaces what the manager held: this entry must be gone, leaving the two files from
  // the document.
  back.addFile("stale.c", "");
  EXPECT_EQ(back.load(parsed), 1);
  ASSERT_EQ(back.fileList().size(), 2u);
  EXPECT_EQ(back.getFileInfo(1)._strPathName.str(), "include\\a&b.h");
  EXPECT_EQ(back.iCodeToSrc(), files.iCodeToSrc());
  // FFFFFFFF has to come back as -1, not as a large positive index.
  EXPECT_EQ(back.sourceOfICode(2), FileManager::SourcePosition(-1, 0));
  // The reader leaves the position where the writer did.
  EXPECT_EQ(parsed.getTagName().str(), "Root");
  EXPECT_EQ(parsed.getChildTagName().str(), "FileManager");
}

TEST(FileManagerDocument, MissingPartsLeaveThemEmpty) {
  struct Case {
    const char* text;
    size_t files;
    size_t positions;
  };
  // The second case also shows that numbers need no padding to eight digits: a plain "5" is read
  // too.
  const Case cases[] = {
      {"<Root><Other/></Root>", 0, 0},
      {"<Root><FileManager><ICodeToSrc><FL><N>5</N><F>0</F><L>2</L></FL></ICodeToSrc></FileManager></Root>", 0, 1},
      {"<Root><FileManager><FileList><FileInfo><_strPathName>x.c</_strPathName></FileInfo></FileList>"
       "</FileManager></Root>",
       1, 0},
  };
  for (const Case& c : cases) {
    XmlDocument doc;
    ASSERT_TRUE(doc.setDocument(c.text));
    doc.findElement("Root");
    FileManager files;
    // Both lists start out filled, so an expected 0 proves that load() clears a list whose element
    // is absent, even when there is no FileManager element. It still returns 1 then.
    files.addFile("stale.c", "");
    files.mapICodeToSource(9, 0, 9);
    EXPECT_EQ(files.load(doc), 1);
    EXPECT_EQ(files.fileList().size(), c.files) << c.text;
    EXPECT_EQ(files.iCodeToSrc().size(), c.positions) << c.text;
  }
}

}  // namespace
