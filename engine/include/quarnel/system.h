// The system the front ends run on, as the engine sees it: the disk (by name; its calls are the
// engine's own), the path rules, what a file handed over by the desktop is, and on Windows the
// one UTF-8/UTF-16 conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "quarnel/operation_log.h"

namespace quarnel {

// The disk. Tests put a layer of their own in its place; a front end only passes one on.
class FileSystem;
FileSystem& NativeFileSystem();

// Which file a handle holds and how it stood: two stamps of one file differ once it was
// written, cut or replaced in place between them.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t object = 0;  // the inode, or the file's index on its volume
  std::int64_t size = 0;
  std::int64_t modified = 0;  // in the system's own units
  std::int64_t changed = 0;   // the inode's change time where the system keeps one
  bool operator==(const FileStamp&) const = default;
  bool SameObject(const FileStamp& other) const {
    return device == other.device && object == other.object;
  }
};

// The disk by name, for a front end; each reason names the file.
// The stamp of the regular file at `path` (its size among it).
Result StampAt(const std::string& path, FileStamp& stamp, FileSystem& fs = NativeFileSystem());
// Up to `length` bytes of the regular file at `path` from `from`, fewer only at its end.
Result ReadFileAt(const std::string& path, std::int64_t from, char* buffer, std::size_t length,
                  std::size_t& got, FileSystem& fs = NativeFileSystem());
// A folder made inside `parent` under a name of `prefix` and random digits that nothing had:
// ours alone. Its full path in `made`.
Result MakeFreshFolder(const std::string& parent, std::string_view prefix, std::string& made,
                       FileSystem& fs = NativeFileSystem());
// Bytes for a new file, from `at` on: `got` 0 at their end.
using ByteSource =
    std::function<Result(std::int64_t at, char* buffer, std::size_t length, std::size_t& got)>;
// A new file `name` in the folder at `folder` (never over anything standing there), written
// from `source`, flushed; its stamp once written.
Result WriteNewFile(const std::string& folder, const std::string& name, const ByteSource& source,
                    FileStamp& written, FileSystem& fs = NativeFileSystem());

// The name a listing gives back for a file created under the name `bytes`: on Windows UTF-8
// (an archive's 8-bit name is read in the ANSI code page); elsewhere the same bytes.
std::string SystemName(std::string_view bytes);
// `name` inside the folder at `folder`, with this system's separator.
std::string PathInside(const std::string& folder, const std::string& name);

struct PathRules {
  char separator;   // ends a folder name
  bool driveColon;  // ":" ends a drive prefix too
};
inline constexpr PathRules kWindowsRules{'\\', true};
inline constexpr PathRules kPosixRules{'/', false};
#ifdef _WIN32
inline constexpr PathRules kNativeRules = kWindowsRules;
#else
inline constexpr PathRules kNativeRules = kPosixRules;
#endif

// One name inside a folder: not empty, "." or "..", and holding no separator (under the
// Windows rules neither "\\", "/" nor ":", which would name a stream).
bool IsPlainName(std::string_view name, const PathRules& rules = kNativeRules);
// Up to and including the last separator (or drive colon); empty when there is none.
std::string FolderOf(std::string_view path, const PathRules& rules = kNativeRules);
// What follows FolderOf.
std::string FileNameOf(std::string_view path, const PathRules& rules = kNativeRules);
// The file name from its last "." on, or empty when it has none.
std::string ExtensionOf(std::string_view path, const PathRules& rules = kNativeRules);
// Upper-cases a to z only; every other byte stays.
std::string UpperCase(std::string_view text);
// The folder with one separator at its end; a lone separator when empty.
std::string WithTrailingSeparator(std::string_view folder, const PathRules& rules = kNativeRules);

// What a file handed over by the desktop (dropped, opened with, or named on a command line)
// is, one rule for both windows and the driver: an archive by its extension ".viv" in any case,
// or by the tag "BIGF" or "BIG4" at its start; an index file by its extension ".idx" in any
// case.
enum class DesktopFile { Archive, Index, Missing, Other };
DesktopFile ClassifyDesktopFile(FileSystem& fs, const std::string& path);
// The same rule by the name alone, for a file that is not there or not read: Other where only
// its bytes could tell.
DesktopFile ClassifyByName(std::string_view path, const PathRules& rules = kNativeRules);

#ifdef _WIN32
// UTF-8 in the engine, UTF-16 at every Windows call. Valid UTF-8 as such; any other bytes (an
// old archive's 8-bit names) in the code page `otherwise`, by default the ANSI one, as the
// games' own tools read them.
std::wstring Wide(std::string_view text, unsigned int otherwise = 0);
// UTF-16 as UTF-8.
std::string Narrow(const wchar_t* text, std::size_t length);
std::string Narrow(const std::wstring& text);
std::string Narrow(const wchar_t* text);
#endif

}  // namespace quarnel
