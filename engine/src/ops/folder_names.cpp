#include "folder_names.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "quarnel/operation_log.h"
#include "quarnel/viv_reader.h"

namespace quarnel {
namespace {

// A name in a run: its length with the folder bit on top, the key's length (0: the name is
// the key), then the name's bytes and the key's.
constexpr std::size_t kRecordHead = 4;
constexpr std::size_t kWriteBuffer = std::size_t{1} << 16;
constexpr std::size_t kSmallestReadBuffer = std::size_t{1} << 14;

}  // namespace

const File& NameScratch::Get() {
  if (!file_) file_.emplace(fs_, folder_);
  return file_->Get();
}

void NameScratch::Append(const char* data, std::size_t size) {
  fs_.WriteAt(Get(), end_, data, size);
  end_ += static_cast<std::int64_t>(size);
}

namespace {

// How the archive orders two names of one folder, a subfolder by its own name as Windows lists
// a tree (so "object" and what it holds come before "objectcreationlist.ini"): negative, zero
// or positive.
int CompareArchiveOrder(std::string_view a, std::string_view b) {
  // The byte at `i` of the name upper-cased; -1 past the end.
  const auto at = [](std::string_view s, std::size_t i) {
    if (i >= s.size()) return -1;
    const auto c = static_cast<unsigned char>(s[i]);
    return static_cast<int>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  };
  for (std::size_t i = 0;; ++i) {
    const int x = at(a, i);
    const int y = at(b, i);
    if (x != y) return x < y ? -1 : 1;
    if (x < 0) return 0;
  }
}

// A fixed order for names alike but for case, so a folder packs the same however it is sorted.
bool Before(std::string_view aKey, std::string_view aName, std::string_view bKey,
            std::string_view bName) {
  const int order = CompareArchiveOrder(aKey, bKey);
  return order != 0 ? order < 0 : aName < bName;
}

}  // namespace

// One sorted run read back front to back through a buffer of its own.
class FolderNames::RunReader {
 public:
  RunReader(NameScratch& scratch, Run run, std::size_t bufferSize)
      : scratch_(scratch), at_(run.begin), end_(run.end), buffer_(bufferSize) {}

  // Loads the next name; false past the run's end.
  bool Next() {
    pos_ += taken_;
    taken_ = 0;
    if (!Have(kRecordHead)) return false;
    const auto byte = [&](std::size_t i) {
      return static_cast<std::size_t>(static_cast<unsigned char>(buffer_[pos_ + i]));
    };
    const std::size_t head = byte(0) | byte(1) << 8;
    const std::size_t nameLength = head & 0x7fff;
    const std::size_t keyLength = byte(2) | byte(3) << 8;
    folder = (head & 0x8000) != 0;
    if (!Have(kRecordHead + nameLength + keyLength)) Changed();
    name = std::string_view(buffer_.data() + pos_ + kRecordHead, nameLength);
    key = keyLength == 0 ? name : std::string_view(name.data() + nameLength, keyLength);
    taken_ = kRecordHead + nameLength + keyLength;
    return true;
  }

  std::string_view name;
  std::string_view key;
  bool folder = false;

 private:
  // At least `count` bytes from pos_ on in the buffer, read from the run as needed.
  bool Have(std::size_t count) {
    if (filled_ - pos_ >= count) return true;
    if (count > buffer_.size()) Changed();  // no name this long was written
    std::memmove(buffer_.data(), buffer_.data() + pos_, filled_ - pos_);
    filled_ -= pos_;
    pos_ = 0;
    while (filled_ < count && at_ < end_) {
      const auto want =
          static_cast<std::size_t>(std::min<std::int64_t>(end_ - at_, buffer_.size() - filled_));
      FileSystem& fs = scratch_.Disk();
      if (fs.ReadAt(scratch_.Get(), at_, buffer_.data() + filled_, want) != want)
        throw FileError("cannot read all of", scratch_.Get().Path(), ErrorKind::CutShort);
      filled_ += want;
      at_ += static_cast<std::int64_t>(want);
    }
    if (filled_ >= count) return true;
    if (filled_ != 0) Changed();
    return false;
  }
  [[noreturn]] void Changed() {
    throw std::runtime_error("the names sorted aside in " + Printable(scratch_.Get().Path()) +
                             " changed on disk");
  }

