/*
 * Reads a member's stored bytes and tells whether they form a RefPack stream. ReadMemberForm
 * parses the head first, and has ReadMemberBytes fetch the whole member only when a parsed head
 * still needs proving by a decode.
 */
#include "packed_member.h"

#include "quarnel/file_system.h"

namespace quarnel {

std::string ReadMemberBytes(FileSystem& fs, const OpenedArchive& archive, std::int64_t offset,
                            std::int64_t size) {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  // ReadAt may give less than asked: 10 bytes arriving as 6 then 4 take two rounds.
  while (done < bytes.size()) {
    const std::size_t got = fs.ReadAt(archive.file, offset + static_cast<std::int64_t>(done),
                                      bytes.data() + done, bytes.size() - done);
    if (got == 0) throw FileError("cannot read all of", archive.file.Path(), ErrorKind::CutShort);
    done += got;
  }
  // Checked after the last read, so a change made during the loop is noticed too.
  CheckArchiveUnchanged(fs, archive);
  return bytes;
}

MemberForm ReadMemberForm(FileSystem& fs, const OpenedArchive& archive, std::int64_t offset,
                          std::int64_t size, std::string* decoded, bool believeHead) {
  MemberForm form;
  form.decodedSize = size;
  char first[kLongestRefPackHead] = {};
  const auto wanted = static_cast<std::size_t>(
      std::min<std::int64_t>(size, static_cast<std::int64_t>(sizeof first)));
  const std::size_t got = fs.ReadAt(archive.file, offset, first, wanted);
  const std::optional<RefPackHead> head =
      ReadRefPackHead(std::string_view(first, got), static_cast<std::uint64_t>(size));
  if (!head) return form;
  const auto claimed = static_cast<std::int64_t>(head->unpackedSize);
  if (believeHead && head->unpackedSize <= kLargestDecoded) {
    return {true, head->form.ear, false, head->form.flags, claimed};
  }
  std::string out;
  // The size test comes first, so an oversized claim is neither read nor decoded, even with
  // `believeHead`; it ends as `looksCompressed`.
  if (head->unpackedSize > kLargestDecoded ||
      !DecodeRefPack(ReadMemberBytes(fs, archive, offset, size), out)) {
    form.looksCompressed = true;
    return form;
  }
  if (decoded != nullptr) *decoded = std::move(out);
  return {true, head->form.ear, false, head->form.flags, claimed};
}

std::string PackedAs(std::string bytes, const RefPackForm& form) {
  // Judged by the head alone, with no decoding.
  if (ReadRefPackHead(bytes, bytes.size())) return bytes;
  return EncodeRefPack(bytes, form);
}

}  // namespace quarnel
