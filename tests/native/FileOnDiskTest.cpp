/*
 * Checks how files are read, stamped and told apart, using real files, pipes and folders, and how
 * UTF-16 becomes UTF-8. The file tests use relative names, so they depend on the fixture's scratch
 * folder being the working folder while they run. The stamp tests take one stamp, change the file
 * or what stands at its path, and compare a second stamp with the first; some pass the earlier
 * stamp in, which lets its content hash be used again.
 */
#include "files/FileOnDisk.h"
#include "support/CaseName.h"
#include "support/ScratchFolder.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

// The files room in a folder of the test's own.
class FileOnDiskTest : public ::testing::Test {
protected:
  // The bytes are all alike because only the size matters here; tests that compare contents call
  // ScratchFolder::Write themselves.
  static void Write(const std::string &path, size_t bytes) {
    ScratchFolder::Write(path, std::string(bytes, 'x'));
  }

  // GoogleTest builds a new fixture for each test, so this member is set up before the body runs
  // and torn down after it.
  ScratchFolder folder_;
};

TEST_F(FileOnDiskTest, AFileAtItsCapIsReadAndOneBytePastItIsRefusedUnread) {
  std::string bytes, why;
  Write("at", 100);
  Write("past", 101);

  // The cap is inclusive: 100 bytes pass a cap of 100, and 101 do not.
  EXPECT_EQ(CheckFileOnDisk("at", 100, "a test file", &why), FileState::kOnDisk);
  ASSERT_TRUE(ReadFileOnDisk("at", 100, "a test file", &bytes, &why)) << why;
  EXPECT_EQ(bytes, std::string(100, 'x'));

  EXPECT_EQ(CheckFileOnDisk("past", 100, "a test file", &why), FileState::kRefused);
  EXPECT_EQ(why, "past is 101 bytes, more than the 100 bytes that a test file may have");
  // A marker value, to show that a refused read leaves the caller's string as it was.
  bytes = "untouched";
  EXPECT_FALSE(ReadFileOnDisk("past", 100, "a test file", &bytes, &why));
  EXPECT_EQ(bytes, "untouched");
}

TEST_F(FileOnDiskTest, WhatIsNoFileOnDiskIsRefusedBeforeItIsRead) {
  std::string why;
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  std::filesystem::create_directory("folder");

  // The pipe has no writer: opened for reading, it would wait for one.
  EXPECT_EQ(CheckFileOnDisk("pipe", 100, "a test file", &why), FileState::kRefused);
  EXPECT_EQ(why, "pipe is a pipe, not a file on disk");
  EXPECT_EQ(CheckFileOnDisk("folder", 100, "a test file", &why), FileState::kRefused);
  EXPECT_EQ(why, "folder is a folder, not a file on disk");
  // The device reports a size of 0, which is under the cap, yet reading it never ends, so the kind
  // of file has to be checked as well as the size.
  EXPECT_EQ(CheckFileOnDisk("/dev/zero", 100, "a test file", &why), FileState::kRefused);
  EXPECT_EQ(why, "/dev/zero is a device, not a file on disk");
}

TEST_F(FileOnDiskTest, AMissingFileCannotBeOpenedAndIsNamedWithItsFolder) {
  std::string why, bytes;

  EXPECT_EQ(CheckFileOnDisk("missing", 100, "a test file", &why), FileState::kCannotOpen);
  EXPECT_FALSE(ReadFileOnDisk("missing", 100, "a test file", &bytes, &why));
  EXPECT_EQ(why, "cannot open missing: No such file or directory\nin the folder " +
                     folder_.Path().string());
}

TEST_F(FileOnDiskTest, APathWithAZeroByteIsRefusedThoughThePartBeforeItIsAFile) {
  std::string why;
  Write("real", 10);

  // The length of 10 (4 + 1 + 5) keeps the zero byte in the string; built from the literal alone,
  // it would end at "real", which exists and is under the cap.
  EXPECT_EQ(CheckFileOnDisk(std::string("real\0other", 10), 100, "a test file", &why),
            FileState::kRefused);
  EXPECT_EQ(why, std::string("real\0other", 10) +
                     " has a zero byte in its name, which no file's name may have");
}

struct Utf16Case {
  const char *name;
  std::u16string text;
  std::string utf8;
};

