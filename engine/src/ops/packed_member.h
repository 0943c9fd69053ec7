// Whether a member of an archive is compressed with the games' RefPack, checked by decoding it,
// and its bytes as a person reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "quarnel/archive.h"
#include "quarnel/viv_reader.h"
#include "refpack.h"

namespace quarnel {

// The member's bytes from `offset`, `size` of them, read from the archive (FileError where it
// changed meanwhile or ends early).
std::string ReadMemberBytes(FileSystem& fs, const OpenedArchive& archive, std::int64_t offset,
                            std::int64_t size);

// Its form: its first bytes read, and where they look compressed, the whole read and decoded
// to check it (the decoded bytes kept in `decoded`, where given and it decodes). With
// `believeHead`, the header is taken at its word and nothing more is read.
MemberForm ReadMemberForm(FileSystem& fs, const OpenedArchive& archive, std::int64_t offset,
                          std::int64_t size, std::string* decoded = nullptr,
                          bool believeHead = false);

// What compressing again in the member's form means.
inline RefPackForm FormFor(const MemberForm& form) { return {form.flags, form.wrapped}; }

// The bytes of a new file for a member: compressed in `form` unless they already begin as a
// compressed member does, in which case they are stored as they are.
std::string PackedAs(std::string bytes, const RefPackForm& form);

// Decoded member sizes past what an archive can hold are taken for a stream that lies.
inline constexpr std::uint64_t kLargestDecoded = 0x7FFFFFFF;

}  // namespace quarnel