  NameScratch& scratch_;
  std::int64_t at_;
  std::int64_t end_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t filled_ = 0;
  std::size_t taken_ = 0;  // the current name's bytes, dropped at the next
};

void FolderNames::Add(std::string_view name, std::string_view key, bool folder) {
  // No file name of any system comes near the bound; a name past it is refused all the same,
  // never cut.
  if (name.size() > kLongest || key.size() > kLongest)
    throw FormatError("the name " + Printable(std::string(name)) + " is too long to pack");
  const bool ownKey = key != name;
  const std::size_t size = name.size() + (ownKey ? key.size() : 0);
  if (scratch_ != nullptr) {
    // A fixed share of the bound for each, taken whole once a folder is large: growing by
    // doubling would hold the old copy and the new, and overshoot.
    const std::size_t mostEntries = heldBytes_ / 4 / sizeof(Entry);
    const std::size_t mostBytes = heldBytes_ - mostEntries * sizeof(Entry);
    if (!entries_.empty() && (entries_.size() >= mostEntries || bytes_.size() + size > mostBytes))
      Spill();
    if (entries_.size() == entries_.capacity() && entries_.size() >= mostEntries / 16)
      entries_.reserve(mostEntries);
    if (bytes_.size() + size > bytes_.capacity() && bytes_.size() >= mostBytes / 16)
      bytes_.reserve(mostBytes);
  }
  entries_.push_back({bytes_.size(), name.size(), ownKey ? key.size() : 0, folder});
  bytes_.append(name);
  if (ownKey) bytes_.append(key);
}

void FolderNames::Sort() {
  std::sort(entries_.begin(), entries_.end(), [this](const Entry& a, const Entry& b) {
    return Before(Key(a), Name(a), Key(b), Name(b));
  });
}

void FolderNames::Spill() {
  Sort();
  if (scratchStart_ < 0) scratchStart_ = scratch_->End();
  const std::int64_t begin = scratch_->End();
  std::string out;
  out.reserve(kWriteBuffer);
  for (const Entry& e : entries_) {
    if (out.size() + kRecordHead + 2 * kLongest > kWriteBuffer) {
      scratch_->Append(out.data(), out.size());
      out.clear();
    }
    const std::size_t head = e.nameLength | (e.folder != 0 ? 0x8000 : 0);
    const std::size_t keyLength = e.keyLength;
    out.push_back(static_cast<char>(head & 0xff));
    out.push_back(static_cast<char>(head >> 8));
    out.push_back(static_cast<char>(keyLength & 0xff));
    out.push_back(static_cast<char>(keyLength >> 8));
    out.append(Name(e));
    if (keyLength != 0) out.append(Key(e));
  }
  scratch_->Append(out.data(), out.size());
  runs_.push_back({begin, scratch_->End()});
  bytes_.clear();
  entries_.clear();
}

void FolderNames::Visit(const Visitor& visit) {
  if (runs_.empty()) {
    Sort();
    for (const Entry& e : entries_) visit(Name(e), e.folder != 0);
    return;
  }
  if (!entries_.empty()) Spill();
  // The merge's buffers take the room the names held.
  std::string().swap(bytes_);
  std::vector<Entry>().swap(entries_);
  Merge(visit);
  scratch_->RewindTo(scratchStart_);
}

void FolderNames::Merge(const Visitor& visit) {
  const std::size_t bufferSize = std::max(kSmallestReadBuffer, heldBytes_ / runs_.size());
  std::vector<RunReader> readers;
  readers.reserve(runs_.size());
  std::vector<RunReader*> heap;
  for (const Run& run : runs_) {
    readers.emplace_back(*scratch_, run, bufferSize);
    if (readers.back().Next()) heap.push_back(&readers.back());
  }
  // A min-heap: the reader whose name comes first on top.
  const auto after = [](const RunReader* a, const RunReader* b) {
    return Before(b->key, b->name, a->key, a->name);
  };
  std::make_heap(heap.begin(), heap.end(), after);
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), after);
    RunReader* first = heap.back();
    visit(first->name, first->folder);
    if (first->Next()) {
      std::push_heap(heap.begin(), heap.end(), after);
    } else {
      heap.pop_back();
    }
  }
}

}  // namespace quarnel
