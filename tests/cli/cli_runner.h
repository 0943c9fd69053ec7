// The driver run in-process, its streams caught.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive_builder.h"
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

// A stream caught in a file of its own in `dir`. Not tmpfile(): under Wine it now and then gives
// none while test programs run side by side, and the run then wrote through a null stream.
inline std::FILE* CaughtIn(const TempDir& dir, const char* name) {
  const std::string path = dir / name;
  std::FILE* file = std::fopen(path.c_str(), "w+b");
  if (file == nullptr) throw std::runtime_error("cannot make " + path);
  return file;
}

// RunCli with its streams caught in temporary files; `out`, where given, in place of its own.
inline CliRun Cli(std::vector<std::string> args, std::FILE* out = nullptr) {
  args.insert(args.begin(), "quarnel-cli");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  const TempDir scratch;
  std::FILE* caughtOut = CaughtIn(scratch, "out");
  std::FILE* caughtErr = CaughtIn(scratch, "err");
  const int status =
      RunCli(static_cast<int>(argv.size()), argv.data(), out ? out : caughtOut, caughtErr);
  return {status, Drain(caughtOut), Drain(caughtErr)};  // closed before the folder goes
}

}  // namespace quarnel::testing
