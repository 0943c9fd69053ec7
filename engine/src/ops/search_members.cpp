// Where a text stands inside an archive's members: a fixed string (letters a to z in any case
// where asked) or an extended regular expression (PCRE2 on Linux, the standard library's on
// Windows), in each member's bytes decoded where it is compressed.
#include <algorithm>
#include <memory>
#include <string_view>

#include "member_sources.h"
#include "quarnel/operations.h"
#include "quarnel/paths.h"
#include "result_of.h"
#include "run_guard.h"

#ifdef _WIN32
#include <regex>
#else
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#endif

namespace quarnel {
namespace {

// A member with no NUL among its first bytes is text, and its hits are told by line.
constexpr std::size_t kTextSniff = 8192;

void LowerCase(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

class Matcher {
 public:
  explicit Matcher(const SearchOptions& options) : options_(options), fixed_(options.pattern) {
    if (!options.regex) {
      if (options.ignoreCase) LowerCase(fixed_);
      return;
    }
#ifdef _WIN32
    auto flags = std::regex::extended;
    if (options.ignoreCase) flags |= std::regex::icase;
    try {
      regex_ = std::regex(options.pattern, flags);
    } catch (const std::regex_error& error) {
      throw FormatError("the pattern \"" + Printable(options.pattern) +
                        "\" is no expression: " + error.what());
    }
#else
    int code = 0;
    PCRE2_SIZE at = 0;
    // "^" and "$" at each line's start and end, whether lines end in LF or CR LF.
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
    code_ = pcre2_compile(
        reinterpret_cast<PCRE2_SPTR>(options.pattern.data()), options.pattern.size(),
        PCRE2_MULTILINE | (options.ignoreCase ? PCRE2_CASELESS : 0u), &code, &at, context);
    pcre2_compile_context_free(context);
    if (code_ == nullptr) {
      PCRE2_UCHAR words[256];
      pcre2_get_error_message(code, words, sizeof words);
      throw FormatError("the pattern \"" + Printable(options.pattern) + "\" is no expression: " +
                        reinterpret_cast<const char*>(words) + " at " + std::to_string(at));
    }
    data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
#endif
  }
  ~Matcher() {
#ifndef _WIN32
    if (data_ != nullptr) pcre2_match_data_free(data_);
    if (code_ != nullptr) pcre2_code_free(code_);
#endif
  }
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  // The first hit in `text` from `from` on: where it starts, or npos. `folded` is `text` with
  // its letters lower-cased, for a fixed string in any case.
  std::size_t Find(std::string_view text, std::string_view folded, std::size_t from) {
    if (!options_.regex) {
      return (options_.ignoreCase ? folded : text).find(fixed_, from);
    }
#ifdef _WIN32
    // Line by line, so "^" and "$" stand at each line's start and end.
    for (std::size_t start = from; start < text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      const std::size_t shown = end > start && text[end - 1] == '\r' ? end - 1 : end;
      std::match_results<std::string_view::const_iterator> match;
      if (std::regex_search(text.begin() + static_cast<std::ptrdiff_t>(start),
                            text.begin() + static_cast<std::ptrdiff_t>(shown), match, regex_)) {
        return start + static_cast<std::size_t>(match.position(0));
      }
      start = end + 1;
    }
    return std::string_view::npos;
#else
    const int matched = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                    from, 0, data_, nullptr);
    if (matched < 0) return std::string_view::npos;
    return pcre2_get_ovector_pointer(data_)[0];
#endif
  }

 private:
  const SearchOptions& options_;
  std::string fixed_;
#ifdef _WIN32
  std::regex regex_;
#else
  pcre2_code* code_ = nullptr;
  pcre2_match_data* data_ = nullptr;
#endif
};

}  // namespace

namespace {

Result Search(const std::string& path, const SearchOptions& options,
              const std::function<void(const SearchHit&)>& found, OperationLog* log,
              FileSystem& fs) {
  return ResultOf(path, [&] {
    if (options.pattern.empty()) throw FormatError("the pattern is empty");
    Matcher matcher(options);
    MemberSource source(fs, path);
    std::string folded;
    const auto total = static_cast<std::int64_t>(source.Entries().size());
    for (std::size_t index = 0; index < source.Entries().size(); ++index) {
      const MemberSource::Entry& entry = source.Entries()[index];
      if (log != nullptr) {
        StopIfAsked(*log);
        log->Progress(static_cast<std::int64_t>(index), total);
      }
      const std::string bytes = source.ReadDecoded(entry);
      if (!options.regex && options.ignoreCase) {
        folded = bytes;
        LowerCase(folded);
      }
      const bool text =
          std::string_view(bytes).substr(0, kTextSniff).find('\0') == std::string_view::npos;
      for (std::size_t at = matcher.Find(bytes, folded, 0); at != std::string::npos;) {
        SearchHit hit{index, entry.name, text, static_cast<std::int64_t>(at), {}};
        std::size_t next = at + 1;
        if (text) {
          // The whole line once, however often it holds the text; its line end left out.
          const std::size_t before = bytes.rfind('\n', at);
          const std::size_t start = before == std::string::npos ? 0 : before + 1;
          std::size_t end = bytes.find('\n', at);
          if (end == std::string::npos) end = bytes.size();
          next = end + 1;
          std::size_t shown = end;
          if (shown > start && bytes[shown - 1] == '\r') --shown;
          hit.line = bytes.substr(start, shown - start);
        }
        found(hit);
        at = next >= bytes.size() ? std::string::npos : matcher.Find(bytes, folded, next);
      }
    }
  });
}

}  // namespace

Result SearchMembers(const std::string& path, const SearchOptions& options,
                     const std::function<void(const SearchHit&)>& found, FileSystem& fs) {
  return Search(path, options, found, nullptr, fs);
}

Result SearchMembers(const std::string& path, const SearchOptions& options,
                     const std::function<void(const SearchHit&)>& found, OperationLog& log,
                     FileSystem& fs) {
  return Search(path, options, found, &log, fs);
}

Result ArchivesIn(const std::string& folder, std::vector<std::string>& archives, FileSystem& fs) {
  return ResultOf(folder, [&] { archives = ArchivesInFolder(fs, folder); });
}

}  // namespace quarnel
