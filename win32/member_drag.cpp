/*
 * Offers archive members to a drop target as virtual files: first a block of names and sizes, then
 * each member's bytes through a stream the target pulls from. DragMembers has MemberData turn rows
 * into a data object, then runs the OLE drag loop with it and a drop source; the thread must have
 * OLE initialized by then. The target picks a stream by its index in the name block, so both
 * follow the order of the same member list. Data object and streams keep only a reference to the
 * session, which must outlive them, even those the target still holds after the drop.
 */
#include "member_drag.h"

#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "text.h"

namespace quarnel::win32 {
namespace {

// The COM reference count and interface query every object here shares; `Self::Answers`
// names the interfaces it is, beside IUnknown.
template <typename Self, typename Interface>
class Counted : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (id == IID_IUnknown || Self::Answers(id)) {
      *object = static_cast<Interface*>(this);
      // The pointer handed out carries its own reference, which the caller must release.
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local because the object, and count_ with it, may be gone by the
    // return.
    const ULONG left = --count_;
    if (left == 0) delete static_cast<Self*>(this);
    return left;
  }
  virtual ~Counted() = default;

 private:
  // A new object already belongs to its creator, so whoever calls new releases once or passes that
  // reference on.
  std::atomic<ULONG> count_{1};
};

// One member's bytes, read from the archive as the target reads the stream.
class MemberStream final : public Counted<MemberStream, IStream> {
 public:
  MemberStream(ArchiveSession& session, const ArchiveSession::Outgoing& member)
      : session_(session), member_(member) {}

