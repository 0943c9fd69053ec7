// Many small new files written as a pipeline on io_uring (liburing): this thread reads the
// source's bytes of a batch and opens an unnamed file for each member, while one kernel worker,
// the namer, names and closes the files already written. Naming takes the folder's lock; with
// one namer nobody spins on it. Each file's bytes are written by whichever of the two is free:
// this thread while the namer has work, the namer when it has none. Where the bytes rather than
// the names are the work and there are processors to spare, a crew of threads shares the batch
// instead, each opening and writing files of its own, one at a time naming what the others
// wrote (file_batch_crew_linux.cpp).
#pragma once

#include <liburing.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "file_crew_linux.h"
#include "quarnel/file_system.h"

namespace quarnel {

class FileBatch {
 public:
  FileBatch();
  ~FileBatch();
  FileBatch(const FileBatch&) = delete;
  FileBatch& operator=(const FileBatch&) = delete;

  // False where the kernel or a sandbox offers no ring, or once the ring itself failed.
  bool Available() const { return ready_ && !broken_; }
  // A child after fork shares the parent's ring, which only its maker may drive.
  bool MadeByThisProcess() const;

  // Gives the results of the files written, in order, up to the first that went wrong in any
  // way other than a name already taken (a source cut short or changed included); files after
  // that one are taken away again, so the caller can go on from there call by call, which
  // says why. `sourceUnchanged` is asked once the batch's bytes are read, before any is named;
  // a crew asks it before each round of naming, of files all read by then.
  std::vector<LinkResult> Write(int source, int folder, std::span<const NewFile> files,
                                const std::function<bool()>& sourceUnchanged);

  // A test's ways in: called between the steps of a batch ("start", "read", "written"); and
  // asked before each submit and each wait on the ring ("submit", "wait"), false failing that
  // call as a kernel that refuses it would.
  std::function<void(const char* step)> onStep;
  std::function<bool(const char* call)> ringCallWorks;
  // The threads of a crew, this one among them; 0 leaves it to the processors this process may
  // use and to the batch's sizes, 1 keeps the pipeline.
  unsigned crewSize = 0;

  static constexpr std::size_t kMostFiles = 512;

 private:
  struct Span {
    std::int64_t low = 0;
    std::int64_t high = 0;
  };
  // What became of one file's naming and closing, as the ring reported it.
  struct Naming {
    int fd = -1;
    bool writtenHere = true;  // or by the namer, whose result is `wrote`
    int wrote = -ECANCELED;
    int linked = -ECANCELED;
    bool handed = false;    // the ring took its close: the descriptor is the kernel's to close
    bool reported = false;  // named (or not) and closed, by the ring or by this thread
  };
  // The ring's entries of one file's chain: its write where the namer writes it, then its
  // naming, then its close, which ends the chain.
  static unsigned EntriesOf(const Naming& naming) { return naming.writtenHere ? 2 : 3; }
  // Which entry of which file a completion answers, kept in its user data as
  // kSteps * file + step; the namer's part of a batch's read has kReadTag.
  enum Step : std::uint64_t { kLink = 0, kClose = 1, kWrite = 2, kSteps = 3 };

  // The accounting of one batch, counted in files of `namings` and entries of the ring. The
  // kernel takes entries in submission order, so these say whose descriptors it owns:
  //   closesTaken <= handed <= namings.size()   (it took the whole chains of closesTaken files,
  //                                              and entriesOfNext entries of the next one)
  //   entriesOfNext < EntriesOf(namings[closesTaken]) where closesTaken < handed
  //   closesReported <= closesTaken, seen <= taken
  struct Accounting {
    unsigned handed = 0;          // files whose chains were queued on the ring
    unsigned taken = 0;           // entries the kernel took
    unsigned closesTaken = 0;     // files whose whole chain the kernel took
    unsigned entriesOfNext = 0;   // entries it took of the file after those
    unsigned seen = 0;            // completions taken in
    unsigned closesReported = 0;  // files whose close the ring reported
  };
  void CheckAccounting(const std::vector<Naming>& namings) const;

  bool Read(int source, std::span<const NewFile> files, Span& span);
  // The whole of `length` bytes, or false; a source cut short gives a short read.
  static bool ReadFully(int source, std::int64_t from, char* to, std::size_t length);
  static bool WriteFully(int fd, const char* from, std::size_t length);
  bool ReadThere(int source, std::int64_t from, std::size_t at, std::size_t length);
  bool ReadBack(std::size_t length);
  static int OpenUnnamed(int folder);
  // Names the file without replacing anything and closes it: 0, or the error negated.
  static int NameAndClose(int fd, int folder, const std::string& name);
  unsigned CrewFor(std::span<const NewFile> files) const;
  static bool CopyIn(int source, const NewFile& file, int fd);
  void WriteTogether(int source, int folder, std::span<const NewFile> files,
                     const std::function<bool()>& sourceUnchanged, std::vector<Naming>& namings,
                     unsigned threads);
  bool WriteHere(const NewFile& file, const Span& span, int fd) const;
  void QueueNaming(int folder, const NewFile& file, const Span& span, unsigned at,
                   const Naming& naming);
  void Hand(int folder, std::span<const NewFile> files, const Span& span,
            std::vector<Naming>& namings, unsigned most);
  bool SubmitQueued(std::vector<Naming>& namings, unsigned queued);
  void Reap(std::vector<Naming>& namings, bool all);
  unsigned TakeIn(std::vector<Naming>& namings);
  void WriteInTurn(int folder, std::span<const NewFile> files, const Span& span,
                   std::vector<Naming>& namings, bool whole);
  void NameHere(int folder, std::span<const NewFile> files, const Span& span,
                std::vector<Naming>& namings) const;
  std::vector<LinkResult> Name(int folder, std::span<const NewFile> files,
                               const std::vector<Naming>& namings) const;
  int Submit();
  int Wait(io_uring_cqe** cqe, unsigned count);
  void Shut(std::vector<Naming>& namings);
  void Step(const char* step) const;

  io_uring ring_{};
  bool ready_ = false;
  bool broken_ = false;       // a call on the ring failed: it is shut at the end of the batch
  bool readPending_ = false;  // the namer's part of a read was taken and not yet reported
  int maker_ = 0;             // the process that set the ring up
  // The kernel's workers belong to the thread that submits; a window runs each unpack on a
  // thread of its own, so each new submitter gets the limit too.
  std::uint64_t serial_ = 0;  // this ring among all made, for the threads to tell them apart
  void LimitWorkers();
  Accounting count_;  // of the batch under way
  Crew crew_;
  std::vector<char> bytes_;  // the source's bytes of one batch
};

}  // namespace quarnel
