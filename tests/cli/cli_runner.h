// The driver run in-process, its streams caught.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"

namespace quarnel::testing {

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

inline std::string Drain(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string bytes;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

// RunCli with its streams caught in temporary files; `out`, where given, in place of its own.
inline CliRun Cli(std::vector<std::string> args, std::FILE* out = nullptr) {
  args.insert(args.begin(), "quarnel-cli");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  std::FILE* caughtOut = std::tmpfile();
  std::FILE* caughtErr = std::tmpfile();
  const int status =
      RunCli(static_cast<int>(argv.size()), argv.data(), out ? out : caughtOut, caughtErr);
  return {status, Drain(caughtOut), Drain(caughtErr)};
}

}  // namespace quarnel::testing
