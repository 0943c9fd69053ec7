// The batch's crew on Linux, where a process may fork while the crew's threads wait.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "native_disk.h"
#include "quarnel/file_system.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// A source of `size` bytes in `dir`, returned as written.
std::string WriteSource(const testing::TempDir& dir, int size, int step) {
  std::string bytes;
  for (int i = 0; i < size; ++i) bytes += static_cast<char>('a' + (i * step) % 26);
  testing::WriteWholeFile(dir / "source", bytes);
  return bytes;
}

// A child after fork has none of its parent's threads: its first batch must not wait for the
// parent's crew (left alone, not joined), and writes whole files with a crew of its own.
TEST(BatchCrew, AChildAfterForkWritesItsBatchesWithoutWaitingForTheParentsCrew) {
  testing::TempDir dir;
  const std::string bytes = WriteSource(dir, 400000, 13);
  std::vector<NewFile> files;
  for (int i = 0; i < 40; ++i) {
    files.push_back({"m" + std::to_string(i), (i * 7919) % 300000, 20000 + i});
  }
  BatchHooks hooks;
  hooks.crewSize = 3;
  const auto disk = MakeNativeFileSystem({}, hooks);
  const File source = disk->OpenRead(dir / "source");
  const FileStamp stamp = disk->StampOf(source);
  const auto writeInto = [&](const char* name) {
    fs::create_directory(dir / name);
    std::optional<FileError> failure;
    const std::vector<LinkResult> results =
        disk->WriteNewFiles(source, stamp, disk->OpenFolder(dir / name), files, failure);
    return !failure && results.size() == files.size();
  };
  ASSERT_TRUE(writeInto("parent"));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(30);  // a child that waits for ever ends by the signal instead
    ::_exit(writeInto("child") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (const NewFile& file : files) {
    EXPECT_EQ(
        testing::ReadWholeFile(dir / ("child/" + file.name)),
        bytes.substr(static_cast<std::size_t>(file.offset), static_cast<std::size_t>(file.size)))
        << file.name;
  }
  ASSERT_TRUE(writeInto("again"));  // and the parent's crew still works
}

// The crew names what each of its threads wrote, one thread at a time: every file of every
// batch is named by the batch itself, none left to the call-by-call way after it, and no
// descriptor is left open.
TEST(BatchCrew, NamesEveryFileOfItsBatchesAndLeavesNoDescriptorOpen) {
  testing::TempDir dir;
  const std::string bytes = WriteSource(dir, 300000, 11);
  std::vector<NewFile> files;
  for (int i = 0; i < 1024; ++i) {  // two batches of 512
    files.push_back({"m" + std::to_string(i), (i * 4099) % 250000, 16384 + (i * 37) % 30000});
  }
  int batches = 0;
  BatchHooks hooks;
  hooks.crewSize = 4;
  hooks.step = [&](const char* step) { batches += std::string(step) == "start"; };
  const auto before = testing::OpenDescriptors();
  {
    const auto disk = MakeNativeFileSystem({}, hooks);
    const File source = disk->OpenRead(dir / "source");
    fs::create_directory(dir / "out");
    std::optional<FileError> failure;
    const std::vector<LinkResult> results = disk->WriteNewFiles(
        source, disk->StampOf(source), disk->OpenFolder(dir / "out"), files, failure);
    EXPECT_FALSE(failure.has_value()) << failure->what();
    EXPECT_EQ(results.size(), files.size());
    EXPECT_EQ(batches, 2);
  }
  EXPECT_EQ(testing::OpenDescriptors(), before);
  for (const NewFile& file : files) {
    ASSERT_EQ(
        testing::ReadWholeFile(dir / ("out/" + file.name)),
        bytes.substr(static_cast<std::size_t>(file.offset), static_cast<std::size_t>(file.size)))
        << file.name;
  }
}

}  // namespace
}  // namespace quarnel
