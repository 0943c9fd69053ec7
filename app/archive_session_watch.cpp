// Members taken out for the desktop's programs, and taken back in once those save them.
#include <filesystem>
#include <system_error>

#include "archive_session.h"

namespace quarnel {
namespace {

// The engine's paths are the system's bytes on POSIX and UTF-8 on Windows.
std::filesystem::path SystemPath(const std::string& path) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
#else
  return std::filesystem::path(path);
#endif
}

}  // namespace

ArchiveSession::~ArchiveSession() { ForgetTakenOut(); }

// The folders are ours alone, made fresh: what is in them goes with them.
void ArchiveSession::ForgetTakenOut() {
  for (const TakenOut& out : takenOut_) {
    std::error_code ignored;
    std::filesystem::remove_all(SystemPath(out.folder), ignored);
  }
  takenOut_.clear();
}

std::string ArchiveSession::MembersOut(const std::vector<std::size_t>& rows,
                                       std::vector<Outgoing>& out) const {
  out.clear();
  for (const std::size_t row : rows) {
    const ArchiveMember& member = Shown()[table_.MemberAt(row)];
    std::string leaf(MemberLeaf(member.name));
    if (!IsPlainName(leaf)) return "\"" + leaf + "\" is not a plain file name on this system";
    out.push_back({table_.MemberAt(row), std::move(leaf), table_.SizeOf(table_.MemberAt(row))});
  }
  return {};
}

std::string ArchiveSession::TakeOut(std::size_t row, const std::string& temporary,
                                    std::string& path) {
  if (saving_) return Path() + ": the archive is being saved";
  const std::size_t member = table_.MemberAt(row);
  for (const TakenOut& out : takenOut_) {
    if (out.member == member) {
      path = out.path;
      return {};
    }
  }
  // Its own name, where the system takes it as a plain file name: a member is never written
  // outside the folder made for it.
  std::vector<Outgoing> named;
  if (std::string why = MembersOut({row}, named); !why.empty()) return why;
  const std::string& leaf = named.front().leaf;
  std::string folder;
  if (const Result made = MakeFreshFolder(temporary, "quarnel-", folder, fs_); !made) {
    return made.reason;
  }
  // A member only in the archive compared with is the other's, never taken back into this one.
  const bool other = comparison_ != nullptr && member >= comparison_->own;
  TakenOut out{other ? kReadOnly : member, folder, WithTrailingSeparator(folder) + leaf, {}};
  takenOut_.push_back(out);  // the folder goes with the session, written whole or not
  const Result written = WriteNewFile(
      folder, leaf,
      [&](std::int64_t at, char* buffer, std::size_t length, std::size_t& got) {
        return ReadMember(member, at, buffer, length, got);
      },
      takenOut_.back().stamp, fs_);
  if (!written) return written.reason;
  path = out.path;
  return {};
}

bool ArchiveSession::TakeInChanged() {
  // While comparing nothing is edited: what was saved waits for the comparison's end.
  if (saving_ || archive_ == nullptr || comparison_ != nullptr) return false;
  bool any = false;
  for (TakenOut& out : takenOut_) {
    FileStamp now;
    // Being written over, or gone: looked at again next time.
    if (!StampAt(out.path, now, fs_)) continue;
    if (now == out.stamp || out.member == kReadOnly) continue;
    if (!marks_.empty() && marks_[out.member] == MemberMark::kDeleted) continue;
    if (!Apply(EditStep(EditStep::Kind::kTakeIn, {out.member}, out.path)).empty()) continue;
    out.stamp = now;
    any = true;
  }
  return any;
}

std::string ArchiveSession::TakeInMember(std::size_t member, const std::string& path) {
  StartEdit();
  if (marks_[member] == MemberMark::kDeleted) return {};
  return ReplaceMember(member, path);
}

}  // namespace quarnel
