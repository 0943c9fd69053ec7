// The driver's commands on one archive's members: list, extract, cat, add, replace, delete and
// rename; and create, of a folder tree.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

// A command's words taken apart: its options (those it knows, a value after each of
// `valued`), and the rest in order. "--" ends the options, for a name that begins with "-".
struct Words {
  std::vector<std::string> plain;
  std::set<std::string> flags;
  std::map<std::string, std::string> values;
};
// The options a command knows: flags, and those followed by a value.
struct CommandOptions {
  std::vector<std::string_view> flags;
  std::vector<std::string_view> valued;
};
// Those of `command`; none for a word that is no command.
const CommandOptions& OptionsOf(std::string_view command);
// Nothing where a word is an option the command does not know, or a value is missing; then
// `wrong`, where given, says which.
std::optional<Words> ParseWords(const std::vector<std::string>& words,
                                const CommandOptions& options, std::string* wrong = nullptr);

// What is wrong with options that parsed but do not go together or take no such value ("--tag
// takes BIGF or BIG4, not ..."); empty where nothing is. The commands refuse such words, and
// the usage error names the reason.
std::string WrongOptions(const Words& words);

// The tag "--tag" asks for (BIGF or BIG4, as WrongOptions lets through), 0 where none is given.
std::int32_t TagAsked(const Words& words);

// Each takes the words after the command: nothing where they do not make one (a usage error),
// else the exit status.
std::optional<int> ListCommand(const std::vector<std::string>& words, std::FILE* out,
                               std::FILE* err);
std::optional<int> ExtractCommand(const std::vector<std::string>& words, std::FILE* out,
                                  std::FILE* err);
std::optional<int> CatCommand(const std::vector<std::string>& words, std::FILE* out,
                              std::FILE* err);
// create ARCHIVE FOLDER [--tag BIGF|BIG4] [--like EXISTING]: a new archive of a folder tree.
std::optional<int> CreateCommand(const std::vector<std::string>& words, std::FILE* out,
                                 std::FILE* err);
// diff A B: what changed (exit 0 the same, 1 different, 2 trouble); grep PATTERN ARCHIVE|FOLDER...:
// where a text stands (0 found, 1 none, 2 trouble); overlay FOLDER: which archive's copy of a
// name a game reads.
std::optional<int> DiffCommand(const std::vector<std::string>& words, std::FILE* out,
                               std::FILE* err);
std::optional<int> GrepCommand(const std::vector<std::string>& words, std::FILE* out,
                               std::FILE* err);
std::optional<int> OverlayCommand(const std::vector<std::string>& words, std::FILE* out,
                                  std::FILE* err);
// add, replace, delete and rename: one edit, one save.
std::optional<int> EditCommand(const std::string& command, const std::vector<std::string>& words,
                               std::FILE* out, std::FILE* err);

}  // namespace quarnel
