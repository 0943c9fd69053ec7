#include "text_sides.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quarnel {
namespace {

constexpr std::size_t kContext = 3;
// Past this many pairs of lines to weigh, the lines between the same first and last ones are
// shown as all taken out and all put in: still both sides, without quadratic memory.
constexpr std::size_t kMostPairs = 4'000'000;

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Each line in order: ' ' in both, '-' before only, '+' after only.
struct Step {
  char kind;
  std::size_t before;  // its line before, or the next one there
  std::size_t after;
};

std::vector<Step> Steps(const std::vector<std::string_view>& a,
                        const std::vector<std::string_view>& b) {
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
    ++tail;
  const std::size_t n = a.size() - head - tail, m = b.size() - head - tail;
  std::vector<Step> steps;
  for (std::size_t i = 0; i < head; ++i) steps.push_back({' ', i, i});
  if (n * m <= kMostPairs && n > 0 && m > 0) {
    // The longest run of lines in common, from the end: table[i][j] for a[i..], b[j..].
    std::vector<std::uint32_t> table((n + 1) * (m + 1), 0);
    const auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& {
      return table[i * (m + 1) + j];
    };
    for (std::size_t i = n; i-- > 0;) {
      for (std::size_t j = m; j-- > 0;) {
        at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1
                                              : std::max(at(i + 1, j), at(i, j + 1));
      }
    }
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && a[head + i] == b[head + j]) {
        steps.push_back({' ', head + i++, head + j++});
      } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
        steps.push_back({'-', head + i++, head + j});  // what went, before what came
      } else {
        steps.push_back({'+', head + i, head + j++});
      }
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) steps.push_back({'-', head + i, head});
    for (std::size_t j = 0; j < m; ++j) steps.push_back({'+', head + n, head + j});
  }
  for (std::size_t i = 0; i < tail; ++i)
    steps.push_back({' ', a.size() - tail + i, b.size() - tail + i});
  return steps;
}

}  // namespace

std::string BothSides(std::string_view before, std::string_view after, std::string_view beforeName,
                      std::string_view afterName) {
  const std::vector<std::string_view> a = Lines(before), b = Lines(after);
  const std::vector<Step> steps = Steps(a, b);
  std::string text = "--- ";
  text.append(beforeName).append("\n+++ ").append(afterName).append("\n");
  bool any = false;
  std::size_t at = 0;
  while (at < steps.size()) {
    if (steps[at].kind == ' ') {
      ++at;
      continue;
    }
    // A run of changes with the context around it; runs nearer than twice that join.
    std::size_t last = at;
    for (std::size_t k = at; k < steps.size() && k - last <= 2 * kContext; ++k) {
      if (steps[k].kind != ' ') last = k;
    }
    const std::size_t end = std::min(steps.size(), last + 1 + kContext);
    const std::size_t start = at >= kContext ? at - kContext : 0;
    std::size_t fromA = 0, fromB = 0;
    for (std::size_t k = start; k < end; ++k) {
      fromA += steps[k].kind != '+';
      fromB += steps[k].kind != '-';
    }
    text += "@@ -" + std::to_string(steps[start].before + 1) + "," + std::to_string(fromA) + " +" +
            std::to_string(steps[start].after + 1) + "," + std::to_string(fromB) + " @@\n";
    for (std::size_t k = start; k < end; ++k) {
      text += steps[k].kind;
      text += ' ';
      text.append(steps[k].kind == '+' ? b[steps[k].after] : a[steps[k].before]);
      text += '\n';
    }
    any = true;
    at = end;
  }
  if (!any) text += "The two texts are the same.\n";
  return text;
}

}  // namespace quarnel
