// Writing an archive's members into a folder, as an unpack and an extract of chosen members both
// do: member folders made inside it, never through a link, and no file there overwritten.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "member_folders.h"
#include "quarnel/file_system.h"
#include "quarnel/operation_log.h"
#include "quarnel/viv_reader.h"

namespace quarnel {

// What the run learns of the members it skips.
struct Skips {
  std::string indexUpper;  // the index's name, which a top member's name may be
  int namedTwice = 0;
  std::int64_t alreadyThere = 0;  // members whose file the folder held before the run
};

struct MemberExport {
  FileSystem& fs;
  OperationLog& log;
  LoggedFiles& files;
  const OpenedArchive& archive;
  const Folder& output;
  std::string outputDirectory;  // its path, ending with a separator
  MemberFolders& folders;
  Skips skips;
  const std::vector<bool>* chosen = nullptr;  // by position from 0; every member where none
  std::int64_t total = 0;                     // how many are written: the progress's end
  bool decoded = false;                       // compressed members written decoded
};

// Each chosen member in the directory's order, its line logged, its file written unless one
// stands at its name. Throws at the first member that cannot be written.
void ExportMembers(MemberExport& run);

// A folder that was there before, in one listing: what a killed run of ours left in it goes
// (only names of exactly our staging form that no member has), and the names it holds are
// known from then on.
void TakeStock(FileSystem& fs, const OpenedArchive& archive, const Folder& output,
               MemberFolders& folders);

}  // namespace quarnel
