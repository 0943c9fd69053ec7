// The driver's help: every command's text, whole or one command's.
#include "help_text.h"

#include <array>

namespace quarnel {
namespace {

// Opens the whole help and is used nowhere else. It ends with the "Commands:" line and its
// newline, so the first entry of kCommands follows directly; text added after that line would
// stand between the heading and its commands.
constexpr char kHead[] =
    "Usage: quarnel-cli COMMAND FILE...\n"
    "       quarnel-cli FILE...  (each archive unpacked, each .idx packed, in order)\n"
    "\n"
    "Unpacks the archives of the family (.viv, .big; tag BIGF or BIG4) and packs unpacked\n"
    "folders back into them.\n"
    "\n"
    "Commands:\n";

// One command's help: a key to find it by, the short usage, and the block printed in the whole
// help. The views own nothing; the entries below give them string literals, which last as long as
// the program, so a view taken from an entry outlives the function that found it.
struct CommandText {
  // Compared byte for byte, so "List" does not find "list". The first entry with a name wins; a
  // second one would show only in the whole help.
  std::string_view name;
  // Has to match the start of `text` after its indent of two spaces, because CommandHelp takes
  // this length plus 2 as the place where the command's words end.
  std::string_view usage;  // the words the text begins with
  // Whole lines, each with its newline, the description indented by 21. At least one newline is
  // needed: CommandHelp cuts at the first, and without one npos + 1 is 0, so the entry would be
  // appended again from its start.
  std::string_view text;
};

// The whole help follows this order. The four edits stand last because kEditOptions is printed
// straight after the table; a command added below them would come between. The array's length is
// deduced from the entries, so no count needs changing, but a new edit must be named in IsEdit
// too, or its own help will lack the shared options.
constexpr std::array kCommands = {
    CommandText{
        "unpack", "unpack [--decoded] ARCHIVE...",
        "  unpack [--decoded] ARCHIVE...\n"
        "                     Unpack each archive into a folder next to it, with an index file\n"
        "                     NAME.idx in it: a .viv into its name up to its first \".\", any\n"
        "                     other archive into its name up to its last (Mod_1.0.big into\n"
        "                     Mod_1.0). Member files already there are never overwritten.\n"
        "    --decoded        Write members compressed with the games' RefPack decoded; a\n"
        "                     pack of the folder into that archive compresses them again.\n"},
    CommandText{
        "pack", "pack [OPTIONS] INDEX...",
        "  pack [OPTIONS] INDEX...\n"
        "                     Pack every file of each index file's folder into NAME.viv in\n"
        "                     the folder above it, or into the NAME.big (or other archive of\n"
        "                     that name) it came from where no NAME.viv is there. The earlier\n"
        "                     archive is kept as NAME_0001.viv (or .big, or the next free\n"
        "                     number). Members are aligned to 128 bytes when the index path\n"
        "                     contains CAR.IDX, else to 16, and listed in the order of their\n"
        "                     names. The tag, the size field and the bytes after the directory\n"
        "                     are written as the earlier archive (or the index) has them.\n"
        "                     Where the index names members in subfolders, those subfolders\n"
        "                     are packed too, with \"\\\" in the names. A member the\n"
        "                     earlier archive held compressed with RefPack, whose file is\n"
        "                     decoded, is compressed again in the same form.\n"
        "    -o ARCHIVE       Write ARCHIVE (any name); an earlier file of that name is kept\n"
        "                     as ARCHIVE's name with _0001 before its extension.\n"
        "    --tag BIGF|BIG4  Write this tag.\n"
        "    --keep-order     List the members in the index's order, files it does not name\n"
        "                     after them.\n"},
    CommandText{
        "list", "list [--long|--json] ARCHIVE",
        "  list [--long|--json] ARCHIVE\n"
        "                     Print the archive's directory, one member a line: number,\n"
        "                     offset, size and name; a name that comes again is marked.\n"
        "                     --long adds the tag, the size field's way, the directory's\n"
        "                     size, the bytes after its entries, the members' boundary and\n"
        "                     each member's; --json prints one object for scripts (tag,\n"
        "                     byteOrder, sizeField, headerSize, markLength, alignment,\n"
        "                     length, members with name, offset, size and nameOf for a\n"
        "                     name again), each byte of a name above 127 as \\u0080 to\n"
        "                     \\u00ff. Both show a member compressed with the games' RefPack\n"
        "                     (\"refpack\", its unpacked size, the \"EAR\" wrapper of maps).\n"},
    CommandText{
        "verify", "verify ARCHIVE [INDEX]",
        "  verify ARCHIVE [INDEX]\n"
        "                     Read the whole archive and check its header, every member's\n"
        "                     range, the names, names twice and shared bytes; with the index\n"
        "                     of its folder, also compare every member with its file there.\n"
        "                     Exit 1 for a fault or a folder that differs; remarks leave 0\n"
        "                     (one names a member that looks compressed but does not decode).\n"},
    CommandText{
        "extract", "extract [--decoded] ARCHIVE [MEMBER|PATTERN...] [-C FOLDER]",
        "  extract [--decoded] ARCHIVE [MEMBER|PATTERN...] [-C FOLDER]\n"
        "                     Write the members named (\"*\" and \"?\" match any run and any\n"
        "                     one character, letters in either case, \"\\\" and \"/\" alike;\n"
        "                     every member where none is named) into FOLDER, made with\n"
        "                     the folders above it if missing, or into the folder an unpack\n"
        "                     makes; member folders\n"
        "                     are made as an unpack makes them, no index is written, and a\n"
        "                     file already there is never overwritten. --decoded: members\n"
        "                     compressed with RefPack written decoded.\n"},
    CommandText{
        "cat", "cat [--decoded] ARCHIVE MEMBER",
        "  cat [--decoded] ARCHIVE MEMBER\n"
        "                     Write the member's bytes to standard output, unchanged (where\n"
        "                     two have its name, the later, which the games read); with\n"
        "                     --decoded, a member compressed with RefPack decoded.\n"},
    CommandText{
        "create", "create ARCHIVE FOLDER [--tag BIGF|BIG4] [--like EXISTING]",
        "  create ARCHIVE FOLDER [--tag BIGF|BIG4] [--like EXISTING]\n"
        "                     Pack every regular file under FOLDER, at any depth, hidden ones\n"
        "                     too, into a new ARCHIVE, as Windows lists the tree, with \"\\\"\n"
        "                     between folders; links are left out and named. A .big gets the\n"
        "                     strategy games' layout (tag BIGF, the size field little-endian\n"
        "                     as the file's length, no fill), a .viv the racing games' (16-byte\n"
        "                     boundaries). --like takes tag, size field, mark, gap and\n"
        "                     boundary from an archive of the family. A name no unpack would\n"
        "                     write, or two alike but for case, end it before anything is\n"
        "                     written. A file at ARCHIVE is kept under its backup name; no\n"
        "                     index is written.\n"},
    CommandText{
        "diff", "diff [--json|--names-only] A B",
        "  diff [--json|--names-only] A B\n"
        "                     What changed from archive A to archive B (either may be a\n"
        "                     folder, read as create would pack it), in the order of B:\n"
        "                     members only in A, only in B, changed (a compressed one says\n"
        "                     whether its decoded bytes differ too), and moved (the same bytes\n"
        "                     under another name). Names compare in any case, \"\\\" and \"/\"\n"
        "                     alike. Exit 0 the same, 1 different, 2 trouble. --json prints\n"
        "                     one object for scripts; --names-only the names alone.\n"},
    CommandText{
        "grep", "grep [-i] [-E] PATTERN ARCHIVE|FOLDER...",
        "  grep [-i] [-E] PATTERN ARCHIVE|FOLDER...\n"
        "                     The members whose bytes (decoded where compressed) hold PATTERN,\n"
        "                     a fixed string: \"ARCHIVE: MEMBER: LINE\" for each line of a text\n"
        "                     member that holds it, \"ARCHIVE: MEMBER: offset N\" for each hit\n"
        "                     in any other. A folder is searched through every archive of the\n"
        "                     family in it, in the order Windows lists them. -i: letters a to\n"
        "                     z in either case; -E: an extended regular expression (PCRE2 on\n"
        "                     Linux, the system's on Windows). Exit 0 found, 1 none, 2 trouble.\n"},
    CommandText{
        "overlay", "overlay FOLDER",
        "  overlay FOLDER     Each member name that more than one archive of FOLDER holds,\n"
        "                     with the archive whose copy a game reads: the first in the order\n"
        "                     Windows lists them (mods name themselves !!!_... or ###... to\n"
        "                     come first), and within one archive the later copy. A game may\n"
        "                     have rules of its own.\n"},
    CommandText{"add", "add [--as NAME] [--refpack] ARCHIVE FILE...",
                "  add [--as NAME] [--refpack] ARCHIVE FILE...\n"
                "                     Add each file, under its own name or (one file) under NAME,\n"
                "                     which may lead through folders (data/x.ini), after the\n"
                "                     members there; --refpack compresses it with the games'\n"
                "                     RefPack (a file compressed already is stored as it is).\n"},
    CommandText{"replace", "replace [--stored] ARCHIVE MEMBER FILE",
                "  replace [--stored] ARCHIVE MEMBER FILE\n"
                "                     Put the file's bytes in place of the member's. In place of\n"
                "                     a member compressed with RefPack, the file is compressed\n"
                "                     the same way, unless it is compressed already or --stored\n"
                "                     asks for it as it is.\n"},
    CommandText{"delete", "delete ARCHIVE MEMBER|PATTERN...",
                "  delete ARCHIVE MEMBER|PATTERN...\n"
                "                     Take out every member each names.\n"},
    CommandText{"rename", "rename ARCHIVE OLD NEW",
                "  rename ARCHIVE OLD NEW\n"
                "                     Give the member OLD the name NEW.\n"},
};

// What the edits share, and the end of the options.
constexpr char kEditOptions[] =
    "    --no-backup      add, replace, delete and rename save the archive as a pack\n"
    "                     does: written whole beside it first, the earlier one kept as\n"
    "                     NAME_0001.viv (or the next free number); with this option\n"
    "                     the earlier one is replaced and not kept. Everything not\n"
    "                     edited stays as it was: the members' order and bytes, the tag,\n"
    "                     the size field's way, the bytes after the directory and the\n"
    "                     alignment; the new archive gets the earlier one's mode. A\n"
    "                     member that is not there, a pattern that names none, a name an\n"
    "                     unpack would refuse (a file and a folder of one name among\n"
    "                     them) or one the archive would then hold twice: the reason,\n"
    "                     and nothing written. A name is stored with the archive's own\n"
    "                     separator. One edit of an archive runs at a time: a second\n"
    "                     waits for the first (saying so after a second), then edits\n"
    "                     the archive the first wrote.\n";
// Separate from kEditOptions because CommandHelp adds this line for every command in the table,
// and the shared options only for an edit. Its indent of two spaces sets it level with the
// commands, so it does not read as an option of the last one.
constexpr char kOptionsEnd[] = "  \"--\" ends the options, for a name that begins with \"-\".\n";

// Printed only in the whole help; the newline it begins with leaves a blank line after the
// options. The exit statuses follow RunCli's rule of 128 plus the signal's number: SIGINT is 2,
// giving 130, and SIGTERM is 15, giving 143. Text and rule have to change together, as do the
// entries for verify, diff and grep, which state their own.
constexpr char kTail[] =
    "\n"
    "unpack, pack, verify, extract and the edits print every log line to standard output\n"
    "as the window's log shows it; a path that is not an existing file, and the reason a\n"
    "run failed, are reported on standard error. Control characters in names are shown\n"
    "as escapes (\\n, \\x1b). list, verify, cat, diff, grep and overlay write nothing to\n"
    "the disk.\n"
    "\n"
    "Options:\n"
    "  -h, --help         Show this text.\n"
    "  --version          Show the version.\n"
    "\n"
    "Ctrl+C stops a run after the member being written, as Cancel does in the window: the\n"
    "folder holds only whole members, and a pack leaves the earlier archive as it was. A\n"
    "second Ctrl+C ends the program at once, still leaving no file cut short under its name.\n"
    "\n"
    "Exit status: 0 when every run completed, 1 when any did not, 2 for a usage error, 130\n"
    "after Ctrl+C (143 after SIGTERM) that stopped a run. A stop that comes once the new\n"
    "archive has its name stops nothing: the run says so and exits 0.\n";

// Where a command's text begins beside its words.
constexpr std::size_t kTextColumn = 21;

// Decides whether a command's own help carries kEditOptions. These are the four commands that text
// names; pack and create write archives too but are not among them, so their help does not offer
// --no-backup.
bool IsEdit(std::string_view command) {
  return command == "add" || command == "replace" || command == "delete" || command == "rename";
}

}  // namespace

// Joins the pieces in reading order with nothing put between them, so each has to bring its own
// last newline and any blank line it wants. kEditOptions comes once here, after the last edit,
// where CommandHelp repeats it for each edit asked about.
std::string UsageText() {
  std::string text = kHead;
  for (const CommandText& command : kCommands) text += command.text;
  return text.append(kEditOptions).append(kOptionsEnd).append(kTail);
}

// Finds the short usage by a walk through the table. The result comes without the program's name,
// "rename ARCHIVE OLD NEW" for "rename", and points into a string literal, so a caller may keep
// it.
std::string_view CommandUsage(std::string_view name) {
  for (const CommandText& command : kCommands) {
    if (command.name == name) return command.usage;
  }
  // An unknown name gives an empty view, which no entry has as its usage, so empty() tells the two
  // apart. Its data() is null and must not be passed on as a C string.
  return {};
}

// Builds one command's help from the entry the whole help prints, so the two say the same. The
// usage line replaces the entry's first line, the rest follows unchanged, then come the shared
// options and a pointer to the whole help.
std::string CommandHelp(std::string_view name) {
  for (const CommandText& command : kCommands) {
    if (command.name != name) continue;
    // The text that begins beside the command's words in the whole help begins on a line
    // of its own here.
    std::string text = "Usage: quarnel-cli ";
    text.append(command.usage).append("\n");
    const std::size_t lineEnd = command.text.find('\n');
    // True only where the description begins beside the command's words. For overlay these take 14
    // characters and end at 16 with the indent, while the line runs on past 21, so the remainder
    // is kept, padded to that column. For rename they take 22 and the line ends at 24, which is 22
    // + 2: nothing is left to move. The first test also keeps the unsigned lineEnd - kTextColumn
    // from wrapping.
    if (lineEnd > kTextColumn && lineEnd > command.usage.size() + 2) {
      text.append(kTextColumn, ' ');
      text.append(command.text.substr(kTextColumn, lineEnd - kTextColumn)).append("\n");
    }
    // Starts past the newline at lineEnd. If the first line were all there is, lineEnd + 1 would
    // equal the size, for which substr gives an empty view; only a larger start throws.
    text.append(command.text.substr(lineEnd + 1));
    // Follows the command's own options at their indent of four spaces, so --no-backup reads as
    // one more of them.
    if (IsEdit(name)) text += kEditOptions;
    text += kOptionsEnd;
    // kTail is not part of this text, so the line names the place where its exit statuses and the
    // effect of Ctrl+C can be read.
    return text + "\nEvery command, the exit status and Ctrl+C: quarnel-cli --help\n";
  }
  // A name outside the table gets the whole help and no sign of an error; a caller that has to
  // refuse it must check the name itself.
  return UsageText();
}

}  // namespace quarnel