class Utf16Test : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16Test, BecomesUtf8WithAnUnpairedSurrogateAsAReplacement) {
  const std::u16string &text = GetParam().text;
  EXPECT_EQ(Utf8FromUtf16(text.data(), text.size()), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf16Test,
    ::testing::Values(
        Utf16Case{"Ascii", u"C:\\games", "C:\\games"},
        Utf16Case{"TwoAndThreeBytes", u"Gr\u00fcn \u20ac", "Gr\xC3\xBCn \xE2\x82\xAC"},
        Utf16Case{"APairIsOneCharacterOfFourBytes", u"\U0001F600", "\xF0\x9F\x98\x80"},
        Utf16Case{"ALoneHighSurrogate", std::u16string(u"a") + char16_t(0xD800) + u"b",
                  "a\xEF\xBF\xBD"
                  "b"},
        Utf16Case{"ALoneLowSurrogate", std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},
        Utf16Case{"AHighSurrogateAtTheEnd", std::u16string(u"x") + char16_t(0xDBFF),
                  "x\xEF\xBF\xBD"},
        Utf16Case{"TwoHighSurrogates", std::u16string{char16_t(0xD800), char16_t(0xD800)},
                  "\xEF\xBF\xBD\xEF\xBF\xBD"}),
    CaseName<Utf16Case>);

} // namespace

TEST_F(FileOnDiskTest, AStampChangesWithEachSaveAndIsNotOnDiskForWhatIsNoFile) {
  Write("shader", 10);
  const FileStamp first = StampOfFile("shader");
  EXPECT_TRUE(first.onDisk);
  EXPECT_EQ(first.size, 10u);
  EXPECT_EQ(StampOfFile("shader"), first);

  // The same size, written again a moment later: only the write time tells.
  std::filesystem::last_write_time("shader", std::filesystem::last_write_time("shader") -
                                                 std::chrono::milliseconds(5));
  // The times differ by 5 ms, so a stamp that kept whole seconds could miss the change.
  const FileStamp older = StampOfFile("shader");
  EXPECT_EQ(older.size, 10u);
  EXPECT_FALSE(older == first);

  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  std::filesystem::create_directory("folder");
  // The pipe has no writer here either, so a stamp must not wait on opening it.
  for (const char *path : {"missing", "pipe", "folder"})
    EXPECT_FALSE(StampOfFile(path).onDisk) << path;
}

// Two files of the same size and write time differ by their bytes, read
// again only when the caller cannot say that nothing was written, and by
// their identity when one is put in place of the other.
TEST_F(FileOnDiskTest, AStampTellsFilesOfTheSameSizeAndTimeApart) {
  ScratchFolder::Write("shader", "first!");
  const auto time = std::filesystem::last_write_time("shader");
  const FileStamp first = StampOfFile("shader");

  // Both texts are six bytes long, and the write time is put back below, so only the contents
  // differ.
  ScratchFolder::Write("shader", "second");
  std::filesystem::last_write_time("shader", time);
  // Given the earlier stamp, and finding the same file and time, StampOfFile keeps the earlier
  // hash, so the result equals first although the bytes have changed.
  const FileStamp unread = StampOfFile("shader", &first);
  EXPECT_TRUE(unread.SameFileAndTime(first));
  EXPECT_EQ(unread, first) << "the bytes were read though the caller saw no write";
  const FileStamp read = StampOfFile("shader");
  EXPECT_TRUE(read.SameFileAndTime(first));
  EXPECT_FALSE(read == first);

  // Made while "shader" still exists, so the two have different identities; the rename then puts
  // this one in its place with equal size, time and contents.
  ScratchFolder::Write("other", "second");
  std::filesystem::last_write_time("other", time);
  std::filesystem::rename("other", "shader");
  const FileStamp replaced = StampOfFile("shader", &read);
  EXPECT_EQ(replaced.contents, read.contents);
  EXPECT_FALSE(replaced.identity == read.identity);
  EXPECT_FALSE(replaced == read);
}

TEST_F(FileOnDiskTest, AStampHashesAFileUpToItsBoundAndNoFurther) {
  ScratchFolder::Write("at", std::string(kStampedBytes, 'a'));
  ScratchFolder::Write("past", std::string(kStampedBytes + 1, 'a'));
  // A hash of 0 marks contents that were not read, as for the file one byte past the bound.
  EXPECT_NE(StampOfFile("at").contents, 0u);
  EXPECT_EQ(StampOfFile("past").contents, 0u);
}

// A folder deleted and made again is another folder.
TEST_F(FileOnDiskTest, AFolderMadeAgainIsAnother) {
  std::filesystem::create_directory("data");
  const FileIdentity first = IdentityOfPath("data");
  EXPECT_TRUE(first.known);
  EXPECT_EQ(IdentityOfPath("data"), first);
  // Renamed and not deleted, because the file system could give a deleted folder's identity to the
  // next one made.
  std::filesystem::rename("data", "data.old");
  std::filesystem::create_directory("data");
  EXPECT_FALSE(IdentityOfPath("data") == first);
  EXPECT_FALSE(IdentityOfPath("missing").known);
}
