// A new archive made from any folder tree: the pack's run, told to take every folder and the
// layout of the archive's kind rather than an index's.
#include "packer.h"
#include "quarnel/operations.h"
#include "quarnel/paths.h"
#include "quarnel/viv_format.h"
#include "quarnel/viv_reader.h"
#include "run_guard.h"

namespace quarnel {
namespace {

// The family's two ways: the racing games' on 16-byte boundaries, the strategy games' on none.
Creation CreationFor(const PackPaths& names) {
  Creation creation;
  if (UpperCase(names.extension) != ".VIV") {
    creation.variant = {
        .tag = kArchiveTag, .littleEndianSize = true, .sizeMeaning = SizeMeaning::FileLength};
    creation.layout.alignment = 1;
  }
  return creation;
}

}  // namespace

Outcome CreateArchive(const std::string& archivePath, const std::string& folder,
                      const CreateOptions& options, OperationLog& log, LoggedFiles& files,
                      FileSystem& fs) {
  return GuardedRun(log, kPackFatal, kPackCancelled, [&] {
    const std::optional<std::string> archive = FullPath(log, archivePath);
    const std::optional<std::string> tree = archive ? FullPath(log, folder) : std::nullopt;
    if (!archive || !tree) return Outcome::Failed;
    PackPaths names = ArchivePaths(*archive);
    names.listingFolder = names.importDirectory = WithTrailingSeparator(*tree);
    names.indexName.clear();
    Creation creation = CreationFor(names);
    if (!options.like.empty()) {
      const std::optional<std::string> like = FullPath(log, options.like);
      if (!like) return Outcome::Failed;
      const File file = fs.OpenRead(*like);
      char tag[4];
      if (!HasArchiveTag(tag, fs.ReadAt(file, 0, tag, sizeof tag))) {
        throw FormatError(Printable(*like) + " is no archive of the family to take the layout of");
      }
      std::optional<ArchiveLayout> layout;
      ReadArchiveVariant(fs, file, creation.variant, &layout);
      creation.variant.tag = LoadField(tag);
      if (layout) {
        creation.layout = *layout;
        creation.like = *like;
        creation.markStart = layout->markStart;
        creation.markLength = layout->markLength;
      }
    }
    if (options.tag != 0) creation.variant.tag = options.tag;
    PackOptions pack;
    pack.archivePath = *archive;
    return Packer(*tree, std::move(names), pack, log, files, fs, std::move(creation)).Run();
  });
}

}  // namespace quarnel