  // IStream derives from ISequentialStream, so one pointer answers for both.
  static bool Answers(REFIID id) { return id == IID_IStream || id == IID_ISequentialStream; }
  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG wanted, ULONG* got) override {
    ULONG done = 0;
    // Each pass asks for no more than the member has left. With size 10, at_ 8 and 4 wanted, it
    // reads 2, at_ becomes 10, and the caller gets 2 bytes with S_FALSE.
    while (done < wanted && at_ < member_.size) {
      std::size_t n = 0;
      if (!session_.ReadMember(
              member_.member, at_, static_cast<char*>(buffer) + done,
              static_cast<std::size_t>(std::min<std::int64_t>(wanted - done, member_.size - at_)),
              n)) {
        // The archive changed or went: the target is told, and keeps no file cut short.
        if (got != nullptr) *got = done;
        return STG_E_READFAULT;
      }
      // A successful read of nothing must end the loop, or it would spin without moving at_.
      if (n == 0) break;
      done += static_cast<ULONG>(n);
      at_ += static_cast<std::int64_t>(n);
    }
    if (got != nullptr) *got = done;
    return done < wanted ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override {
    return STG_E_ACCESSDENIED;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* now) override {
    std::int64_t to = move.QuadPart;
    if (origin == STREAM_SEEK_CUR) to += at_;
    if (origin == STREAM_SEEK_END) to += member_.size;
    // A refused seek leaves at_ as it was. A place past the end is accepted, and Read then gives 0
    // bytes; from the end, a move of -3 in a member of 10 bytes lands on 7.
    if (to < 0) return STG_E_INVALIDFUNCTION;
    at_ = to;
    if (now != nullptr) now->QuadPart = static_cast<ULONGLONG>(at_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                   ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    *stat = {};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = static_cast<ULONGLONG>(member_.size);
    stat->grfMode = STGM_READ;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

 private:
  ArchiveSession& session_;
  // A copy, so a stream stays usable after the data object that made it is gone.
  ArchiveSession::Outgoing member_;
  std::int64_t at_ = 0;
};

// Windows gives the same number for the same name in every process, which lets the target's format
// be compared with ours.
CLIPFORMAT Registered(const wchar_t* name) {
  return static_cast<CLIPFORMAT>(::RegisterClipboardFormatW(name));
}

// Their names and sizes, and each one's stream on demand; any other format the shell asks
// for is not there.
class MemberDataObject final : public Counted<MemberDataObject, IDataObject> {
 public:
  MemberDataObject(ArchiveSession& session, std::vector<ArchiveSession::Outgoing> members)
      : session_(session),
        members_(std::move(members)),
        descriptor_(Registered(CFSTR_FILEDESCRIPTORW)),
        contents_(Registered(CFSTR_FILECONTENTS)) {}

  static bool Answers(REFIID id) { return id == IID_IDataObject; }
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    *medium = {};
    // tymed is a set of bits: the target may accept several media, and one match is enough.
    if (format->cfFormat == descriptor_ && (format->tymed & TYMED_HGLOBAL) != 0) {
      return Descriptors(medium);
    }
    if (format->cfFormat == contents_ && (format->tymed & TYMED_ISTREAM) != 0) {
      // With three members, 0 to 2 are served; -1 and 3 are refused.
      if (format->lindex < 0 || static_cast<std::size_t>(format->lindex) >= members_.size())
        return DV_E_LINDEX;
      medium->tymed = TYMED_ISTREAM;
      // The stream's first reference goes to the medium, and the target drops it when it releases
      // the medium.
      medium->pstm = new MemberStream(session_, members_[static_cast<std::size_t>(format->lindex)]);
      return S_OK;
    }
    return DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    if (format->cfFormat == descriptor_ && (format->tymed & TYMED_HGLOBAL) != 0) return S_OK;
    if (format->cfFormat == contents_ && (format->tymed & TYMED_ISTREAM) != 0) return S_OK;
    return DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    // COM wants this pointer null even when the call is declined.
    out->ptd = nullptr;
    return E_NOTIMPL;
  }
  // The shell tells the source what it did ("performed drop effect" and the like): taken and
  // forgotten.
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM* medium, BOOL release) override {
    // When release is set, the medium is ours to free; otherwise it stays the caller's.
    if (release) ::ReleaseStgMedium(medium);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
    if (direction != DATADIR_GET) return E_NOTIMPL;
    FORMATETC offered[] = {
        {descriptor_, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
        {contents_, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM},
    };
    return ::SHCreateStdEnumFmtEtc(2, offered, formats);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }

 private:
  HRESULT Descriptors(STGMEDIUM* medium) const {
    // FILEGROUPDESCRIPTORW already holds one FILEDESCRIPTORW, so three members get room for four.
    const std::size_t bytes =
        sizeof(FILEGROUPDESCRIPTORW) + members_.size() * sizeof(FILEDESCRIPTORW);
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (block == nullptr) return E_OUTOFMEMORY;
    auto* group = static_cast<FILEGROUPDESCRIPTORW*>(::GlobalLock(block));
    group->cItems = static_cast<UINT>(members_.size());
    for (std::size_t i = 0; i < members_.size(); ++i) {
      FILEDESCRIPTORW& file = group->fgd[i];
      file.dwFlags = FD_FILESIZE | FD_ATTRIBUTES | FD_PROGRESSUI;
      file.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
      const auto size = static_cast<ULONGLONG>(members_[i].size);
      // The size goes in two 32-bit halves: 5,368,709,120 bytes become high 1 and low
      // 1,073,741,824.
      file.nFileSizeHigh = static_cast<DWORD>(size >> 32);
      file.nFileSizeLow = static_cast<DWORD>(size);
      const std::wstring name = Wide(members_[i].leaf);
      // copy writes no terminator; stopping at MAX_PATH - 1 leaves the last zero of the zeroed
      // block to end a long name.
      name.copy(file.cFileName, std::min<std::size_t>(name.size(), MAX_PATH - 1));
    }
    ::GlobalUnlock(block);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    return S_OK;
  }

  ArchiveSession& session_;
  std::vector<ArchiveSession::Outgoing> members_;
  CLIPFORMAT descriptor_;
  CLIPFORMAT contents_;
};

class DropSource final : public Counted<DropSource, IDropSource> {
 public:
  static bool Answers(REFIID id) { return id == IID_IDropSource; }
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
    if (escape) return DRAGDROP_S_CANCEL;
    // The drop happens once both buttons are up, so a drag works with either; Escape is tested
    // first and wins.
    if ((keys & (MK_LBUTTON | MK_RBUTTON)) == 0) return DRAGDROP_S_DROP;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

}  // namespace

// The caller owns the one reference returned. Null with an empty why means there was nothing to
// take out, not a failure.
IDataObject* MemberData(ArchiveSession& session, const std::vector<std::size_t>& rows,
                        std::string& why) {
  std::vector<ArchiveSession::Outgoing> members;
  why = session.Saving() ? session.Path() + ": the archive is being saved"
                         : session.MembersOut(rows, members);
  if (!why.empty() || members.empty()) return nullptr;
  return new MemberDataObject(session, std::move(members));
}

std::string DragMembers(ArchiveSession& session, const std::vector<std::size_t>& rows) {
  std::string why;
  IDataObject* data = MemberData(session, rows, why);
  if (data == nullptr) return why;
  auto* source = new DropSource;
  // DoDragDrop needs somewhere to put the effect, but it isn't read: only a copy is allowed, so
  // nothing has to be removed from the archive afterwards.
  DWORD effect = DROPEFFECT_NONE;
  ::DoDragDrop(data, source, DROPEFFECT_COPY, &effect);
  source->Release();
  // This gives up only our own reference; a target still reading keeps the object alive through
  // its own.
  data->Release();
  return {};
}

}  // namespace quarnel::win32
